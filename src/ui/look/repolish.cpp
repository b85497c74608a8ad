/*
 * Stores the property before unpolishing and polishing, because the style sheet's selectors must
 * see the new value when restyling.
 */
#include "ui/look/repolish.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

void repolish(QWidget* widget, const char* prop, const QString& value)
{
    const QVariant current = widget->property(prop);
    if (current.isValid() && current.toString() == value)
        return;
    widget->setProperty(prop, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
