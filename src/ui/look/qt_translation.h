#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

// Qt's own texts (the standard buttons of questions, the right-click menus of
// text fields, the file dialogs) in the program's language, Brazilian
// Portuguese, from the translation Qt ships.

// Where it is looked for, in order: "translations" beside the program (the
// Windows build installs it there), then Qt's own translations folder (where
// Debian's qt6-translations-l10n puts it).
QStringList qt_translation_folders();

// Installs on the application the translation from the first of `folders`
// that holds one that loads, and returns it (the application owns it;
// deleting it takes it off). None when no folder has one: Qt's texts then
// stay in English.
QTranslator* install_qt_translation(const QStringList& folders = qt_translation_folders());

// Installs on the application the program's own few words for Qt's texts
// that Qt's translation lacks (the file dialogs' kind column: "Folder"), and
// returns it (the application owns it; deleting it takes it off).
QTranslator* install_missing_qt_words();
