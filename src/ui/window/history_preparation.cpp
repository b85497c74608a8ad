#include "ui/window/history_preparation.h"

#include "app/core/app_constants.h"
#include "app/events/parser.h"
#include "app/events/store.h"

#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>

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

}  // namespace

std::shared_ptr<Store> open_history(const QString& path, const AppConfig& cfg, const std::function<void()>& preparing)
{
    if (!Store::history_to_prepare(path))
        return open_and_upgrade(path, cfg);

    QWidget notice;
    notice.setWindowTitle(APP_NAME);
    auto* layout = new QVBoxLayout(&notice);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addWidget(new QLabel(PREPARING_HISTORY, &notice));
    notice.show();

    std::shared_ptr<Store> store;
    std::exception_ptr failure;
    QEventLoop loop;
    const std::unique_ptr<QThread> work(QThread::create([&] {
        try {
            if (preparing)
                preparing();
            store = open_and_upgrade(path, cfg);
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
