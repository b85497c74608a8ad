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

    // The calling thread's last error (GetLastError on Windows, errno
    // elsewhere, or the code given), its message prefixed with what failed:
    // the common failures on files in Portuguese words, any other in the
    // platform's words beside its number.
    static SystemError last(const QString& what);
    static SystemError from_code(const QString& what, int code);
    // The calling thread's last error code alone, and the wording of a code
    // (in Portuguese where the message above has it), without a prefix.
    static int last_code();
    static QString wording(int code);

private:
    int code_;
    QString message_;
};

}  // namespace platform
