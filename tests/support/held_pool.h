#pragma once

#include <QSemaphore>

class QThreadPool;

// Holds the background pool to one thread, and that thread busy until
// released: a job started meanwhile waits, so a test sees what shows before
// it ends. At the latest when it goes, the thread is let go and the pool gets
// its threads back.
class HeldPool {
public:
    HeldPool();
    ~HeldPool();
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void hold();
    void release();

private:
    QThreadPool* pool_;
    int threads_;
    QSemaphore gate_;
    bool held_ = false;
};
