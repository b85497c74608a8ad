#include "ui/window/history_preparation.h"

#include "app/core/app_constants.h"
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

    QWidget notice;
    notice.setWindowTitle(APP_NAME);
    auto* layout = new QVBoxLayout(&notice);
    layout->setContentsMargins(32, 24, 32, 24);
    auto* label = new QLabel(PREPARING_HISTORY, &notice);
    layout->addWidget(label);
    notice.show();

    std::shared_ptr<Store> store;
    std::exception_ptr failure;
    QEventLoop loop;
    const std::unique_ptr<QThread> work(QThread::create([&] {
        try {
            if (preparing)
                preparing();
            if (held)
                tell_waiting(label, path);
            // Another program holding the file past the busy timeout is
            // waited for, as long as it holds it: the start goes on, and
            // the file is upgraded, as soon as it lets go.
            for (;;) {
                try {
                    store = open_and_upgrade(path, cfg);
                    break;
                } catch (const sqlite::DatabaseError& e) {
                    if (!e.busy())
                        throw;
                    if (!held)
                        tell_waiting(label, path);
                    held = true;
                }
            }
            // This thread's connection ends with it.
            store->close();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QObject::connect(work.get(), &QThread::finished, &loop, &QEventLoop::quit);
    work->start();
    loop.exec();
    work->wait();
    if (failure)
        std::rethrow_exception(failure);
    return store;
}
