#include "ui/window/window_errors.h"

#include "app/core/app_constants.h"
#include "app/util/errors.h"

#include <iostream>

namespace window_errors {

QString message_of(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->message();
    return QString::fromUtf8(error.what());
}

void to_stderr(const QString& where, const std::exception& error)
{
    std::cerr << APP_NAME.toStdString() << ": " << where.toStdString() << ": " << describe_error(error).toStdString()
              << std::endl;
}

}  // namespace window_errors
