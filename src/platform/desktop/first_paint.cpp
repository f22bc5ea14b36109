#include "desktop.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace kalv::platform {

namespace {

// Holds the work waiting for a window to be up, until its first paint or, when no paint comes
// (started minimised, on another workspace, never exposed), a while after it was shown:
// whichever comes first lets the work go, once. The work for its opening goes after that, and,
// while the opening is held, once it ends or its time has passed after the paint.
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
        connect(&fallback_, &QTimer::timeout, this, [this] { let_go(false); });
        opening_most_.setSingleShot(true);
        opening_most_.setInterval(window_opening_most_ms);
        connect(&opening_most_, &QTimer::timeout, this, &WindowUpWatch::end_opening);
        if (window->isVisible())
            fallback_.start();
    }

    static WindowUpWatch* of(QWidget* window)
    {
        auto* watch = window->findChild<WindowUpWatch*>(
            QStringLiteral("window_up_watch"), Qt::FindDirectChildrenOnly);
        return watch != nullptr ? watch : new WindowUpWatch(window);
    }

    void add(std::function<void()> run, WindowUp when)
    {
        const bool now = when == WindowUp::opened ? up_ && !opening_held_ : up_;
        if (now)
            post(std::move(run));
        else
            waiting_for(when).push_back(std::move(run));
    }

    void hold_opening()
    {
        if (!up_)
            opening_held_ = true;
    }

    void end_opening()
    {
        opening_held_ = false;
        opening_most_.stop();
        if (up_)
            post_all(waiting_opened_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_)
            return false;
        if (event->type() == QEvent::Show && !fallback_.isActive())
            fallback_.start();
        // The paint is still going on here: the work for it runs now, before the window is drawn;
        // the rest goes once it has been flushed.
        else if (event->type() == QEvent::Paint) {
            for (std::function<void()>& run : std::exchange(waiting_painting_, {}))
                run();
            let_go(true);
        }
        return false;
    }

private:
    void let_go(bool painted)
    {
        up_ = true;
        fallback_.stop();
        window_->removeEventFilter(this);
        post_all(waiting_painting_);
        post_all(waiting_);
        if (painted && opening_held_)
            opening_most_.start();
        else
            end_opening();
    }

    void post_all(std::vector<std::function<void()>>& runs)
    {
        for (std::function<void()>& run : std::exchange(runs, {}))
            post(std::move(run));
    }

    void post(std::function<void()> run) { QTimer::singleShot(0, window_, std::move(run)); }

    std::vector<std::function<void()>>& waiting_for(WindowUp when)
    {
        switch (when) {
        case WindowUp::painting:
            return waiting_painting_;
        case WindowUp::painted:
            return waiting_;
        case WindowUp::opened:
            break;
        }
        return waiting_opened_;
    }

    QWidget* window_;
    QTimer fallback_;
    QTimer opening_most_;
    bool up_ = false;
    bool opening_held_ = false;
    std::vector<std::function<void()>> waiting_painting_;
    std::vector<std::function<void()>> waiting_;
    std::vector<std::function<void()>> waiting_opened_;
};

} // namespace

void run_once_window_is_up(QWidget* window, std::function<void()> run, WindowUp when)
{
    WindowUpWatch::of(window)->add(std::move(run), when);
}

void hold_window_opening(QWidget* window)
{
    WindowUpWatch::of(window)->hold_opening();
}

void end_window_opening(QWidget* window)
{
    WindowUpWatch::of(window)->end_opening();
}

} // namespace kalv::platform
