#include "background.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace kalv::platform {

QThreadPool* background_detail::shared_pool()
{
    // The program's own pool, not Qt's global one: Qt's painting splits large fills and image
    // conversions into pieces for that pool and waits for them, so work of ours there held the
    // window's paint back until it ended. It needs no application object, so start-up can use it
    // before there is one; the application object waits for its work as it goes, so the process
    // never ends inside a library that work is in.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        qAddPostRoutine([] { shared_pool()->waitForDone(); });
        return made;
    }();
    return pool;
}

BackgroundLane::BackgroundLane(int threads)
    : pool_(std::make_unique<QThreadPool>())
{
    pool_->setMaxThreadCount(threads);
}

BackgroundLane::~BackgroundLane()
{
    pool_->waitForDone();
}

} // namespace kalv::platform
