#include "ui/window/history_preparation.h"

#include "app/core/app_constants.h"
#include "app/events/index_repair.h"
#include "app/events/parser.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"

#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>
#include <iostream>

namespace {

std::shared_ptr<Store> open_and_upgrade(const QString& path, const AppConfig& cfg)
{
    auto store = std::make_shared<Store>(path);
    // An older file's history is parsed again with today's settings, and its
    // mis-decoded text repaired; the upgrade counts as done only once this succeeds.
    if (store->needs_reprocess())
        store->reprocess(LineParser::from_config(cfg), cfg.log_encoding);
    return store;
}

// Said on standard error too: offscreen, or started from a service, no one sees the notice.
void tell_waiting(QLabel* label, const QString& path)
{
    const QString text = WAITING_FOR_HISTORY.arg(path);
    std::cerr << APP_NAME.toStdString() << ": " << text.toStdString() << std::endl;
    QMetaObject::invokeMethod(label, [label, text] { label->setText(text); }, Qt::QueuedConnection);
}

// Runs `work` on a thread of its own while a small window says that the
// history is being prepared, the event loop running; `before` runs there
// first. Another program holding the file past the busy timeout is waited
// for, as long as it holds it (`held`: already known to), `work` being run
// again until it gets through. Its other errors reach the caller.
void behind_notice(const QString& path, bool held, const std::function<void()>& before,
                   const std::function<void()>& work)
{
    QWidget notice;
    notice.setWindowTitle(APP_NAME);
    auto* layout = new QVBoxLayout(&notice);
    layout->setContentsMargins(32, 24, 32, 24);
    auto* label = new QLabel(PREPARING_HISTORY, &notice);
    layout->addWidget(label);
    notice.show();

    std::exception_ptr failure;
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            if (before)
                before();
            if (held)
                tell_waiting(label, path);
            for (;;) {
                try {
                    work();
                    return;
                } catch (const sqlite::DatabaseError& e) {
                    if (!e.busy())
                        throw;
                    if (!held)
                        tell_waiting(label, path);
                    held = true;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

std::shared_ptr<Store> open_history(const QString& path, const AppConfig& cfg, const std::function<void()>& preparing)
{
    bool held = false;
    try {
        if (!Store::history_to_prepare(path))
            return open_and_upgrade(path, cfg);
    } catch (const sqlite::DatabaseError& e) {
        if (!e.busy())
            throw;
        held = true;
    }
    std::shared_ptr<Store> store;
    behind_notice(path, held, preparing, [&] {
        store = open_and_upgrade(path, cfg);
        // This thread's connection ends with it.
        store->close();
    });
    return store;
}

bool mend_history(const QString& path)
{
    bool mended = false;
    behind_notice(path, false, {}, [&] { mended = index_repair::mend_file(path, BUSY_TIMEOUT_MS); });
    return mended;
}
