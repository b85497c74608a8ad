/*
 * Checks that Qt's own texts reach the user in Brazilian Portuguese. A table of folder set-ups
 * shows which translation file install_qt_translation picks, and two more tests read the result
 * from real widgets: a message box, a text field's menu and the file chooser. Each test owns its
 * translator through a unique_ptr, and a QTranslator takes itself out of the application when
 * destroyed. So each test starts in English, whatever ran before it.
 */
#include "support/shown_text.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/look/qt_translation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <memory>

namespace {

const QString QM = QStringLiteral("qtbase_pt_BR.qm");

QString qt_folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

// The entries of a text field's right-click menu.
QStringList menu_texts(QLineEdit& field)
{
    // Qt hands ownership of this menu to the caller. It is built anew on each call, so its entries
    // are in the language installed at that moment.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    return entry_texts(*menu);
}

}  // namespace

class TestQtTranslation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them when it fails, so a missing package
    // shows as one clear message.
    void initTestCase()
    {
        if (!QFile::exists(QDir(qt_folder()).filePath(QM)))
            QFAIL(qPrintable("Qt's translation is missing (Debian's qt6-translations-l10n): " + qt_folder()));
    }

    void the_first_folder_with_a_translation_that_loads_wins_data()
    {
        QTest::addColumn<QString>("beside");  // what lies beside the program
        QTest::addColumn<QString>("loaded");  // "beside", "qt" or ""
        QTest::newRow("beside the program, before Qt's folder") << "copy" << "beside";
        QTest::newRow("Qt's folder when none beside") << "none" << "qt";
        QTest::newRow("a damaged file beside is passed over") << "damaged" << "qt";
        QTest::newRow("another language's file beside is not taken") << "European Portuguese" << "qt";
        QTest::newRow("no folder has one") << "none, and no Qt folder" << "";
    }

    void the_first_folder_with_a_translation_that_loads_wins()
    {
        QFETCH(QString, beside);
        QFETCH(QString, loaded);
        QTemporaryDir program;
        const QString folder = program.filePath("translations");
        QVERIFY(QDir().mkpath(folder));
        if (beside == "copy")
            QVERIFY(QFile::copy(QDir(qt_folder()).filePath(QM), QDir(folder).filePath(QM)));
        // The block closes the file, which writes the bytes out before the translator tries to
        // load them.
        if (beside == "damaged") {
            QFile file(QDir(folder).filePath(QM));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a translation");
        }
        // The content is the valid Brazilian file, so only its name can be the reason to pass it
        // over. QTranslator::load tries shorter names by itself, from pt_BR to pt, which is the
        // case this row guards.
        if (beside == "European Portuguese")
            QVERIFY(QFile::copy(QDir(qt_folder()).filePath(QM), QDir(folder).filePath("qtbase_pt.qm")));
        QStringList folders{folder};
        if (!beside.contains("no Qt folder"))
            folders.append(qt_folder());

        // Declared after `program`, so the translator is destroyed, and its file released, before
        // the temporary folder is removed.
        const std::unique_ptr<QTranslator> translator(install_qt_translation(folders));
        const QString expected = loaded == "beside" ? QDir(folder).filePath(QM)
                                 : loaded == "qt"   ? QDir(qt_folder()).filePath(QM)
                                                    : QString();
        // A null translator becomes an empty path, which is what the "no folder has one" row
        // expects.
        QCOMPARE(translator ? QDir::cleanPath(translator->filePath()) : QString(), QDir::cleanPath(expected));
    }

    // What the user meets: the buttons of a question and the menu of a text
    // field, in Portuguese once the translation is in, in English before.
    void qt_texts_turn_portuguese()
    {
        QMessageBox question(QMessageBox::Question, "Sair", "Encerrar?", QMessageBox::Yes | QMessageBox::No);
        QLineEdit field("texto");
        field.selectAll();
        QCOMPARE(question.button(QMessageBox::Yes)->text(), QString("&Yes"));
        QVERIFY(menu_texts(field).contains("&Copy"));

        const std::unique_ptr<QTranslator> translator(install_qt_translation());
        QVERIFY(translator);
        // A second box is built so that its button labels are looked up with the translator in
        // place.
        QMessageBox translated(QMessageBox::Question, "Sair", "Encerrar?", QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(translated.button(QMessageBox::Yes)->text(), QString("&Sim"));
        QCOMPARE(translated.button(QMessageBox::No)->text(), QString("&Não"));
        const QStringList menu = menu_texts(field);
        QVERIFY2(menu.contains("&Copiar") && menu.contains("C&olar") && !menu.contains("&Copy"),
                 qPrintable(menu.join(", ")));
    }

    // The export's chooser, as the program opens it: every column of a
    // folder's row is in Portuguese, its kind ("Tipo") included.
    void the_file_chooser_names_a_folder_in_portuguese()
    {
        const std::unique_ptr<QTranslator> translator(install_qt_translation());
        QVERIFY(translator);
        const std::unique_ptr<QTranslator> words(install_missing_qt_words());
        QTemporaryDir dir;
        // The only entry in the folder, so the row count awaited below is exactly 1 and row 0 is
        // this folder.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("relatórios")));

        QStringList header;
        QString kind;
        // save_file_name blocks until the dialog closes, so this must be queued first. It then
        // runs inside the dialog's own event loop, while `header` and `kind` are still alive.
        QTimer::singleShot(0, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(chooser);
            const auto* view = chooser->findChild<QTreeView*>();
            QVERIFY(view);
            const QAbstractItemModel* model = view->model();
            // The folder's row comes from the model's own thread.
            QTRY_COMPARE(model->rowCount(view->rootIndex()), 1);
            for (int column = 0; column < model->columnCount(); ++column)
                header.append(model->headerData(column, Qt::Horizontal).toString());
            // The column is found by its translated heading. Without the translation indexOf gives
            // -1, the index is invalid and `kind` stays empty.
            kind = model->index(0, header.indexOf(QStringLiteral("Tipo")), view->rootIndex()).data().toString();
            // Closes the dialog, which lets save_file_name return and the comparisons below run.
            chooser->reject();
        });
        file_dialog::save_file_name(nullptr, QStringLiteral("Exportar histórico"),
                                    QDir(dir.path()).filePath(QStringLiteral("c5g_eventos.csv")),
                                    QStringLiteral("CSV (*.csv)"));
        QCOMPARE(header, (QStringList{"Nome", "Tamanho", "Tipo", "Data de modificação"}));
        QCOMPARE(kind, QStringLiteral("Pasta"));
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestQtTranslation)
#include "test_qt_translation.moc"
