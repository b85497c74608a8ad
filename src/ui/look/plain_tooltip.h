#pragma once

#include <QString>

// A tooltip for a text that a controller, a log or a user wrote, such as a
// robot's name. Qt reads a tooltip that looks like markup as rich text, and
// would load the images it names: such a text goes as escaped rich text, so
// it shows as written; any other text goes as it is.
QString plain_tooltip(const QString& text);
