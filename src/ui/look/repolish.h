#pragma once

#include <QString>

class QWidget;

// Sets a dynamic property that the style sheet selects on and restyles the
// widget at once; an unchanged value costs only the comparison. A property
// never set differs from every value, the empty text included.
void repolish(QWidget* widget, const char* prop, const QString& value);
