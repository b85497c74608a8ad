#pragma once

#include <QString>

#include <exception>

namespace platform {

// A refused platform call, with the platform's error code and message.
class SystemError : public std::exception {
public:
    SystemError(int code, QString message) : code_(code), message_(std::move(message)) {}
    int code() const noexcept { return code_; }
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return "platform::SystemError"; }

private:
    int code_;
    QString message_;
};

}  // namespace platform
