#include "catalogue.h"
#include "desktop.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace kalv {

namespace {

bool serves(const ShotPictures::Request& have, const ShotPictures::Request& wanted)
{
    // A natural-size picture serves a box too: the preview scales it when it is shown.
    return have.path == wanted.path && (have.box == wanted.box || have.box.isEmpty());
}

} // namespace

class ShotPictures::Budget {
public:
    // Waits until `bytes` fit beside the decodes under way (or none is under way), or until the
    // job is given up: then false.
    bool take(qint64 bytes, const Job& job);
    void give_back(qint64 bytes);
    void give_up(Job& job);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    qint64 in_use_ = 0;
};

struct ShotPictures::Job {
    std::atomic<bool> given_up = false;
    // Decoded ahead, where a picture too large to be held ahead is refused.
    bool ahead = false;
    std::atomic<bool> too_large = false;

    void finish()
    {
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
    }
    bool wait(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock lock(mutex);
        return done.wait_until(lock, until, [this] { return finished; });
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

bool ShotPictures::Budget::take(qint64 bytes, const Job& job)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return job.given_up || in_use_ == 0 || in_use_ + bytes <= decoding_bytes; });
    if (job.given_up)
        return false;
    in_use_ += bytes;
    return true;
}

void ShotPictures::Budget::give_back(qint64 bytes)
{
    {
        const std::lock_guard lock(mutex_);
        in_use_ -= bytes;
    }
    changed_.notify_all();
}

void ShotPictures::Budget::give_up(Job& job)
{
    {
        const std::lock_guard lock(mutex_);
        job.given_up = true;
    }
    changed_.notify_all();
}

namespace {

std::mutex hook_mutex;
std::function<void(const QString&)> decode_hook;

std::function<void(const QString&)> current_hook()
{
    const std::lock_guard lock(hook_mutex);
    return decode_hook;
}

ShotPictures::Decoded prepare_picture(const ShotPictures::Request& request, ShotPictures::Job& job,
    ShotPictures::Budget& budget, const platform::SecondThread& second)
{
    if (const auto hook = current_hook())
        hook(request.path);
    if (job.given_up)
        return {};
    qint64 taken = 0;
    const auto admit = [&](qint64 picture_bytes, qint64 decoding) {
        if (job.ahead && picture_bytes > ShotPictures::ahead_bytes / 2) {
            job.too_large = true;
            return false;
        }
        // A file the fast decoder cannot read is read by Qt's, admitted again: what the first
        // was admitted with goes back first, or it would be held for good.
        if (taken > 0)
            budget.give_back(std::exchange(taken, 0));
        if (!budget.take(decoding, job))
            return false;
        taken = decoding;
        return true;
    };
    // A wanted picture has the other decoding thread for its lower band: those ahead wait for it.
    ShotPictures::Decoded picture{request.box.isEmpty()
            ? platform::read_picture(request.path, {}, admit)
            : platform::read_picture_for_box(
                request.path, request.box, admit, job.ahead ? platform::SecondThread{} : second),
        {}};
    const QSize size = picture.image.size();
    // The preview's copy beside a picture for the viewer is made ahead only: a wanted picture
    // goes on screen without waiting for it.
    const QSize stretched = request.stretched_box;
    if (job.ahead && request.box.isEmpty() && !stretched.isEmpty() && !picture.image.isNull()
        && size != stretched)
        picture.stretched = scale_to_box(picture.image, stretched);
    budget.give_back(taken);
    return picture;
}

// A wanted picture's lower band goes to the other decoding thread only where a third core is left
// for the UI thread: on two, the UI thread's next input would wait behind both bands.
qint64 band_pixels()
{
    static const qint64 pixels = QThread::idealThreadCount() > 2 ? platform::SecondThread{}.from_pixels
                                                                 : platform::max_picture_pixels + 1;
    return pixels;
}

} // namespace

// Two threads: the two shots ahead are decoded together, and a wanted picture waits at most for
// one of them to end (those ahead asked for meanwhile wait for it); a third thread only added
// pictures in flight, and memory, when steps come faster than decodes.
ShotPictures::ShotPictures()
    : budget_(std::make_unique<Budget>())
    , at_rest_(new QTimer(this))
    , pool_(2)
{
    at_rest_->setSingleShot(true);
    at_rest_->setInterval(rest_after);
    connect(at_rest_, &QTimer::timeout, this, &ShotPictures::hand_back_when_at_rest);
    // One watcher, following the wanted picture only: a watcher or a continuation per picture
    // would hold its picture until it is deleted.
    connect(&watcher_, &QFutureWatcherBase::finished, this, [this] {
        // It follows the wanted picture's decode: a signal of one it followed before finds
        // that one unfinished, or already the one to hand over.
        const QFuture<Decoded> done = watcher_.future();
        if (wanted_ && done.isFinished() && done.resultCount() > 0) {
            const std::shared_ptr<Job> job = wanted_->job;
            hand_over(job, done.result());
        }
    });
}

ShotPictures::~ShotPictures()
{
    drop_wanted();
    drop_all(); // the pool then waits for those under way
}

void ShotPictures::set_decode_hook(std::function<void(const QString& path)> hook)
{
    const std::lock_guard lock(hook_mutex);
    decode_hook = std::move(hook);
}

void ShotPictures::want(const Request& request, Show show)
{
    at_rest_->start();
    // Those asked for ahead meanwhile wait for this one instead.
    drop_wanted();
    const auto have = find_serving(request);
    if (have == ahead_.end()) {
        start_wanted(request, std::move(show));
        return;
    }
    Ahead ahead = std::move(*have);
    ahead_.erase(have);
    if (!ahead.picture.isFinished()) {
        wait_for(request, std::move(show), ahead.job, ahead.picture);
        wanted_->adopted = true;
        return;
    }
    Decoded picture = ahead.picture.result();
    if (!ahead.job->too_large && picture.stamp && picture.stamp == platform::file_stamp(request.path)) {
        show(std::move(picture));
        return;
    }
    // Changed, replaced or gone since it was decoded ahead, or too large for that.
    start_wanted(request, std::move(show));
}

QFuture<ShotPictures::Decoded> ShotPictures::decode(const Request& request, const std::shared_ptr<Job>& job)
{
    platform::SecondThread second{
        [pool = &pool_](std::function<void()> work) { (void)pool->run(std::move(work)); }, band_pixels()};
    return pool_.run([this, request, job, budget = budget_.get(), second = std::move(second)] {
        Decoded picture = prepare_picture(request, *job, *budget, second);
        job->finish();
        // Dropped if this goes first; the pool waits for its decodes before this goes.
        QMetaObject::invokeMethod(this, &ShotPictures::decode_ended, Qt::QueuedConnection);
        return picture;
    });
}

void ShotPictures::start_wanted(const Request& request, Show show)
{
    auto job = std::make_shared<Job>();
    wait_for(request, std::move(show), job, decode(request, job));
}

void ShotPictures::wait_for(
    const Request& request, Show show, const std::shared_ptr<Job>& job, const QFuture<Decoded>& picture)
{
    wanted_ = Wanted{request, job, std::move(show), picture};
    watcher_.setFuture(picture);
}

void ShotPictures::hand_over(const std::shared_ptr<Job>& job, Decoded picture)
{
    if (!wanted_ || wanted_->job != job)
        return;
    Wanted wanted = std::move(*wanted_);
    wanted_.reset();
    watcher_.setFuture({});
    // Too large to be decoded ahead, or read before its file changed: decoded again.
    if (job->too_large || (wanted.adopted && picture.stamp != platform::file_stamp(wanted.request.path))) {
        start_wanted(wanted.request, std::move(wanted.show));
        return;
    }
    if (ahead_after_wanted_)
        start_ahead(*std::exchange(ahead_after_wanted_, std::nullopt));
    wanted.show(std::move(picture));
}

bool ShotPictures::wait_for_wanted(std::chrono::milliseconds most)
{
    const auto until = std::chrono::steady_clock::now() + most;
    // A picture decoded ahead that was too large to be held is decoded again, within the time.
    while (wanted_) {
        const std::shared_ptr<Job> job = wanted_->job;
        if (!job->wait(until))
            return false;
        QFuture<Decoded> picture = wanted_->picture;
        picture.waitForFinished(); // its result is being stored
        hand_over(job, picture.result());
    }
    return true;
}

void ShotPictures::give_up_wanted()
{
    drop_wanted();
    if (ahead_after_wanted_)
        start_ahead(*std::exchange(ahead_after_wanted_, std::nullopt));
}

void ShotPictures::drop_wanted()
{
    if (wanted_)
        budget_->give_up(*wanted_->job);
    wanted_.reset();
    watcher_.setFuture({});
}

void ShotPictures::decode_ahead(const QList<Request>& requests)
{
    at_rest_->start();
    if (!wanted_) {
        start_ahead(requests);
        return;
    }
    // Those still of use keep on; the rest are given up now, not once the wanted one is shown.
    ahead_after_wanted_ = requests;
    std::vector<Ahead> kept;
    for (const Request& request : requests) {
        if (const auto have = find_serving(request); have != ahead_.end()) {
            kept.push_back(std::move(*have));
            ahead_.erase(have);
        }
    }
    drop_all();
    ahead_ = std::move(kept);
}

void ShotPictures::start_ahead(const QList<Request>& requests)
{
    std::vector<Ahead> kept;
    for (const Request& request : requests) {
        const auto have = find_serving(request);
        if (have != ahead_.end()) {
            kept.push_back(std::move(*have));
            ahead_.erase(have);
            continue;
        }
        auto job = std::make_shared<Job>();
        job->ahead = true;
        kept.push_back({request, job, decode(request, job)});
    }
    drop_all();
    ahead_ = std::move(kept);
}

std::vector<ShotPictures::Ahead>::iterator ShotPictures::find_serving(const Request& request)
{
    return std::find_if(
        ahead_.begin(), ahead_.end(), [&](const Ahead& a) { return serves(a.request, request); });
}

void ShotPictures::drop_all()
{
    // One not started yet is never started; one waiting for memory stops waiting; one under way
    // is thrown away when it ends.
    for (Ahead& ahead : ahead_) {
        budget_->give_up(*ahead.job);
        ahead.picture.cancel();
    }
    ahead_.clear();
}

void ShotPictures::hand_back_when_at_rest()
{
    if (!all_ready()) {
        at_rest_->start();
        return;
    }
    platform::start_in_background([] { platform::return_freed_memory(); });
}

int ShotPictures::held() const
{
    return int(ahead_.size());
}

bool ShotPictures::all_ready() const
{
    return !wanted_ && !ahead_after_wanted_
        && std::all_of(ahead_.begin(), ahead_.end(), [](const Ahead& a) { return a.picture.isFinished(); });
}

} // namespace kalv
