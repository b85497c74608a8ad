// The main window's actions: backups on demand (one real run against an FTP
// server holding a controller's disk) and on schedule, their texts and
// reports, the backup page's lines, the release notice, the installer hand-off,
// the CSV export, the About and notices boxes and the maker's page.
#include "app/backup/backup.h"
#include "app/backup/backup_queue.h"
#include "app/core/app_constants.h"
#include "app/events/store.h"
#include "app/update/release.h"
#include "support/browser_recorder.h"
#include "support/file_dialog_recorder.h"
#include "support/held_pool.h"
#include "support/local_ftp_server.h"
#include "support/shown_text.h"
#include "support/window_rig.h"
#include "ui/pages/backup_page.h"
#include "ui/pendant/logo_link.h"
#include "ui/pendant/skin.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/main_window.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <limits>

namespace {

namespace colors = tp::backup_colors;

// Upper bound in milliseconds for each wait on background work. The waits return as soon as their
// condition holds, so a high value costs time only when a test fails.
constexpr int WAIT_MS = 20000;
// Robot ids are the keys of the page's rows and of `backup_results`. The folders on disk go by the
// robot's name instead, so a test needs both.
const QString R1 = QStringLiteral("aaaa0001");
const QString R2 = QStringLiteral("bbbb0002");

// The test clock's now: 2 May 2024, 14:00:00.
QDateTime now()
{
    // The expected texts are worked out from this instant: a backup 3 hours old reads 02/05/2024
    // 11:00 and one 30 hours old 01/05/2024 08:00. Changing it means changing the dates and folder
    // stamps in the tests below.
    return QDateTime(QDate(2024, 5, 2), QTime(14, 0, 0));
}

// The robot is fixed to `R1`, so a test that shows the result must file it under that id. The
// lists and the reason default to empty, which lets a row leave out exactly the part whose
// fallback text it checks.
backup::BackupResult result(const QString& status, int files, qint64 bytes, double seconds,
                            const QStringList& failed = {}, const QString& error = {})
{
    backup::BackupResult res(R1, QStringLiteral("Solda 1"), status);
    res.files = files;
    res.bytes = bytes;
    res.seconds = seconds;
    res.failed = failed;
    res.error = error;
    return res;
}

// No stored backup, in a table of backup ages.
constexpr int NONE_STORED = std::numeric_limits<int>::min();

// The folder of a robot's backup made `hours_ago` before the test clock's now.
QString stored_path(const QString& root, const QString& robot_name, int hours_ago, bool complete = true)
{
    // The layout is root, robot name, stamp. With 3 hours the last part is 20240502_110000, with
    // the suffix for incomplete backups added when `complete` is false. A negative age gives a
    // stamp ahead of the clock. The clock stands still, so the same arguments name the same folder
    // again later in a test.
    return root + u'/' + robot_name + u'/' + now().addSecs(-3600 * hours_ago).toString(backup::STAMP) +
           (complete ? QString() : backup::INCOMPLETE);
}

// A stored backup folder of a robot, made `hours_ago` before the test clock's now.
void stored_backup(const QString& root, const QString& robot_name, int hours_ago, bool complete = true)
{
    // A failed QVERIFY in a helper marks the test as failed but returns only from the helper, so
    // the calling test runs on.
    QVERIFY(QDir().mkpath(stored_path(root, robot_name, hours_ago, complete)));
}

// A file of `size` bytes at `path`, its folder made first.
void sized_file(const QString& path, qint64 size)
{
    // QFile does not create missing folders, so opening a file below a new subfolder such as PROG
    // would fail without this.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The exact size matters because the details box adds up the bytes it finds. The file is
    // flushed and closed when `file` goes out of scope, so the full size is on disk once the
    // helper returns.
    QCOMPARE(file.write(QByteArray(size, 'x')), size);
}

// A controller's FTP server with its user disk "UD:", for the robot `op`/`senha`:
// STARTUP.cod and the `files` given (paths below UD:), each command that
// begins with the first text of a pair in `replies` answered with the second.
class Controller {
public:
    // The disk is filled before the server starts on it. With no arguments the robot has one file
    // to back up, which is what the single-file texts below count on.
    explicit Controller(int busy_connections = 0, const QStringList& files = {},
                        const QList<std::pair<QString, QString>>& replies = {})
    {
        // PROG has to exist before the loop, since names such as PROG/c… are opened directly.
        // While it is empty it adds nothing to the file count.
        QVERIFY(QDir().mkpath(home_.path() + QStringLiteral("/UD:/PROG")));
        // STARTUP.cod is there in each case, so a run that fetches everything can count as
        // complete. Each file holds the three bytes "cod", which is where the "3 B" in the
        // expected details comes from.
        for (const QString& name : QStringList{QStringLiteral("STARTUP.cod")} + files) {
            QFile file(home_.path() + QStringLiteral("/UD:/") + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("cod");
        }
        // The behaviour is filled in first because it is handed over when the server is
        // constructed.
        LocalFtpServer::Behaviour behaviour;
        behaviour.device_roots = true;
        behaviour.busy_connections = busy_connections;
        behaviour.replies = replies;
        server_ = std::make_unique<LocalFtpServer>(
            QList<LocalFtpServer::User>{{QStringLiteral("op"), QStringLiteral("senha"), home_.path()}}, behaviour);
    }

    // Host and port are asked of the server object, so a robot can be built only from a
    // constructed controller, and that controller has to outlive any run against it.
    RobotConfig robot(const QString& id, const QString& name) const
    {
        RobotConfig robot = WindowRig::quiet_robot(id, name, server_->host());
        robot.user = QStringLiteral("op");
        robot.port = server_->port();
        return robot;
    }

private:
    // Declared before the server so that it is destroyed after it: members go in reverse order,
    // and the server's folder must still be there while the server shuts down.
    QTemporaryDir home_;
    std::unique_ptr<LocalFtpServer> server_;
};

// A configuration whose backups go to a folder of the test's own.
AppConfig with_backups(const QList<RobotConfig>& robots, const QString& root)
{
    // Everything not set here keeps its default, and some tests see those defaults, such as the 10
    // backups kept per robot in the page's hint. Tests that make no backup pass an empty root.
    AppConfig cfg;
    cfg.robots = robots;
    cfg.backup_dir = root;
    return cfg;
}

// The text of the window's backup details box once its measures are made.
QString measured_details(MainWindow& w)
{
    // Takes the first box found among the window's children, so a test should have only one
    // details box open when it calls this. With none open, `value(0)` gives null and the result is
    // empty.
    const QMessageBox* box = w.findChildren<QMessageBox*>().value(0);
    if (!box)
        return {};
    // Waiting this way keeps the event loop turning, which the window needs to put the finished
    // measures into the box. On a timeout the empty text makes the caller's comparison fail
    // instead of comparing half-made details.
    if (!QTest::qWaitFor([box] { return !box->text().contains(QStringLiteral("calculando…")); }, WAIT_MS))
        return {};
    return box->text();
}

// Looks the row up afresh on each call, so a test does not hold on to a row across a change of
// configuration. An id without a row gives null, and callers dereference the result directly
// unless they check it first.
const tp::BackupRow* row(MainWindow& w, const QString& robot_id)
{
    return w.screen->backup_page()->rows().value(robot_id);
}

// Only the version is set. The notice tests need no more, since they compare it with the running
// version and look for it in the text.
updater::Release release_of(const QString& version)
{
    updater::Release release;
    release.version = version;
    return release;
}

}  // namespace

// Qt Test runs each private slot as a test, once per row of the slot of the same name ending in
// `_data` where there is one. The class has no fields, so tests pass nothing to each other through
// it; each builds the window, folders and clock it needs.
class TestMainWindowActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- texts ----

    void result_texts_data()
    {
        // The status picks the sign and the colour. The counts, the refused files and the reason
        // then decide the words, and the rows go through those choices one at a time.
        QTest::addColumn<backup::BackupResult>("res");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");

        // 3565158 bytes divided by 1048576 is just under 3.4, shown with a decimal comma, and 17.6
        // seconds round up to 18.
        QTest::newRow("complete") << result(backup::OK, 12, 3565158, 17.6) << "✔ 12 arquivos, 3,4 MB em 18 s"
                                  << colors::GREEN;
        // 2.5 seconds read as 2, so an exact half goes to the even number here; rounding halves
        // upwards would give 3. The count takes a dot between thousands, and 512 bytes stay below
        // the first unit step.
        QTest::newRow("complete, many files") << result(backup::OK, 1234, 512, 2.5) << "✔ 1.234 arquivos, 512 B em 2 s"
                                              << colors::GREEN;
        // The number of files that did not come is the length of the `failed` list. The files
        // counted before it are those that did arrive.
        QTest::newRow("incomplete, files refused")
            << result(backup::INCOMPLETE_STATUS, 10, 0, 1, {"/a.cod", "/b.cod"}) << "⚠ incompleto: 10 arquivos, 2 não vieram"
            << colors::AMBER;
        QTest::newRow("incomplete, with a reason")
            << result(backup::INCOMPLETE_STATUS, 3, 0, 1, {}, "sem STARTUP.cod") << "⚠ incompleto: 3 arquivos, sem STARTUP.cod"
            << colors::AMBER;
        QTest::newRow("one file") << result(backup::OK, 1, 300, 1) << "✔ 1 arquivo, 300 B em 1 s" << colors::GREEN;
        // A reason that follows other words loses its leading capital: "Nenhum" becomes "nenhum".
        // The next row is the exception, where a first word written in capitals, STARTUP.cod, has
        // to stay as it is.
        QTest::newRow("incomplete, the disk empty")
            << result(backup::INCOMPLETE_STATUS, 0, 0, 1, {}, "Nenhum arquivo no UD:")
            << "⚠ incompleto: 0 arquivos, nenhum arquivo no UD:" << colors::AMBER;
        QTest::newRow("incomplete, a reason in capitals")
            << result(backup::INCOMPLETE_STATUS, 1, 0, 1, {}, "STARTUP.cod não veio")
            << "⚠ incompleto: 1 arquivo, STARTUP.cod não veio" << colors::AMBER;
        // With neither a refused file nor a reason there is nothing to name, so the text sends the
        // user to the details.
        QTest::newRow("incomplete, nothing said") << result(backup::INCOMPLETE_STATUS, 3, 0, 1)
                                                  << "⚠ incompleto: 3 arquivos, ver Detalhes" << colors::AMBER;
        // After a failure the reason stands alone behind the sign, so it keeps its capital, unlike
        // the reason in an incomplete result.
        QTest::newRow("failed") << result(backup::FAILED, 0, 0, 1, {}, "Login recusado: 530 Login incorrect.")
                                << "✖ Login recusado: 530 Login incorrect." << colors::RED;
        QTest::newRow("failed, nothing said") << result(backup::FAILED, 0, 0, 1) << "✖ falhou" << colors::RED;
        // The four files already fetched are left out of the text: a cancelled run reports no
        // counts.
        QTest::newRow("cancelled") << result(backup::CANCELLED, 4, 0, 1) << "Cancelado" << colors::GRAY;
    }

    void result_texts()
    {
        QFETCH(backup::BackupResult, res);
        QFETCH(QString, text);
        QFETCH(QString, color);
        // The extra parentheses are needed because the preprocessor does not treat braces as
        // grouping. Without them the comma inside the pair would split it into two macro
        // arguments.
        QCOMPARE(main_window::_result_text(res), (std::pair{text, color}));
    }

    void ago_data()
    {
        QTest::addColumn<int>("seconds");  // before now
        QTest::addColumn<QString>("text");

        // 59 is the last second before minutes are counted. A moment ahead of the clock, as in the
        // next row, gets the same words instead of a negative age.
        QTest::newRow("just now") << 59 << "agora há pouco";
        QTest::newRow("in the future") << -300 << "agora há pouco";
        // 359 seconds are 5 minutes and 59 seconds and read as 5: ages are cut down to whole
        // units, not rounded.
        QTest::newRow("minutes") << 5 * 60 + 59 << "há 5 min";
        QTest::newRow("hours") << 3 * 3600 << "há 3 h";
        // Exactly 86400 seconds is already a day, in the singular. The row after it has the
        // plural, with five spare seconds that are dropped.
        QTest::newRow("one day") << 86400 << "há 1 dia";
        QTest::newRow("days") << 2 * 86400 + 5 << "há 2 dias";
    }

    void ago()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        // `_ago` takes only the past moment and reads the present from the clock, so the fake one
        // has to stay in scope through the call.
        const FakeClock clock(now());
        QCOMPARE(main_window::_ago(now().addSecs(-seconds)), text);
    }

    void daily_release_check_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("due");

        // The packaged, installed and enabled flags all have to be true, and the stored date must
        // not be today's. An empty date means no check so far and is due as well. The last three
        // rows turn off one flag each.
        QTest::newRow("first of the day") << true << true << true << "2024-05-01" << true;
        QTest::newRow("never checked") << true << true << true << "" << true;
        QTest::newRow("already today") << true << true << true << "2024-05-02" << false;
        QTest::newRow("switched off") << true << true << false << "" << false;
        QTest::newRow("development build") << false << true << true << "" << false;
        QTest::newRow("copy not installed") << true << false << true << "" << false;
    }

    void daily_release_check()
    {
        QFETCH(bool, packaged);
        QFETCH(bool, installed);
        QFETCH(bool, enabled);
        QFETCH(QString, checked);
        QFETCH(bool, due);
        AppConfig cfg;
        cfg.update_check = enabled;
        cfg.update_checked = checked;
        // The day is passed in, so no fake clock is needed here. The stored date is ISO text, and
        // 2024-05-02 against this same day is what makes the check not due.
        QCOMPARE(main_window::update_check_due(cfg, QDate(2024, 5, 2), packaged, installed), due);
    }

    // ---- backups ----

    void backup_on_demand()
    {
        // The order of these locals matters at the end of the test: they are destroyed in reverse,
        // so the window goes first, then the server, then the folder the backups were written to.
        QTemporaryDir root;
        Controller controller;
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({controller.robot(R1, "Solda 1")}, root.path()));
        w.screen->set_mode(tp::BACKUP_PAGE);
        QCOMPARE(row(w, R1)->last(), QStringLiteral("Nenhum backup ainda"));

        // The page's start button with the robot marked: a manual run.
        QSignalSpy finished(w.backups, &backup::BackupQueue::all_done);
        w.screen->backup_page()->start_marked();
        // Checked before the event loop has run, so the queue must report itself as running by the
        // time the start call returns. That is what lets the second start below be refused
        // reliably.
        QVERIFY(w.backups->running());
        QVERIFY(w.screen->backup_running());
        QCOMPARE(w.screen->backup_page()->message()->text(), QStringLiteral("Backup em andamento…"));
        // The refusal replaces the message on the page but leaves the first run alone, which still
        // ends with its own summary below.
        QVERIFY(!w.start_backup({R1}));
        QCOMPARE(w.screen->backup_page()->message()->text(), QStringLiteral("Já há um backup em andamento."));

        QTRY_COMPARE_WITH_TIMEOUT(w.screen->backup_page()->message()->text(),
                                  QStringLiteral("Backup: 1 de 1 robô completo"), WAIT_MS);
        QCOMPARE(finished.size(), 1);
        // The second argument of `all_done` tells whether the run was an automatic one. A run
        // started from the page must report false, as the summary's wording also depends on it.
        QVERIFY(!finished.at(0).at(1).toBool());
        QCOMPARE(w.backup_results.value(R1).status, backup::OK);
        QVERIFY(row(w, R1)->status().startsWith(QStringLiteral("✔ 1 arquivo")));
        QCOMPARE(row(w, R1)->status_color(), colors::GREEN);
        QCOMPARE(row(w, R1)->last(), QStringLiteral("Último: 02/05/2024 14:00, completo (agora há pouco)"));
        QVERIFY(!w.screen->backup_running());
        // The folder's name is the fake clock's time, and it has no suffix for an incomplete
        // backup. That shows the finished copy under its final name.
        QVERIFY(QFile::exists(root.path() + QStringLiteral("/Solda 1/20240502_140000/STARTUP.cod")));

        // The details tell what the stored copy holds.
        w.show_backup_details(R1);
        const QString details = measured_details(w);
        QVERIFY2(details.contains(QStringLiteral("\nBackups guardados: 1 (1 completo), 1 arquivo, 3 B\n"
                                                 "Último completo: 02/05/2024 14:00 (agora há pouco), 1 arquivo, 3 B\n")),
                 qPrintable(details));
    }

    // The controller's file names and replies reach the page's row and the
    // details with their control characters as marks.
    void backup_texts_of_a_hostile_controller_data()
    {
        QTest::addColumn<QString>("refused");  // the start of the command the controller refuses
        QTest::addColumn<QString>("reply");    // its reply
        QTest::addColumn<QString>("status");   // the row's status
        QTest::addColumn<QString>("listed");   // what the details list of the result, if anything

        // A colour sequence, a bell and a null character. The null is appended on its own because
        // `fromUtf16` without a length stops at the first null in the literal.
        const QString escape = QString::fromUtf16(u"\x1b[31m\x07") + QChar(0);
        // Each control character becomes a caret and the character 64 places above it: 0x1b gives
        // ^[, 0x07 gives ^G, 0 gives ^@ and 1 gives ^A. The doubled bracket in ^[[31m is the mark
        // followed by the sequence's own bracket.
        QTest::newRow("the login refused")
            << "PASS" << QStringLiteral("530 ") + escape + QString::fromUtf16(u" recusado \x01")
            << "✖ Login recusado: 530 ^[[31m^G^@ recusado ^A" << "";
        // The prefix matches the retrieval of one file only. STARTUP.cod and the file with the
        // escape in its name still arrive, hence 2 files fetched and 1 refused, and the result is
        // incomplete rather than failed.
        QTest::newRow("a file refused")
            << QString::fromUtf16(u"RETR /PROG/c\x07") << QStringLiteral("550 ") + escape + QString::fromUtf16(u" falha \x01")
            << "⚠ incompleto: 2 arquivos, 1 não vieram" << "\nNão vieram:\n  /PROG/c^G.cod (550 ^[[31m^G^@ falha ^A)";
    }

    void backup_texts_of_a_hostile_controller()
    {
        QFETCH(QString, refused);
        QFETCH(QString, reply);
        QFETCH(QString, status);
        QFETCH(QString, listed);

        QTemporaryDir root;
        // The hex escapes end at the bracket and at the dot, since neither is a hex digit. A
        // letter from a to f straight after one would be read as part of the character's number.
        const Controller controller(0, {QString::fromUtf16(u"a\x1b[31m.cod"), QString::fromUtf16(u"PROG/c\x07.cod")},
                                    {{refused, reply}});
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({controller.robot(R1, "Solda 1")}, root.path()));
        w.screen->set_mode(tp::BACKUP_PAGE);
        QSignalSpy finished(w.backups, &backup::BackupQueue::all_done);
        QVERIFY(w.start_backup({R1}));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, WAIT_MS);
        // Waits for the row separately from the signal, so the test does not depend on which of
        // the two the end of the run reaches first.
        QTRY_COMPARE_WITH_TIMEOUT(row(w, R1)->status(), status, WAIT_MS);

        w.show_backup_details(R1);
        const QString details = measured_details(w);
        // `endsWith` also proves that nothing follows the status when the login was refused: with
        // no file asked for, there is no list of files that did not come.
        QVERIFY2(details.endsWith(QStringLiteral("Último resultado desde que o programa abriu: ") + status + listed),
                 qPrintable(details));
        // Line breaks belong to the box's own layout and are the only control characters allowed
        // through.
        for (const QChar c : details)
            QVERIFY2(c == u'\n' || c.isPrint(), qPrintable(details));
    }

    void backup_refused_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("root_is_a_file");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("boxes");

        // An id list naming no configured robot is treated like an empty one. Where the message
        // holds %1, the test fills in the folder it tried; the other messages come back from `arg`
        // unchanged.
        QTest::newRow("nothing marked") << QStringList{} << false << false
                                        << "Marque pelo menos um robô para o backup." << 0;
        QTest::newRow("robot not configured") << QStringList{"gone0000"} << false << false
                                              << "Marque pelo menos um robô para o backup." << 0;
        QTest::newRow("folder cannot be made") << QStringList{R1} << true << false
                                               << "Não foi possível criar a pasta de backup:\n%1" << 1;
        // The same failure as in the row before, but with nobody having asked for the run: the
        // message stays on the page and no box interrupts the user.
        QTest::newRow("folder cannot be made, automatic") << QStringList{R1} << true << true
                                                          << "Não foi possível criar a pasta de backup:\n%1" << 0;
    }

    void backup_refused()
    {
        QFETCH(QStringList, ids);
        QFETCH(bool, root_is_a_file);
        QFETCH(bool, automatic);
        QFETCH(QString, message);
        QFETCH(int, boxes);

        QTemporaryDir folder;
        QString root = folder.path() + QStringLiteral("/backups");
        if (root_is_a_file) {
            QFile file(root);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A path below an existing file can never be made into a folder, so this fails on any
            // system without touching permissions.
            root += QStringLiteral("/dentro");
        }
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, root));
        QVERIFY(!w.start_backup(ids, automatic));
        QVERIFY(!w.backups->running());
        QCOMPARE(w.screen->backup_page()->message()->text(), message.arg(root));
        QCOMPARE(rig.boxes.requests().size(), boxes);
    }

    void backups_on_schedule_data()
    {
        // The expected `starts` depends on all four columns before it. `NONE_STORED` is the
        // smallest int so that it cannot be mistaken for a negative age, which stands for a stamp
        // in the future.
        QTest::addColumn<int>("every_hours");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("age_hours");  // of the last complete backup, negative ahead of now; NONE_STORED none
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("starts");

        QTest::newRow("none yet") << 24 << false << NONE_STORED << true << true;
        // An age equal to the interval is already due: 24 hours old with a backup every 24 hours
        // starts a run, 23 hours does not.
        QTest::newRow("grown old") << 24 << false << 24 << true << true;
        QTest::newRow("recent") << 24 << false << 23 << true << false;
        // A stamp ahead of the clock must not count as recent, or a controller or PC whose date
        // was once wrong would get no scheduled backup until that date had passed.
        QTest::newRow("stamped a year ahead") << 24 << false << -24 * 365 << true << true;
        // An interval of zero hours means that no backups are scheduled, even for a robot that has
        // none stored.
        QTest::newRow("switched off") << 0 << false << NONE_STORED << true << false;
        QTest::newRow("monitoring paused") << 24 << true << NONE_STORED << true << false;
        QTest::newRow("robot not monitored") << 24 << false << NONE_STORED << false << false;
    }

    void backups_on_schedule()
    {
        QFETCH(int, every_hours);
        QFETCH(bool, paused);
        QFETCH(int, age_hours);
        QFETCH(bool, enabled);
        QFETCH(bool, starts);

        QTemporaryDir root;
        WindowRig rig;
        RobotConfig robot = WindowRig::quiet_robot(R1, "Solda 1", QStringLiteral("127.0.0.1"));
        robot.port = 1;  // nothing listens: the run fails at once
        robot.enabled = enabled;
        AppConfig cfg = with_backups({robot}, root.path());
        cfg.backup_every_hours = every_hours;
        if (age_hours != NONE_STORED)
            stored_backup(root.path(), QStringLiteral("Solda 1"), age_hours);
        MainWindow& w = rig.open(cfg);
        w.paused = paused;
        QSignalSpy finished(w.backups, &backup::BackupQueue::all_done);
        // Called directly, so the test does not wait for the window to reach its scheduled check.
        // Whether a run began is visible in the queue as soon as the call returns.
        w._auto_backup();
        QCOMPARE(w.backups->running(), starts);
        if (!starts)
            return;
        QTRY_COMPARE_WITH_TIMEOUT(w.screen->backup_page()->message()->text(),
                                  QStringLiteral("Backup automático: 0 de 1 robô completo, 1 com falha"), WAIT_MS);
        // The refused cases have returned by now. Those that start share one outcome, a failed
        // run, which is also what the hour's delay below needs.
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.at(0).at(1).toBool());  // told as automatic
        // A robot that could not be backed up waits an hour before the next attempt.
        w._auto_backup();
        QVERIFY(!w.backups->running());
        // The delay is measured on the fake clock, so the hour passes at once. The attempt before
        // this line came at the unchanged time and was held back.
        rig.clock.advance(3600);
        w._auto_backup();
        QVERIFY(w.backups->running());
        // Lets the second run finish before the window and the backup folder are destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!w.backups->running(), WAIT_MS);
    }

    void backup_page_lines()
    {
        QTemporaryDir root;
        WindowRig rig;
        AppConfig cfg = with_backups({WindowRig::quiet_robot(R1, "Solda 1"), WindowRig::quiet_robot(R2, "Solda 2"),
                                      WindowRig::quiet_robot("cccc0003", "Solda 3")},
                                     root.path());
        cfg.backup_keep = 5;
        cfg.backup_every_hours = 24;
        // One robot for each kind of line: a complete backup in green, an incomplete one in amber,
        // and the third robot with none. The 30 hours of the second come to 1.25 days and read as
        // one day.
        stored_backup(root.path(), QStringLiteral("Solda 1"), 3);
        stored_backup(root.path(), QStringLiteral("Solda 2"), 30, false);
        MainWindow& w = rig.open(cfg);
        // Entering the page refreshes it, also when it was shown already.
        w.screen->set_mode(tp::BACKUP_PAGE);
        QCOMPARE(row(w, R1)->last(), QStringLiteral("Último: 02/05/2024 11:00, completo (há 3 h)"));
        QCOMPARE(row(w, R1)->last_color(), colors::GREEN);
        QCOMPARE(row(w, R2)->last(), QStringLiteral("Último: 01/05/2024 08:00, incompleto (há 1 dia)"));
        QCOMPARE(row(w, R2)->last_color(), colors::AMBER);
        QCOMPARE(row(w, "cccc0003")->last(), QStringLiteral("Nenhum backup ainda"));
        QCOMPARE(w.screen->backup_page()->hint()->text(),
                 QStringLiteral("Pasta: %1 · guarda 5 backups por robô · automático a cada 24 h")
                     .arg(QDir::toNativeSeparators(root.path())));
        // The new folder appears on disk without the window being told, so the line can change
        // only because the page reads the folders again.
        stored_backup(root.path(), QStringLiteral("Solda 3"), 0);
        w.screen->set_mode(tp::BACKUP_PAGE);
        QCOMPARE(row(w, "cccc0003")->last(), QStringLiteral("Último: 02/05/2024 14:00, completo (agora há pouco)"));
    }

    // Saved settings reach the backup page on screen without leaving it.
    void an_applied_configuration_refreshes_the_backup_page_on_screen()
    {
        QTemporaryDir old_root;
        QTemporaryDir new_root;
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, old_root.path()));
        stored_backup(new_root.path(), QStringLiteral("Solda 1"), 3);
        w.screen->set_mode(tp::BACKUP_PAGE);
        QCOMPARE(row(w, R1)->last(), QStringLiteral("Nenhum backup ainda"));

        // Works on a copy, as a settings dialog would, so the window still holds the old values
        // when `_apply_config` receives the new ones.
        AppConfig changed = w.cfg;
        changed.backup_dir = new_root.path();
        changed.backup_every_hours = 12;
        changed.robots.append(WindowRig::quiet_robot(R2, "Solda 2"));
        w._apply_config(changed);
        QCOMPARE(w.screen->mode(), tp::BACKUP_PAGE);
        // The 10 backups kept per robot are the configuration's default; the folder and the
        // interval are the two values changed above.
        QCOMPARE(w.screen->backup_page()->hint()->text(),
                 QStringLiteral("Pasta: %1 · guarda 10 backups por robô · automático a cada 12 h")
                     .arg(QDir::toNativeSeparators(new_root.path())));
        QCOMPARE(row(w, R1)->last(), QStringLiteral("Último: 02/05/2024 11:00, completo (há 3 h)"));
        // The added robot must have a row before its text is read, since a missing one would be a
        // null pointer.
        QVERIFY(row(w, R2));
        QCOMPARE(row(w, R2)->last(), QStringLiteral("Nenhum backup ainda"));
    }

    void backup_folder_and_details()
    {
        QTemporaryDir root;
        WindowRig rig;
        MainWindow& w = rig.open(
            with_backups({WindowRig::quiet_robot(R1, "Solda 1"), WindowRig::quiet_robot(R2, "Solda 2")}, root.path()));
        // The newer backup is the incomplete one. The details must therefore count both but give
        // the older one as the last complete backup.
        stored_backup(root.path(), QStringLiteral("Solda 1"), 3);
        stored_backup(root.path(), QStringLiteral("Solda 1"), 1, false);
        const QString complete = stored_path(root.path(), QStringLiteral("Solda 1"), 3);
        // These sizes give the totals below: the complete backup has 3000 + 1000 = 4000 bytes,
        // shown as 4 KB, and with the other 5000 the whole is 9000 bytes in 3 files, shown as 9
        // KB.
        sized_file(complete + QStringLiteral("/STARTUP.cod"), 3000);
        sized_file(complete + QStringLiteral("/PROG/a.pdl"), 1000);
        sized_file(stored_path(root.path(), QStringLiteral("Solda 1"), 1, false) + QStringLiteral("/x.txt"), 5000);
        // Takes over the opening of `file` addresses while it lives, so the folders are recorded
        // and no file manager comes up.
        const BrowserRecorder files(QStringLiteral("file"));

        w.open_backup_folder(R1);
        w.open_backup_folder(R2);  // no backup yet: the root
        w.open_backup_folder(QString());
        QCOMPARE(files.opened, (QList<QUrl>{QUrl::fromLocalFile(root.path() + QStringLiteral("/Solda 1")),
                                            QUrl::fromLocalFile(root.path()), QUrl::fromLocalFile(root.path())}));

        // Put in by hand and deliberately different from what lies on disk. The first lines of the
        // box come from the stored folders and the last ones from this result, and the two need
        // not agree.
        w.backup_results.insert(R1, result(backup::INCOMPLETE_STATUS, 10, 0, 1, {"/a.cod", "/b.cod"}));
        w.show_backup_details(R1);
        QCOMPARE(w.findChildren<QMessageBox*>().size(), 1);
        const QMessageBox* box = w.findChild<QMessageBox*>();
        QCOMPARE(box->windowTitle(), QStringLiteral("Backup — Solda 1"));
        QCOMPARE(box->parentWidget(), &w);
        QCOMPARE(measured_details(w), QStringLiteral("Pasta: %1\nBackups guardados: 2 (1 completo), 3 arquivos, 9 KB\n"
                                          "Último completo: 02/05/2024 11:00 (há 3 h), 2 arquivos, 4 KB\n\n"
                                          "Último resultado desde que o programa abriu: ⚠ incompleto: 10 arquivos, "
                                          "2 não vieram\nNão vieram:\n  /a.cod\n  /b.cod")
                               .arg(QDir::toNativeSeparators(root.path() + QStringLiteral("/Solda 1"))));
    }

    // The box opens at once, its measures still to come: they are made on
    // the background pool, never on the GUI thread, and take their place
    // when ready. A box closed before then takes nothing.
    void details_measure_without_holding_the_window()
    {
        QTemporaryDir root;
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, root.path()));
        stored_backup(root.path(), QStringLiteral("Solda 1"), 3);
        sized_file(stored_path(root.path(), QStringLiteral("Solda 1"), 3) + QStringLiteral("/STARTUP.cod"), 3000);
        const QString folder = QStringLiteral("Pasta: ") + QDir::toNativeSeparators(root.path() + QStringLiteral("/Solda 1"));

        // The pool's one thread is held: nothing is measured until it is let go.
        HeldPool pool;
        w.show_backup_details(R1);
        QMessageBox* box = w.findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), folder + QStringLiteral("\nBackups guardados: calculando…\nÚltimo completo: calculando…"));
        // Turns the event loop for a moment, so that a measure made in spite of the held pool
        // would have had the chance to reach the box.
        QTest::qWait(50);
        QVERIFY(box->text().contains(QStringLiteral("calculando…")));
        pool.release();
        // The text is replaced in the box already open. 3000 bytes are 2.9 KB and read as 3 KB.
        QTRY_COMPARE_WITH_TIMEOUT(box->text(),
                                  folder + QStringLiteral("\nBackups guardados: 1 (1 completo), 1 arquivo, 3 KB\n"
                                                          "Último completo: 02/05/2024 11:00 (há 3 h), 1 arquivo, 3 KB"),
                                  WAIT_MS);
        // The details box is not among the boxes the rig records, which is why the tests look for
        // it among the window's children.
        QVERIFY(rig.boxes.requests().isEmpty());
        // A QPointer turns null when its object is deleted, so it can show that closing the box
        // also destroys it. The plain `box` must not be used after that. The wait also makes sure
        // the next search finds the new box, not this one.
        const QPointer<QMessageBox> first = box;
        box->close();
        QTRY_VERIFY(!first);

        // Closed while the measures are made: they go nowhere.
        pool.hold();
        w.show_backup_details(R1);
        const QPointer<QMessageBox> closed = w.findChild<QMessageBox*>();
        QVERIFY(closed);
        closed->close();
        QTRY_VERIFY(!closed);
        pool.release();
        // Lets the measuring finish while the stored folder still exists, so no background work is
        // left reading it when the test ends.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(WAIT_MS));
    }

    // Items kept under another local name are told apart from those that
    // did not come, each list cut short past its first twenty lines.
    void details_tell_renamed_items()
    {
        QTemporaryDir root;
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, root.path()));
        backup::BackupResult res = result(backup::INCOMPLETE_STATUS, 22, 0, 1, {"/a.cod"});
        // Two more than the twenty shown. `arg` fills both places of %1 with the same number, so
        // each line names the item and its local copy alike.
        for (int i = 1; i <= 22; ++i)
            res.renamed.append(QStringLiteral("/x|%1 (outro item tem o mesmo nome local: copiado como 'x_%1 (2)')").arg(i));
        w.backup_results.insert(R1, res);

        w.show_backup_details(R1);

        QStringList renamed;
        // The expected lines are the first twenty in their original order, and the two left over
        // become "… e mais 2". The list of missing files before it has its own count and is not
        // cut.
        for (int i = 1; i <= 20; ++i)
            renamed.append(QStringLiteral("  /x|%1 (outro item tem o mesmo nome local: copiado como 'x_%1 (2)')").arg(i));
        const QString text = measured_details(w);
        QVERIFY2(text.endsWith(QStringLiteral("\nNão vieram:\n  /a.cod\nCopiados com outro nome:\n") + renamed.join(u'\n')
                               + QStringLiteral("\n  … e mais 2")),
                 qPrintable(text));
    }

    // ---- releases and the installer ----

    void release_notice_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("flash");

        // The notice has to name a way to the update that exists in the format on screen: Setup or
        // the tray icon on the pendant, the help menu in the window format.
        QTest::newRow("newer, pendant") << "9.1.0" << false
                                        << "Versão 9.1.0 do VYR Monitor disponível: Setup → Geral ou ícone da bandeja";
        QTest::newRow("newer, window format") << "9.1.0" << true
                                              << "Versão 9.1.0 do VYR Monitor disponível: Ajuda → Verificar atualizações";
        QTest::newRow("the running version") << VERSION << false << QString();
    }

    void release_notice()
    {
        QFETCH(QString, version);
        QFETCH(bool, window);
        QFETCH(QString, flash);

        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, QString()));
        // Set before the release arrives, because the text follows the format in use at that
        // moment.
        if (window)
            w.set_display_mode(true);
        w._on_release(release_of(version));
        QCOMPARE(w.screen->flash_label()->text(), flash);
        // A release is remembered exactly when it was announced, so the running version leaves
        // nothing behind.
        QCOMPARE(w._new_release.has_value(), !flash.isEmpty());
    }

    void no_notice_once_shut_down()
    {
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, QString()));
        // The window object outlives the call, as it can when an answer about releases is still on
        // its way while the program closes. Such a late answer must change nothing.
        w.quit_app();
        w._on_release(release_of(QStringLiteral("9.1.0")));
        QVERIFY(!w._new_release);
    }

    void installer_hand_off_data()
    {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QStringList>("titles");  // the boxes shown, by their text's first line

        // Without a backup no question is asked, so the answer is never used and the refused
        // installer is the only box. A No ends the hand-off before the installer is tried.
        QTest::newRow("no backup") << false << QMessageBox::NoButton
                                   << QStringList{"Não foi possível abrir o instalador:"};
        QTest::newRow("backup running, stay") << true << QMessageBox::No
                                              << QStringList{"Há backup em andamento. Interromper o backup e atualizar agora?"};
        QTest::newRow("backup running, update")
            << true << QMessageBox::Yes
            << QStringList{"Há backup em andamento. Interromper o backup e atualizar agora?",
                           "Não foi possível abrir o instalador:"};
    }

    void installer_hand_off()
    {
        QFETCH(bool, backup);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QStringList, titles);

        QTemporaryDir root;
        Controller busy(1000);  // every session refused: the backup keeps waiting
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({busy.robot(R1, "Solda 1")}, root.path()));
        if (backup)
            QVERIFY(w.start_backup({R1}));
        // The answer has to be in place beforehand, since the question is asked and answered
        // inside `install_update`.
        rig.boxes.answer(answer);
        // Only a file the download verified is started: this one is refused.
        w.install_update(root.filePath(QStringLiteral("instalador.exe")));
        QStringList shown;
        for (const message_box::Request& box : rig.boxes.requests()) {
            QCOMPARE(box.title, QStringLiteral("Atualizar"));
            // Only the first line is compared. What follows it in the installer's message is the
            // particular failure, which this test leaves open.
            shown.append(box.text.section(u'\n', 0, 0));
        }
        QCOMPARE(shown, titles);
        // The program must stay open when the installer did not start, even if the user had agreed
        // to interrupt the backup.
        QVERIFY(!w._shut);
    }

    // ---- the history as CSV ----

    void history_export()
    {
        QTemporaryDir folder;
        WindowRig rig;
        // Stored before the window opens, so that the two events are already part of the history
        // it exports.
        rig.stored(R1, {WindowRig::event(R1, "um"), WindowRig::event(R1, "dois")});
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, QString()));
        FileDialogRecorder chooser;
        const QString path = folder.filePath(QStringLiteral("eventos.csv"));
        chooser.answer(path);
        w.export_history();
        QCOMPARE(chooser.requests().size(), 1);
        const file_dialog::Request& asked = chooser.requests().at(0);
        QCOMPARE(asked.caption, QStringLiteral("Exportar histórico"));
        // The suggested name carries the fake clock's date and time down to the minute.
        QCOMPARE(asked.start, QStringLiteral("c5g_eventos_20240502_1400.csv"));
        QCOMPARE(asked.filter, QStringLiteral("CSV (*.csv)"));
        QCOMPARE(asked.parent, &w);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        // A header line and one line for each of the two events, the last one ended as well, give
        // three line ends. They are CR LF on every system.
        QCOMPARE(text.count("\r\n"), 3);
        QVERIFY(text.contains(";Solda 1;"));
        QCOMPARE(w.screen->flash_label()->text(), QStringLiteral("2 evento(s) exportado(s)"));

        // Cancelled: nothing; a file that cannot be written: told.
        w.screen->flash_label()->clear();
        // The prepared answer was used up by the first export, so this chooser gives no path,
        // which is the same as cancelling it. The label stays as empty as it was just made.
        w.export_history();
        QCOMPARE(w.screen->flash_label()->text(), QString());
        // The subfolder does not exist and the export does not create it, so the file cannot be
        // opened for writing.
        chooser.answer(folder.filePath(QStringLiteral("falta/eventos.csv")));
        w.export_history();
        QCOMPARE(rig.boxes.requests().size(), 1);
        QCOMPARE(rig.boxes.requests().at(0).title, QStringLiteral("Exportar histórico"));
        QVERIFY(rig.boxes.requests().at(0).text.startsWith(QStringLiteral("Não foi possível gravar o arquivo:\n")));
    }

    // ---- About, notices, the maker's page ----

    void about_notices_and_site()
    {
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, QString()));
        // Two recorders, told apart by scheme, so that opening the notices folder and opening the
        // site are checked separately.
        const BrowserRecorder browser;
        const BrowserRecorder files(QStringLiteral("file"));

        w.show_about();
        // Kept as a copy, since the list of requests grows with the next box and a reference into
        // it might not survive that.
        const message_box::Request about = rig.boxes.requests().at(0);
        QCOMPARE(about.title, QStringLiteral("Sobre o VYR Monitor"));
        QCOMPARE(about.parent, &w);
        QVERIFY(!about.icon_pixmap.isNull());
        QVERIFY(about.text.contains(QStringLiteral("versão ") + VERSION));
        QVERIFY(about.text.contains(QStringLiteral("<a href=\"%1\">%2</a>").arg(SITE, SITE_HOST)));
        QCOMPARE(about.informative, DISCLAIMER);

        // Chooses the first of the program's own buttons in the next box, here "Abrir pasta". It
        // must be set before the call, which does not return until the box is answered.
        rig.boxes.answer_custom(0);
        w.show_licenses();
        const message_box::Request notices = rig.boxes.requests().at(1);
        QCOMPARE(notices.custom.size(), 1);
        QCOMPARE(notices.custom.at(0).text, QStringLiteral("Abrir pasta"));
        QVERIFY(notices.informative.endsWith(licenses_dir()));
        QCOMPARE(files.opened, QList<QUrl>{QUrl::fromLocalFile(licenses_dir())});

        w.open_site();
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(SITE)});
    }

    void a_link_without_a_browser_is_told_data()
    {
        QTest::addColumn<bool>("logo");
        QTest::newRow("the site entry") << false;
        QTest::newRow("the logo") << true;
    }

    // Where the desktop has no browser, a box gives the address; where it
    // has one, nothing is said.
    void a_link_without_a_browser_is_told()
    {
        QFETCH(bool, logo);
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, QString()));
        // The logo and the site entry are two ways to the same behaviour with different addresses,
        // so both rows run through the same steps.
        const auto click = [&] {
            if (logo)
                w.logo->click();
            else
                w.open_site();
        };
        click();
        QCOMPARE(rig.boxes.requests().size(), 1);
        const message_box::Request told = rig.boxes.requests().front();
        QCOMPARE(told.icon, QMessageBox::Warning);
        QCOMPARE(told.parent, &w);
        QCOMPARE(told.title, APP_NAME);
        QCOMPARE(told.text, QStringLiteral("Não foi possível abrir o endereço:\n") + (logo ? tp::LOGO_URL : SITE));

        // From here on the address is taken by the recorder, which counts as a browser that opened
        // it. The number of boxes must then stay at one.
        const BrowserRecorder browser;
        click();
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(logo ? tp::LOGO_URL : SITE)});
        QCOMPARE(rig.boxes.requests().size(), 1);
    }

    // "Abrir pasta" where the desktop cannot open a folder: a box says so and
    // gives the folder's path; where it can, nothing is said.
    void a_folder_the_desktop_cannot_open_is_told_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("licences") << "licences";
        QTest::newRow("backups") << "backups";
    }

    void a_folder_the_desktop_cannot_open_is_told()
    {
        QFETCH(QString, which);
        QTemporaryDir root;
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, root.path()));
        QList<QUrl> asked;
        bool opens = false;
        // Stands in for the desktop. It captures `opens` by reference, so setting that to true
        // later changes the answer without replacing the function.
        w.desktop_open = [&](const QUrl& url) {
            asked.append(url);
            return opens;
        };
        const bool licences = which == u"licences";
        // The robot has no backup yet, so its button falls back to the root folder, and that is
        // the path the box must give.
        const QString folder = licences ? licenses_dir() : root.path();
        const auto open = [&] {
            if (licences) {
                // An answer serves one box only, so it is given again on each call. Without it the
                // notices box would close with no choice and no folder would be asked for.
                rig.boxes.answer_custom(0);
                w.show_licenses();
            } else {
                w.open_backup_folder(R1);
            }
        };

        open();
        QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(folder)});
        // The notices are a recorded box themselves, and the warning comes on top of them. The
        // backup folder is opened straight from the call, so there the warning is alone.
        QCOMPARE(rig.boxes.requests().size(), licences ? 2 : 1);
        const message_box::Request told = rig.boxes.requests().last();
        QCOMPARE(told.icon, QMessageBox::Warning);
        QCOMPARE(told.title, licences ? QStringLiteral("Licenças de terceiros") : QStringLiteral("Backup"));
        QCOMPARE(told.parent, &w);
        QCOMPARE(told.text, QStringLiteral("Não foi possível abrir a pasta:\n") + QDir::toNativeSeparators(folder));

        opens = true;
        const qsizetype boxes = rig.boxes.requests().size();
        open();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(rig.boxes.requests().size(), boxes + (licences ? 1 : 0));  // the notices box only
    }

    // The box itself, as the user sees it: the program's text formatted, not
    // its markup, and the maker's site one click away.
    void the_about_box_shows_formatted_text_with_the_site_link()
    {
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, QString()));
        const BrowserRecorder browser;
        const RealBoxes real;
        QString shown;
        QStringList buttons;
        bool clicked = false;
        // Arranged before `show_about`, because that call blocks until the box is closed, and the
        // inspection has to happen while it is open.
        when_box_shown([&](QMessageBox* box) {
            // The texts are copied out here, as the box may be gone once `show_about` returns.
            // Following the link leaves the box open, so the OK click comes last; without it the
            // test would hang.
            shown = shown_text(box_label(box));
            for (QAbstractButton* button : box->buttons())
                buttons.append(button->text());
            clicked = click_first_link(box_label(box));
            box->button(QMessageBox::Ok)->click();
        });
        w.show_about();
        QCOMPARE(shown, QStringLiteral("VYR Monitor — versão %1\n\n"
                                       "Acompanha o log de falhas dos controladores C5G pela rede e mostra os alarmes "
                                       "de cada robô numa tela de TP.\n\n"
                                       "Veltrano — %2")
                            .arg(VERSION, SITE_HOST));
        QVERIFY(clicked);
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(SITE)});
        // Only the notices button is looked for, since the box has others, such as the OK clicked
        // above.
        QVERIFY2(buttons.contains(QStringLiteral("Licenças…")), qPrintable(buttons.join(", ")));
    }

    void the_about_box_leads_to_the_library_notices()
    {
        WindowRig rig;
        MainWindow& w = rig.open(with_backups({WindowRig::quiet_robot(R1, "Solda 1")}, QString()));
        const BrowserRecorder files(QStringLiteral("file"));
        // The single answer is spent on the About box's own button, which leads on to the notices.
        // That second box gets no answer and so closes without a choice.
        rig.boxes.answer_custom(0);
        w.show_about();
        QCOMPARE(rig.boxes.requests().size(), 2);
        const message_box::Request about = rig.boxes.requests().at(0);
        QCOMPARE(about.custom.size(), 1);
        QCOMPARE(about.custom.at(0).text, QStringLiteral("Licenças…"));
        const message_box::Request notices = rig.boxes.requests().at(1);
        QCOMPARE(notices.title, QStringLiteral("Licenças de terceiros"));
        QCOMPARE(notices.parent, &w);
        QVERIFY(notices.text.contains(QStringLiteral("Qt 6 (The Qt Company), sob a LGPL versão 3")));
        // Closed without a choice: the folder is not opened.
        QVERIFY(files.opened.isEmpty());

        // The About box closed any other way leads nowhere.
        w.show_about();
        // One more box than before: the second About box had no answer left, so the notices did
        // not follow it.
        QCOMPARE(rig.boxes.requests().size(), 3);
    }
};

// Creates the application object that the widgets need and runs the test slots. The moc output is
// included after it because a class with Q_OBJECT declared in a .cpp file has its generated code
// compiled together with that file.
QTEST_MAIN(TestMainWindowActions)
#include "test_main_window_actions.moc"
