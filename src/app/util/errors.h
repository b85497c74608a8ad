#pragma once

#include <QString>

#include <exception>

// The program's error taxonomy. Every error the program raises derives from
// Error and carries a Portuguese message the user may see as it is, plus a
// stable type name used where the kind of error is shown ("Falhou: " + type
// name + ": " + message) or logged ("TypeName: text"), so no text ever depends
// on compiler-mangled class names.
class Error : public std::exception {
public:
    explicit Error(QString message);

    const QString& message() const noexcept { return message_; }
    // The failure as the user reads it in a box: the message, unless the
    // error knows better words for it.
    virtual QString reason() const { return message_; }
    virtual const char* type_name() const noexcept { return "Error"; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// A text that cannot be used: an expression that does not compile, an
// unrecognised stored password form, bad Base64 or UTF-8, a malformed file.
class ValueError : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "ValueError"; }
};

// A refused platform call or file operation, with the platform's code.
class OSError : public Error {
public:
    OSError(int code, const QString& message);
    int code() const noexcept { return code_; }
    const char* type_name() const noexcept override { return "OSError"; }

private:
    int code_;
};

// The reason of one of ours; the what() text of any other.
QString reason_of(const std::exception& error);

// "TypeName: message" for any exception; for one that is not ours the type
// name is "Exception" and the message its what() text.
QString describe_error(const std::exception& error);
