#include "desktop.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace kalv::platform {

namespace {

// Holds the work waiting for a window to be up, until its first paint or, when no paint comes
// (started minimised, on another workspace, never exposed), a while after it was shown:
// whichever comes first lets the work go, once.
class WindowUpWatch final : public QObject {
public:
    explicit WindowUpWatch(QWidget* window)
        : QObject(window)
        , window_(window)
    {
        setObjectName(QStringLiteral("window_up_watch"));
        window->installEventFilter(this);
        fallback_.setSingleShot(true);
        fallback_.setInterval(unpainted_window_up_ms);
        connect(&fallback_, &QTimer::timeout, this, &WindowUpWatch::let_go);
        if (window->isVisible())
            fallback_.start();
    }

    static WindowUpWatch* of(QWidget* window)
    {
        auto* watch = window->findChild<WindowUpWatch*>(
            QStringLiteral("window_up_watch"), Qt::FindDirectChildrenOnly);
        return watch != nullptr ? watch : new WindowUpWatch(window);
    }

    void add(std::function<void()> run)
    {
        if (up_)
            post(std::move(run));
        else
            waiting_.push_back(std::move(run));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_)
            return false;
        if (event->type() == QEvent::Show && !fallback_.isActive())
            fallback_.start();
        // The paint is still going on here: the work goes once it has been flushed.
        else if (event->type() == QEvent::Paint)
            let_go();
        return false;
    }

private:
    void let_go()
    {
        up_ = true;
        fallback_.stop();
        window_->removeEventFilter(this);
        for (std::function<void()>& run : std::exchange(waiting_, {}))
            post(std::move(run));
    }

    void post(std::function<void()> run) { QTimer::singleShot(0, window_, std::move(run)); }

    QWidget* window_;
    QTimer fallback_;
    bool up_ = false;
    std::vector<std::function<void()>> waiting_;
};

} // namespace

void run_once_window_is_up(QWidget* window, std::function<void()> run)
{
    WindowUpWatch::of(window)->add(std::move(run));
}

} // namespace kalv::platform
