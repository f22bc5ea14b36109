#include "background.h"

#include <QThreadPool>

namespace kalv::platform {

QThreadPool* background_detail::shared_pool()
{
    // Qt's own pool: it needs no application object, so start-up can use it before there is one,
    // and the application object waits for its work as it goes.
    return QThreadPool::globalInstance();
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
