#include "app/util/errors.h"

#include <cerrno>
#include <cstring>

Error::Error(QString message)
    : message_(std::move(message)), what_(message_.toUtf8())
{
}

OSError::OSError(int code, const QString& message)
    : Error(message), code_(code)
{
}

OSError OSError::from_errno(const QString& what)
{
    const int code = errno;
    return OSError(code, QStringLiteral("%1: [Errno %2] %3")
                             .arg(what)
                             .arg(code)
                             .arg(QString::fromLocal8Bit(std::strerror(code))));
}

QString describe_error(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return QString::fromLatin1(ours->type_name()) + QStringLiteral(": ") + ours->message();
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}
