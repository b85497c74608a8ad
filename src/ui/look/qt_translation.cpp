#include "ui/look/qt_translation.h"

#include "app/core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>

namespace {

// Qt's own texts of its base modules: widgets, dialogs, standard buttons.
const QString QT_TRANSLATION = QStringLiteral("qtbase_pt_BR.qm");

struct Word {
    const char* context;
    const char* source;
    const char* text;  // UTF-8
};

// Qt 6 asks for the kinds of a file dialog's entries under a context its
// translation does not have yet; the words are those the same translation
// gives the file dialog's own.
constexpr Word MISSING_WORDS[] = {
    {"QAbstractFileIconProvider", "Folder", "Pasta"},
    {"QAbstractFileIconProvider", "File Folder", "Pasta de arquivos"},
    {"QAbstractFileIconProvider", "Drive", "Unidade"},
    {"QAbstractFileIconProvider", "Shortcut", "Atalho"},
    {"QAbstractFileIconProvider", "Unknown", "Desconhecido"},
};

class MissingWords : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        if (!context || !source)
            return {};
        for (const Word& word : MISSING_WORDS) {
            if (std::strcmp(context, word.context) == 0 && std::strcmp(source, word.source) == 0)
                return QString::fromUtf8(word.text);
        }
        return {};
    }
};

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

QTranslator* install_missing_qt_words()
{
    auto* words = new MissingWords(QCoreApplication::instance());
    QCoreApplication::installTranslator(words);
    return words;
}
