#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Short blocking jobs (a connection test, a release check, a download) run on
// Qt's global thread pool; their result or error comes back to the GUI thread.
// A job belongs to an owner object: once the owner is gone, nothing more is
// delivered for it. There is no cancellation and no time limit: a job that must
// stop in time carries its own time-outs or watches a flag of its caller.

namespace background {

// The error a job raised: its kind (the error's type name, "Exception" for an
// error that is not one of ours), its message and the exception itself, for a
// caller that must tell one kind from another.
struct JobError {
    QString kind;
    QString message;
    std::exception_ptr exception;
};

// The kind and message of a caught exception.
JobError job_error(std::exception_ptr error);

struct RelayLink;

// Relays the outcome of one job to the GUI thread. It is a child of the job's
// owner, so it dies with it at the latest, and its death discards whatever it
// still had to deliver.
class Signals : public QObject {
    Q_OBJECT

public:
    explicit Signals(QObject* owner);
    ~Signals() override;

    // Shared with the job's task, which emits through it only while the relay lives.
    const std::shared_ptr<RelayLink>& link() const { return link_; }

Q_SIGNALS:
    void done(const QVariant& result);
    void failed(const background::JobError& error);

private:
    std::shared_ptr<RelayLink> link_;
};

using Job = std::function<QVariant()>;

// Starts `job` on the global pool; its outcome reaches `on_done` or `on_error`
// in the GUI thread, unless `owner` is destroyed first.
void start(QObject* owner, Job job, std::function<void(const QVariant&)> on_done,
           std::function<void(const JobError&)> on_error);

}  // namespace background

Q_DECLARE_METATYPE(background::JobError)

// Runs `fn` (no arguments) on a pool thread and calls `on_done(result)` or
// `on_error(JobError)` in the GUI thread, exactly once, unless `owner` has been
// destroyed by then. A job that returns nothing calls `on_done()`. The job must
// not touch the owner or any widget: give it copies of what it needs.
template <typename Fn, typename Done, typename Fail>
void run_async(QObject* owner, Fn fn, Done on_done, Fail on_error)
{
    using Result = std::remove_cvref_t<std::invoke_result_t<Fn&>>;
    static_assert(std::invocable<Fail&, const background::JobError&>);
    if constexpr (std::is_void_v<Result>) {
        static_assert(std::invocable<Done&>);
        background::start(
            owner, [fn = std::move(fn)]() mutable { fn(); return QVariant(); },
            [on_done = std::move(on_done)](const QVariant&) mutable { on_done(); }, std::move(on_error));
    } else {
        static_assert(std::invocable<Done&, Result>);
        background::start(
            owner, [fn = std::move(fn)]() mutable { return QVariant::fromValue<Result>(fn()); },
            [on_done = std::move(on_done)](const QVariant& result) mutable { on_done(result.value<Result>()); },
            std::move(on_error));
    }
}
