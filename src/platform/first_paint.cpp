#include "platform.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kalv::platform {

namespace {

class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> run)
        : QObject(window)
        , run_(std::move(run))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The paint is still going on here: the zero timer fires once it has been flushed.
            QTimer::singleShot(0, parent(), std::move(run_));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> run_;
};

} // namespace

void run_after_first_paint(QWidget* window, std::function<void()> run)
{
    new FirstPaintWatch(window, std::move(run));
}

} // namespace kalv::platform
