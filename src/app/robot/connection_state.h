#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The connection status of one robot's log polls: whether the last poll
// succeeded and how many failed since the last success (or the last missing
// log file), and the status name and Portuguese message each outcome reports.

// How a failed log poll is counted and shown.
enum class FailureKind {
    Auth,     // the controller refused the FTP login
    NoFile,   // no log file matches the robot's pattern
    Network,  // platform, connection, time-out and FTP failures
    Other,    // anything else (store, unreadable stored password, ...)
};

struct StatusReport {
    QString status;
    QString message;

    friend bool operator==(const StatusReport&, const StatusReport&) = default;
};

class ConnectionState {
public:
    bool online() const { return online_; }
    int failures() const { return failures_; }

    // CONNECTING with "host:port" when a poll begins while not online and
    // without failures; nothing otherwise.
    std::optional<StatusReport> begin(const QString& host, int port) const;
    // ONLINE with "file (1.234.567 bytes)". Here and in failures, control
    // characters of the controller's texts show as marks ("^@" for NUL).
    StatusReport succeeded(const QString& file_name, std::int64_t size);
    // The failure's status and message. `failure` is the failure's own text;
    // for FailureKind::Other it already names the failure's type.
    // `offline_after` is the count of network failures that means OFFLINE.
    StatusReport failed(FailureKind kind, const QString& failure, int offline_after);

private:
    bool online_ = false;
    int failures_ = 0;
};

// A count with "," between groups of three digits: 1234567 -> "1,234,567"
// (callers that show it read every comma as a period).
QString grouped_decimal(std::int64_t value);
