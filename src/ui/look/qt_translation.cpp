#include "ui/look/qt_translation.h"

#include "app/core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Qt's own texts of its base modules: widgets, dialogs, standard buttons.
const QString QT_TRANSLATION = QStringLiteral("qtbase_pt_BR.qm");

}  // namespace

QStringList qt_translation_folders()
{
    return {QDir(app_dir()).filePath(QStringLiteral("translations")), QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QTranslator* install_qt_translation(const QStringList& folders)
{
    for (const QString& folder : folders) {
        // Only the file itself: QTranslator would take another language's
        // file of a shorter name in place of a missing one.
        const QString path = QDir(folder).filePath(QT_TRANSLATION);
        if (!QFileInfo(path).isFile())
            continue;
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(path) && QCoreApplication::installTranslator(translator))
            return translator;
        delete translator;
    }
    return nullptr;
}
