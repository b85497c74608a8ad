/*
 * Turns exceptions into sentences for the user and lines for standard error; not_done does the
 * joining, and settings_not_saved gives it a fixed beginning.
 */
#include "ui/window/window_errors.h"

#include "app/core/app_constants.h"
#include "app/util/errors.h"
#include "app/util/text.h"

#include <iostream>

namespace window_errors {
namespace {

bool ends_a_sentence(const QString& text)
{
    return text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?') || text.endsWith(u'…');
}

}  // namespace

QString message_of(const std::exception& error)
{
    return reason_of(error);
}

QString not_done(const QString& what, const std::exception& error)
{
    const QString reason = text::strip(message_of(error));
    // A blank reason gives `what` and a full stop, with no colon left hanging.
    if (reason.isEmpty())
        return what + u'.';
    const QString sentence = what + QStringLiteral(": ") + text::continuing(reason);
    // A reason that already ends in one of the four marks gets no second one.
    return ends_a_sentence(sentence) ? sentence : sentence + u'.';
}

QString settings_not_saved(const std::exception& error)
{
    return not_done(SETTINGS_NOT_SAVED, error);
}

void to_stderr(const QString& where, const std::exception& error)
{
    std::cerr << APP_NAME.toStdString() << ": " << where.toStdString() << ": " << describe_error(error).toStdString()
              << std::endl;
}

}  // namespace window_errors
