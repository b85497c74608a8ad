#pragma once

#include "app/core/config.h"
#include "app/program/program_records.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// What the robot worker needs of the reader of a robot's running program:
// one blocking reading over an FTP connection of the reader's own, and the
// arm whose motion program is shown.
class ProgramReaderApi {
public:
    explicit ProgramReaderApi(int initial_arm) : arm(initial_arm) {}
    virtual ~ProgramReaderApi() = default;
    ProgramReaderApi(const ProgramReaderApi&) = delete;
    ProgramReaderApi& operator=(const ProgramReaderApi&) = delete;

    // One reading with the robot's clear FTP password, in the worker's
    // thread. Sets the snapshot's read_at; reports the problems it recognises
    // in the snapshot's error and lets any other failure out.
    virtual Snapshot read(const QString& password) = 0;

    // Written by the user-interface thread at any moment, read by `read`.
    std::atomic<int> arm;
};

// Makes a robot's reader, decoding controller text with `encoding`. Does no I/O.
using ProgramReaderFactory =
    std::function<std::unique_ptr<ProgramReaderApi>(std::shared_ptr<const RobotConfig> robot, const QString& encoding)>;

// The program's reader of the running program.
std::unique_ptr<ProgramReaderApi> make_program_reader(std::shared_ptr<const RobotConfig> robot,
                                                      const QString& encoding);
