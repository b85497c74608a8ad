#pragma once

#include "app/program/program_records.h"
#include "app/robot/worker.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <cstdint>
#include <optional>

// Fake controllers for the robot workers of a main window, told apart by
// host: each one's log (one file, "history_1.log"), the arms its running
// program reading lists, and its status word. A host without a log refuses
// the connection; a host without a word cannot be read over the web. While
// the gate is held, every log connection waits there until it is released.
// What the workers ask for is recorded in order: "log:<host>" for each log
// connection, "program:<host>" for each reading of the running program.
// Every member is safe to call from any thread.
class FakeFleet {
public:
    FakeFleet() = default;
    ~FakeFleet();
    FakeFleet(const FakeFleet&) = delete;
    FakeFleet& operator=(const FakeFleet&) = delete;

    // The services to build the window with; they refer to this fleet.
    WorkerServices services();

    void set_log(const QString& host, const QByteArray& content);
    void append_log(const QString& host, const QByteArray& lines);
    void set_arms(const QString& host, const QList<int>& arms);
    void set_word(const QString& host, std::int64_t word);
    // The reader of this host cannot be made: its worker cannot be built.
    void refuse_reader(const QString& host);

    void hold();
    void release();
    // Log connections waiting at the gate now.
    int waiting() const;

    QStringList calls() const;
    void clear_calls();

private:
    class Source;
    class Reader;

    std::unique_ptr<RemoteLog> open(const RobotConfig& robot);
    Snapshot reading(const RobotConfig& robot, int arm);

    mutable QMutex mutex_;
    QWaitCondition gate_;
    bool held_ = false;
    int waiting_ = 0;
    QHash<QString, QByteArray> logs_;
    QHash<QString, QList<int>> arms_;
    QHash<QString, std::int64_t> words_;
    QSet<QString> refused_readers_;
    QStringList calls_;
};
