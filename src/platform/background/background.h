#pragma once
// Work off the UI thread. Every thread the program starts is one of Qt's pool threads, started
// here and nowhere else: a thread of the C++ library's own (std::async, std::thread) ends through
// the C runtime's thread exit, where MinGW's posix runtime crashes as it destroys a thread_local
// of Qt's (a regular expression's JIT stack); the pool's threads do not.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace kalv::platform {

namespace background_detail {
QThreadPool* shared_pool();
} // namespace background_detail

// A result being worked out in the background. Like the future of std::async, it waits for its
// work when it goes, so the work may use what its owner holds.
template <typename T> class Background {
public:
    Background() = default;
    explicit Background(QFuture<T> future)
        : future_(std::move(future))
    {
    }
    Background(Background&& other) noexcept
        : future_(std::exchange(other.future_, std::nullopt))
    {
    }
    Background& operator=(Background&& other) noexcept
    {
        wait();
        future_ = std::exchange(other.future_, std::nullopt);
        return *this;
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() { wait(); }

    // Started, and its result not taken yet.
    bool valid() const { return future_.has_value(); }
    bool ready() const { return future_ && future_->isFinished(); }
    void wait()
    {
        if (future_)
            future_->waitForFinished();
    }
    // Waits for the result and takes it; the object is then no longer valid. Only while valid().
    T get()
    {
        Q_ASSERT(valid());
        QFuture<T> future = *std::exchange(future_, std::nullopt);
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            return future.takeResult();
    }

private:
    std::optional<QFuture<T>> future_;
};

// Runs `work` on a pool thread.
template <typename Work> auto run_in_background(Work work) -> Background<std::invoke_result_t<Work>>
{
    return Background(QtConcurrent::run(background_detail::shared_pool(), std::move(work)));
}

// Runs `work` on a pool thread and nothing waits for it: for work whose end no one needs to see
// (letting a large picture go). The program's end still waits for it.
template <typename Work> void start_in_background(Work work)
{
    (void)QtConcurrent::run(background_detail::shared_pool(), std::move(work));
}

// Runs `work` on a pool thread, then `done` with its result from the event loop of `context`'s
// thread. When `context` is gone first, `done` never runs (the work still ends, unseen), so the
// work must not use `context`.
template <typename Work, typename Done> void run_in_background(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<Result>)
                done();
            else
                done(watcher->future().takeResult());
            watcher->deleteLater();
        });
    watcher->setFuture(QtConcurrent::run(background_detail::shared_pool(), std::move(work)));
}

// Work of one kind kept off the other cores: at most `threads` of it at once, the rest queued in
// the order started. Going, it waits for the work under way.
class BackgroundLane {
public:
    explicit BackgroundLane(int threads);
    ~BackgroundLane();
    BackgroundLane(const BackgroundLane&) = delete;
    BackgroundLane& operator=(const BackgroundLane&) = delete;

    // Cancelling the future before the work has started keeps it from starting.
    template <typename Work> auto run(Work work) -> QFuture<std::invoke_result_t<Work>>
    {
        return QtConcurrent::run(pool_.get(), std::move(work));
    }

private:
    std::unique_ptr<QThreadPool> pool_;
};

} // namespace kalv::platform
