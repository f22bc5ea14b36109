#pragma once
// Waits for the frame that shows a change: a widget's next paint, with its window flushed.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QWidget>

namespace kalv::bench {

class PaintWait final : public QObject {
public:
    explicit PaintWait(QWidget* widget) { widget->installEventFilter(this); }
    // Forget paints so far; the next wait() waits for a new one.
    void arm() { painted_ = false; }
    // The paint event comes before the widget draws; the event that carried it, the window's
    // whole repaint and flush included, is over once processEvents returns.
    void wait()
    {
        while (!painted_)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted_ = painted_ || event->type() == QEvent::Paint;
        return false;
    }

private:
    bool painted_ = false;
};

} // namespace kalv::bench
