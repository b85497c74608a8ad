/*
 * Renders an exception as user text or log text: a dynamic_cast to Error selects its virtual
 * methods, and any other exception falls back to its what() bytes, read as UTF-8.
 */
#include "app/util/errors.h"

// message_ is declared before what_, so the moved text is already in place when it is encoded.
Error::Error(QString message)
    : message_(std::move(message)), what_(message_.toUtf8())
{
}

OSError::OSError(int code, const QString& message)
    : Error(message), code_(code)
{
}

QString reason_of(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->reason();
    return QString::fromUtf8(error.what());
}

QString describe_error(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return QString::fromLatin1(ours->type_name()) + QStringLiteral(": ") + ours->message();
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}
