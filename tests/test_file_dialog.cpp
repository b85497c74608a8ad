/*
 * Exercises the application's file choosers in both modes: the real modal QFileDialog, and a
 * FileDialogRecorder that answers in its place while it exists. A modal call blocks until the
 * dialog closes, so the reply has to be scheduled before the call and is delivered from the
 * dialog's own event loop. Cancelling, in either mode, gives an empty string.
 */
#include "support/file_dialog_recorder.h"
#include "ui/dialogs/file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Once the modal chooser is open: notes its caption, then picks `path` (or
// cancels when it is empty).
void answer_when_shown(const QString& path, QString* caption)
{
    // A zero timer fires once an event loop runs, here the one of the modal dialog. `caption` is a
    // plain pointer, so the caller's string must live until then; it does, since the caller is
    // blocked in the chooser.
    QTimer::singleShot(0, [path, caption] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Returns from the lambda only, marking the test failed before the null pointer is used.
        QVERIFY(chooser);
        *caption = chooser->windowTitle();
        if (path.isEmpty())
            return chooser->reject();
        chooser->selectFile(path);
        // accept() is virtual, so QFileDialog's own version still runs through the base pointer.
        static_cast<QDialog*>(chooser)->accept();  // QFileDialog makes it protected
    });
}

}  // namespace

class TestFileDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void the_modal_chooser_gives_the_path_chosen()
    {
        QVERIFY(dir_.isValid());
        // The file does not exist and is not created: a save path is returned as chosen.
        const QString target = QDir(dir_.path()).filePath(QStringLiteral("eventos.csv"));
        QString caption;
        answer_when_shown(target, &caption);
        QCOMPARE(file_dialog::save_file_name(nullptr, QStringLiteral("Exportar histórico"), target,
                                             QStringLiteral("CSV (*.csv)")),
                 target);
        QCOMPARE(caption, QStringLiteral("Exportar histórico"));

        answer_when_shown({}, &caption);
        QCOMPARE(file_dialog::existing_directory(nullptr, QStringLiteral("Pasta dos backups"), dir_.path()), QString());
        QCOMPARE(caption, QStringLiteral("Pasta dos backups"));
    }

    void a_recorder_answers_in_place_of_the_chooser()
    {
        {
            FileDialogRecorder choosers;
            // One answer for two calls: the first uses it up, the second finds none.
            choosers.answer(QStringLiteral("/tmp/a.csv"));
            QCOMPARE(file_dialog::save_file_name(nullptr, QStringLiteral("Exportar histórico"), QStringLiteral("a.csv"),
                                                 QStringLiteral("CSV (*.csv)")),
                     QStringLiteral("/tmp/a.csv"));
            // With no answer queued the chooser counts as cancelled.
            QCOMPARE(file_dialog::existing_directory(nullptr, QStringLiteral("Pasta dos backups"), QStringLiteral("/srv")),
                     QString());
            // The cancelled request is recorded as well, and the order is that of the calls.
            QCOMPARE(choosers.requests().size(), 2);
            const file_dialog::Request& save = choosers.requests()[0];
            QCOMPARE(save.kind, file_dialog::Kind::SaveFile);
            QCOMPARE(save.start, QStringLiteral("a.csv"));
            QCOMPARE(save.filter, QStringLiteral("CSV (*.csv)"));
            const file_dialog::Request& folder = choosers.requests()[1];
            QCOMPARE(folder.kind, file_dialog::Kind::ExistingDirectory);
            QCOMPARE(folder.caption, QStringLiteral("Pasta dos backups"));
            QCOMPARE(folder.start, QStringLiteral("/srv"));
        }
        // Gone with the recorder: the modal chooser is back.
        QString caption;
        // A real dialog must open again, or the timer would find no modal widget and the caption
        // would stay empty.
        answer_when_shown({}, &caption);
        QCOMPARE(file_dialog::existing_directory(nullptr, QStringLiteral("Pasta"), dir_.path()), QString());
        QCOMPARE(caption, QStringLiteral("Pasta"));
    }
};

QTEST_MAIN(TestFileDialog)
#include "test_file_dialog.moc"
