#include "ui/look/background.h"

#include "app/util/errors.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>
#include <QtDebug>

namespace background {

// What a task and its relay share: the relay while it lives. The relay clears
// it under the lock as it dies, and the task emits only under the same lock,
// so an emission never reaches a relay that is being destroyed.
struct RelayLink {
    QMutex mutex;
    Signals* relay = nullptr;
};

JobError job_error(std::exception_ptr error)
{
    JobError result{QStringLiteral("Exception"), QString(), error};
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        result.kind = QString::fromLatin1(e.type_name());
        result.message = e.message();
    } catch (const std::exception& e) {
        result.message = QString::fromUtf8(e.what());
    } catch (...) {
        result.message = QStringLiteral("erro desconhecido");
    }
    return result;
}

Signals::Signals(QObject* owner)
    : QObject(owner), link_(std::make_shared<RelayLink>())
{
    link_->relay = this;
}

Signals::~Signals()
{
    const QMutexLocker lock(&link_->mutex);
    link_->relay = nullptr;
}

namespace {

class Task : public QRunnable {
public:
    Task(Job fn, std::shared_ptr<RelayLink> signals)
        : fn_(std::move(fn)), signals_(std::move(signals))
    {
    }

    void run() override
    {
        QVariant result;
        try {
            result = fn_();
        } catch (...) {
            const JobError error = job_error(std::current_exception());
            // The trace is written even when nobody is left to receive the error.
            qWarning().noquote() << "Tarefa em segundo plano falhou:" << error.kind + QStringLiteral(": ") + error.message;
            emit_guarded(&Signals::failed, error);
            return;
        }
        emit_guarded(&Signals::done, result);
    }

private:
    template <typename Signal, typename Value>
    void emit_guarded(Signal signal, const Value& value)
    {
        const QMutexLocker lock(&signals_->mutex);
        if (signals_->relay)
            Q_EMIT(signals_->relay->*signal)(value);
    }

    Job fn_;
    std::shared_ptr<RelayLink> signals_;
};

// Callbacks run inside Qt's event dispatch, which no exception may leave.
template <typename Callback, typename Value>
void deliver(Callback& callback, const Value& value)
{
    try {
        callback(value);
    } catch (...) {
        const JobError error = job_error(std::current_exception());
        qWarning().noquote() << "Retorno de tarefa em segundo plano falhou:" << error.kind + QStringLiteral(": ") + error.message;
    }
}

}  // namespace

void start(QObject* owner, Job job, std::function<void(const QVariant&)> on_done,
           std::function<void(const JobError&)> on_error)
{
    qRegisterMetaType<JobError>();
    auto* relay = new Signals(owner);
    QObject::connect(relay, &Signals::done, relay,
                     [on_done = std::move(on_done)](const QVariant& result) mutable { deliver(on_done, result); });
    QObject::connect(relay, &Signals::failed, relay,
                     [on_error = std::move(on_error)](const JobError& error) mutable { deliver(on_error, error); });
    QObject::connect(relay, &Signals::done, relay, &QObject::deleteLater);
    QObject::connect(relay, &Signals::failed, relay, &QObject::deleteLater);
    QThreadPool::globalInstance()->start(new Task(std::move(job), relay->link()));
}

}  // namespace background
