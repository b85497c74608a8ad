/*
 * Occupies the global thread pool with a job that waits on a semaphore until release() feeds it.
 */
#include "support/held_pool.h"

#include <QThreadPool>

HeldPool::HeldPool() : pool_(QThreadPool::globalInstance()), threads_(pool_->maxThreadCount())
{
    pool_->setMaxThreadCount(1);
    hold();
}

HeldPool::~HeldPool()
{
    release();
    // The waiting job uses gate_, so it must have ended before the members go.
    pool_->waitForDone();
    pool_->setMaxThreadCount(threads_);
}

void HeldPool::hold()
{
    pool_->start([this] { gate_.acquire(); });
    held_ = true;
}

void HeldPool::release()
{
    if (held_)
        gate_.release();
    held_ = false;
}
