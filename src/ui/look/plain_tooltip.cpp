/*
 * Lets Qt's own markup guess decide whether the text is escaped.
 */
#include "ui/look/plain_tooltip.h"

#include <QTextDocument>

QString plain_tooltip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
