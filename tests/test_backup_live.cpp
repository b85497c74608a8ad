// The backup session and the run of one robot against real FTP servers: a
// pyftpdlib server holding a controller's "UD:" disk, and the scripted peer
// for answers a real server will not give.
#include "app/backup/backup.h"

#include "app/backup/backup_local.h"
#include "app/ftp/ftp_errors.h"
#include "platform/held_folder.h"
#include "support/another_user.h"
#include "support/error_kind.h"
#include "support/fake_clock.h"
#include "support/local_ftp_server.h"
#include "support/rename_flag_refused.h"
#include "support/scripted_ftp_peer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Reply = ScriptedFtpPeer::Reply;

// The server account in Controller::serve and the configuration from robot_at share this constant,
// so the user name of a run matches by construction. Tests of a refused login therefore change the
// password and nothing else.
const QString USER = QStringLiteral("robo");
const QString PASSWORD = QStringLiteral("s3nha");
// The stamp of a run under the test clock (2 May 2024, 14:00:00).
const QString STAMP = QStringLiteral("20240502_140000");
// Waits short enough for a test, and a time-out that still lets a loaded
// machine answer.
const backup::SessionTimes FAST{0.01, 0.0, 5.0};

// The byte at i is seed plus (i * 7) % 251, so the content repeats after 251 bytes: i = 0 gives
// the seed, i = 35 gives seed + 245, and i = 36 gives seed + 1, since 252 % 251 is 1. A block lost
// or written twice shifts the rest, unless its length is a multiple of 251. The 40000 bytes at
// which a test drops a connection are not, as they leave 91.
QByteArray pattern(qsizetype size, char seed)
{
    // The bytes start undefined. The loop below must keep writing each index from 0 to size - 1.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 % 251);
    return bytes;
}

// A failed check in here marks the running test as failed but, by default in Qt Test, returns from
// this helper alone, so the caller goes on to its next line. Those macros expand to a plain
// return, which is why the helper returns void.
void write_file(const QString& path, const QByteArray& content)
{
    // The parent folders are made first, so a caller can name a nested file such as
    // "PROG/sub/b.cod" without preparing "PROG" and "PROG/sub". For a folder that is there
    // already, mkpath succeeds.
    QVERIFY2(QDir().mkpath(QFileInfo(path).path()), qPrintable(path));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// A file that cannot be opened gives the text "<missing>" instead of empty bytes. A copy that
// never arrived then differs from an empty source such as empty.dat, and the failure message shows
// the reason.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file and folder below `folder`, relative, folders ending in "/", sorted.
QStringList tree(const QString& folder)
{
    QStringList entries;
    // The iterator goes into sub-folders but does not follow links to folders, as FollowSymlinks
    // is not given. A link therefore appears as one entry, without what lies behind it. Hidden is
    // there so that a stray dot file left by a run would show up too.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // isDir() looks through a link, so a link to a folder also gets the "/" ending. The test
        // that swaps PROG for a link relies on this: it expects "PROG/" in the list and then asks
        // isSymLink() separately.
        entries.append(QDir(folder).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : ""));
    }
    // The sort compares character codes, so capitals come before small letters and a space before
    // a dot: "STARTUP.cod" stands before "empty.dat", and "A_B (2).txt" before "A_B.txt". Expected
    // lists in the tests must be written in this order.
    entries.sort();
    return entries;
}

// A controller's home folder: the user disk is its folder "UD:".
class Controller {
public:
    Controller() { QVERIFY(home_.isValid()); }

    QString home() const { return home_.path(); }
    // With no argument this is the disk folder itself, without a trailing slash;
    // disk("PROG/a.pdl") is that folder followed by "/PROG/a.pdl". Tests use the same paths to
    // give a folder its own permissions, so both sides build them here.
    QString disk(const QString& relative = {}) const
    {
        return home_.path() + QStringLiteral("/UD:") + (relative.isEmpty() ? QString() : u'/' + relative);
    }
    void file(const QString& relative, const QByteArray& content) const { write_file(disk(relative), content); }
    void folder(const QString& relative) const { QVERIFY(QDir().mkpath(disk(relative))); }

    // The server, with "/" naming the top of the current device.
    std::unique_ptr<LocalFtpServer> serve(LocalFtpServer::Behaviour behaviour = {},
                                          const QList<std::pair<QString, QString>>& folder_perms = {}) const
    {
        // Whatever behaviour a test passes, this flag is forced on, so remote paths such as
        // "/PROG" are read from the top of the disk in all tests that use a Controller.
        behaviour.device_roots = true;
        // In pyftpdlib's permission letters "elr" means entering a folder, listing it and reading
        // files, with no right to write. An entry in folder_perms replaces them for one folder:
        // "e" leaves it closed to listing, and "el" lets it be listed while its files are refused.
        return std::make_unique<LocalFtpServer>(
            QList<LocalFtpServer::User>{{USER, PASSWORD, home(), QStringLiteral("elr"), folder_perms}}, behaviour);
    }

private:
    QTemporaryDir home_;
};

// The name carries an accent and a space on purpose, because it becomes the robot's folder below
// the backup root. Backups::robot() spells the same name and must change with it. The id is
// compared in a_complete_copy.
RobotConfig robot_at(const QString& host, int port)
{
    RobotConfig robot;
    robot.id = QStringLiteral("ab12cd34");
    robot.name = QString::fromUtf8("Robô 1");
    robot.host = host;
    robot.port = port;
    robot.user = USER;
    robot.timeout_seconds = 1;
    return robot;
}

RobotConfig robot_at(const LocalFtpServer& server)
{
    return robot_at(server.host(), server.port());
}

// Every progress report of a run, copied as it came.
struct Reports {
    QList<backup::Progress> list;

    // The returned function holds a pointer to this object, so the Reports must outlive the run
    // and must not be moved in between. Each report is appended by value, which lets a test look
    // at the whole sequence after the run.
    backup::ProgressCallback callback()
    {
        return [this](const backup::Progress& p) { list.append(p); };
    }
    QStringList phases() const
    {
        QStringList phases;
        for (const backup::Progress& p : list)
            phases.append(p.phase);
        return phases;
    }
};

// A backup root that does not exist yet.
class Backups {
public:
    Backups() { QVERIFY(dir_.isValid()); }
    // The temporary folder exists, but "root" below it is not made here. A test can therefore tell
    // a run that failed before touching the disk, which leaves no root at all, from one that made
    // its folders and cleaned up.
    QString root() const { return dir_.path() + QStringLiteral("/root"); }
    QString robot() const { return root() + QString::fromUtf8("/Robô 1"); }
    QString folder(const QString& name) const { return robot() + u'/' + name; }

    // One run into this root, with the test's short waits.
    backup::BackupResult take(const RobotConfig& robot, int keep = 10, const backup::ProgressCallback& on_progress = {},
                              backup::CancelEvent* cancel = nullptr) const
    {
        // The default keep of 10 is more than the finished backups any test with that value
        // creates, so whatever such a run removes is a leftover work folder and not a backup past
        // the limit.
        return backup::run_backup(robot, PASSWORD, root(), keep, cancel, on_progress, FAST);
    }

private:
    QTemporaryDir dir_;
};

// A run into a shared backup root, where another user may act while it
// runs: a complete disk with a sub-folder, and a folder outside the root
// where that user would have the run write.
class SharedRootRun {
public:
    // The disk is filled before the server starts, and the files have a known copying order:
    // STARTUP.cod and z.txt of the top folder first, then PROG/a.pdl. Tests that act "after one
    // file" depend on STARTUP.cod being that file.
    SharedRootRun()
    {
        controller.file("STARTUP.cod", "cod");
        controller.file("z.txt", "z");
        controller.file("PROG/a.pdl", "a");
        server = controller.serve();
        QVERIFY(outside.isValid());
    }

    backup::BackupResult take(const backup::ProgressCallback& on_progress = {}) const
    {
        return backups.take(robot_at(*server), 10, on_progress);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // server goes before the controller folder it serves, and the clock stays set until the rest
    // is gone. The path in `work` is built from `backups`, which must be declared above it.
    const FakeClock clock;
    Controller controller;
    std::unique_ptr<LocalFtpServer> server;
    Backups backups;
    QTemporaryDir outside;
    const QString work = backups.folder(STAMP + backup::PARTIAL);
};

// The path is that of the link itself, as the run met it, and not of the place it points to.
QString link_refused_text(const QString& path)
{
    return QString::fromUtf8("A pasta '%1' é um link para outro lugar, que o programa não criou: o backup não grava nela")
        .arg(path);
}

// The process's umask, set for the life of the object.
class ScopedUmask {
public:
    // umask() sets the new mask and returns the former one, which the destructor puts back. The
    // mask belongs to the whole process, so without that the later tests would create their files
    // under it.
    explicit ScopedUmask(mode_t mask) : former_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(former_); }
    // A copy would restore the former mask a second time, at the end of its own life, and could
    // undo a mask set in between.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t former_;
};

// Every folder and file at and below `top` that its group or others may
// write, relative to `top`'s folder.
QStringList writable_by_others(const QString& top)
{
    QStringList open;
    // The iterator yields what lies below `top` but not `top` itself, so it is put in the list by
    // hand.
    QStringList paths{top};
    QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    for (const QString& path : paths) {
        struct stat info {};
        // lstat() reads the entry itself and does not follow a link. An entry that cannot be read
        // is counted as writable, so an error makes the test fail instead of passing unnoticed.
        // Mode 0775 is reported for its group bit and 0777 for both, while 0755 is not reported.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            open.append(QFileInfo(top).dir().relativeFilePath(path));
    }
    open.sort();
    return open;
}

// A path that cannot be read gives uid_t(-1), which is no real user, so a comparison with an
// expected owner fails. For a link the answer is the owner of the link, not of its target.
uid_t owner_of(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

// Besides expected phases, this builds deep paths: repeated("d", 3) joined with "/" is "d/d/d". An
// n of 0 gives an empty list.
QStringList repeated(const QString& item, qsizetype n)
{
    QStringList items;
    for (qsizetype i = 0; i < n; ++i)
        items.append(item);
    return items;
}

}  // namespace

// Each private slot is one test, and a slot ending in "_data" supplies the rows for the test of
// the same name. The tests build their own server, backup root and clock as locals, so they do not
// depend on each other's order. Tests of a whole run create the FakeClock before the run, because
// the name of the backup folder is taken from it; tests of a bare Session need no clock.
class TestBackupLive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- the run --------------------------------------------------------

    void a_complete_copy()
    {
        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        controller.file("my file.txt", "ten bytes!");
        controller.file("empty.dat", "");
        controller.file("PROG/a.pdl", "PROGRAM a\nBEGIN\nEND a\n");
        controller.file("PROG/sub/b.cod", pattern(100000, 'b'));
        controller.folder("DATA");
        const auto server = controller.serve();
        Backups backups;
        for (const char* old : {"20240101_000000", "20240102_000000", "20240103_000000.parcial"})
            QVERIFY(QDir().mkpath(backups.folder(old)));

        Reports reports;
        // With a limit of 2 the new copy counts as one, so of the two finished backups 20240102
        // stays and 20240101 goes. The ".parcial" folder is removed whatever the limit, which
        // makes the 2 removals checked below.
        const backup::BackupResult result =
            backups.take(robot_at(*server), 2, reports.callback());

        QCOMPARE(result.status, backup::OK);
        QVERIFY(result.ok());
        QCOMPARE(result.error, QString());
        QCOMPARE(result.robot_id, "ab12cd34");
        QCOMPARE(result.robot_name, QString::fromUtf8("Robô 1"));
        QCOMPARE(result.path, backups.folder(STAMP));
        QCOMPARE(result.failed, QStringList{});
        QCOMPARE(result.files, 5);
        // The terms follow the files: "cod" has 3 bytes, "ten bytes!" 10, empty.dat none, a.pdl 22
        // (lines of 10, 6 and 6 with their line ends) and b.cod 100000.
        const qint64 total = 3 + 10 + 0 + 22 + 100000;
        QCOMPARE(result.bytes, total);
        QCOMPARE(result.started, clock.now());
        QVERIFY(result.seconds >= 0.0);
        QCOMPARE(result.removed, 2);  // the leftover work folder and the oldest backup
        // The pattern accepts an entry whose one slash is its last character, so just the folders
        // directly below the robot folder remain.
        QCOMPARE(tree(backups.robot()).filter(QRegularExpression("^[^/]+/$")),
                 (QStringList{"20240102_000000/", STAMP + "/"}));

        QCOMPARE(tree(backups.folder(STAMP)), (QStringList{"DATA/", "PROG/", "PROG/a.pdl", "PROG/sub/",
                                                           "PROG/sub/b.cod", "STARTUP.cod", "empty.dat",
                                                           "my file.txt"}));
        for (const char* file : {"STARTUP.cod", "my file.txt", "empty.dat", "PROG/a.pdl", "PROG/sub/b.cod"})
            QCOMPARE(read_file(backups.folder(STAMP) + u'/' + file), read_file(controller.disk(file)));

        // Folders "/", "/DATA", "/PROG", "/PROG/sub", then five files.
        QCOMPARE(reports.phases(), QStringList{backup::CONNECTING} + repeated(backup::LISTING, 4)
                                       + repeated(backup::DOWNLOADING, 6) + QStringList{backup::DONE});
        // The first report equals a default-made Progress: when the connection is being opened
        // nothing has been counted yet.
        QCOMPARE(reports.list.first(), backup::Progress{});
        QList<int> found;
        for (const backup::Progress& p : reports.list.mid(1, 4))
            found.append(p.files_total);
        // The total grows as each folder is read. The top folder gives 3 files, DATA none, PROG a
        // fourth and PROG/sub a fifth.
        QCOMPARE(found, (QList<int>{3, 3, 4, 5}));
        // Index 5 comes after one CONNECTING and four LISTING reports, so it is the first
        // DOWNLOADING one, sent before any file is copied. Index 10 is the last of the six, after
        // the fifth file.
        const backup::Progress& start = reports.list.at(5);
        QCOMPARE(start.bytes_total, total);
        QCOMPARE(start.empty_files, 1);  // empty.dat
        QCOMPARE(start.bytes_done, qint64(0));
        QCOMPARE(start.fraction(), 0.0);
        QCOMPARE(reports.list.at(10).files_done, 5);
        QCOMPARE(reports.list.at(10).bytes_done, total);
        QCOMPARE(reports.list.last().fraction(), 1.0);
    }

    void refused_folder_and_file()
    {
        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        controller.file("SECRET/s.txt", "s");
        controller.file("LOCKED/x.cod", "x");
        controller.file("OK/y.txt", "y");
        // SECRET can be entered but not listed, so it fails while the folders are being walked.
        // LOCKED can be listed but its file cannot be read, so that one fails later, while files
        // are being copied.
        const auto server = controller.serve({}, {{controller.disk("SECRET"), "e"}, {controller.disk("LOCKED"), "el"}});
        Backups backups;

        Reports reports;
        const backup::BackupResult result =
            backups.take(robot_at(*server), 10, reports.callback());

        QCOMPARE(result.status, backup::INCOMPLETE_STATUS);
        QCOMPARE(result.error, QString());
        QCOMPARE(result.path, backups.folder(STAMP + backup::INCOMPLETE));
        // The folder stands before the file because the whole walk comes before the first
        // download. A folder is written with a "/" at its end and a file without one, followed by
        // the server's own reply in brackets.
        QCOMPARE(result.failed.size(), 2);
        QVERIFY2(result.failed[0].startsWith("/SECRET/ (550 ") && result.failed[0].endsWith(")"),
                 qPrintable(result.failed[0]));
        QVERIFY2(result.failed[1].startsWith("/LOCKED/x.cod (550 ") && result.failed[1].endsWith(")"),
                 qPrintable(result.failed[1]));
        // STARTUP.cod and OK/y.txt were copied. The next check reads the report just before DONE,
        // where the count is 3 because x.cod was tried as well.
        QCOMPARE(result.files, 2);
        QCOMPARE(reports.list.at(reports.list.size() - 2).files_done, 3);  // the refused file counts as handled
        // LOCKED was listed, so its local folder was made and stays empty. SECRET never got one.
        QCOMPARE(tree(*result.path), (QStringList{"LOCKED/", "OK/", "OK/y.txt", "STARTUP.cod"}));
    }

    void refused_top_folder()
    {
        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        const auto server = controller.serve({}, {{controller.disk(), "e"}});
        Backups backups;

        const backup::BackupResult result = backups.take(robot_at(*server));

        QCOMPARE(result.status, backup::INCOMPLETE_STATUS);
        QCOMPARE(result.error, QString());
        QCOMPARE(result.failed.size(), 1);
        // The top folder's path is "/", and the "/" that marks a folder is added to it, which
        // gives "//".
        QVERIFY2(result.failed[0].startsWith("// (550 "), qPrintable(result.failed[0]));
        // Nothing was copied and STARTUP.cod is not there, yet the run ends as incomplete and not
        // as failed, and its error stays empty: the refused folder in `failed` is the whole
        // explanation.
        QCOMPARE(result.files, 0);
        QCOMPARE(tree(backups.robot()), QStringList{STAMP + backup::INCOMPLETE + "/"});
    }

    void judgement_data()
    {
        // The rows show what a complete copy needs besides every transfer succeeding: a file, not
        // a folder, named exactly STARTUP.cod, in the top folder of the disk.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");

        QTest::newRow("STARTUP.cod on top") << QStringList{"STARTUP.cod", "a.txt"} << backup::OK << "";
        QTest::newRow("only in a sub-folder") << QStringList{"SYS/STARTUP.cod", "a.txt"} << backup::INCOMPLETE_STATUS
                                              << QString::fromUtf8("STARTUP.cod não veio");
        QTest::newRow("other letter case") << QStringList{"startup.COD"} << backup::INCOMPLETE_STATUS
                                           << QString::fromUtf8("STARTUP.cod não veio");
        // Creating "STARTUP.cod/x" makes STARTUP.cod a folder, so the name is present on top but
        // no file of that name is.
        QTest::newRow("a folder of that name") << QStringList{"STARTUP.cod/x"} << backup::INCOMPLETE_STATUS
                                               << QString::fromUtf8("STARTUP.cod não veio");
    }

    void judgement()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, status);
        QFETCH(QString, error);

        const FakeClock clock;
        Controller controller;
        for (const QString& file : files)
            controller.file(file, file.toUtf8());
        const auto server = controller.serve();
        Backups backups;

        const backup::BackupResult result = backups.take(robot_at(*server));

        QCOMPARE(result.status, status);
        QCOMPARE(result.error, error);
        // All the files arrive in each row, so an incomplete status here comes from judging what
        // was copied and not from a transfer that failed.
        QCOMPARE(result.files, files.size());
        QCOMPARE(result.path, backups.folder(status == backup::OK ? STAMP : STAMP + backup::INCOMPLETE));
        QVERIFY(QFileInfo(*result.path).isDir());
    }

    void an_empty_disk()
    {
        const FakeClock clock;
        Controller controller;
        // An empty relative path makes the disk folder itself and puts nothing in it.
        controller.folder({});
        const auto server = controller.serve();
        Backups backups;
        QVERIFY(QDir().mkpath(backups.folder("20240101_000000.parcial")));

        Reports reports;
        const backup::BackupResult result =
            backups.take(robot_at(*server), 3, reports.callback());

        QCOMPARE(reports.phases(), (QStringList{backup::CONNECTING, backup::LISTING, backup::DOWNLOADING, backup::DONE}));
        // With no files and no bytes the totals are zero. The fraction must still be a plain 0.0
        // during the copying phase, and reach 1.0 with DONE.
        QCOMPARE(reports.list.at(2).fraction(), 0.0);
        QCOMPARE(reports.list.at(3).fraction(), 1.0);
        QCOMPARE(result.status, backup::INCOMPLETE_STATUS);
        QCOMPARE(result.error, QString::fromUtf8("Nenhum arquivo no UD:"));
        // The leftover work folder goes even though this run ended as incomplete. Runs that are
        // cancelled or lose their connection remove nothing, as the tests of those cases check.
        QCOMPARE(result.removed, 1);
        QCOMPARE(tree(backups.robot()), QStringList{STAMP + backup::INCOMPLETE + "/"});
    }

    void a_busy_controller_data()
    {
        QTest::addColumn<int>("busy");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");

        // A run tries to open its connection four times in all. Three busy answers leave the
        // fourth attempt to succeed, and four use them all up.
        QTest::newRow("free at the last attempt") << 3 << backup::OK << "";
        QTest::newRow("busy at every attempt")
            << 4 << backup::FAILED
            << QString::fromUtf8("Controlador ocupado (sessões FTP esgotadas): "
                                 "421 Too many connections. Service temporarily unavailable.");
    }

    void a_busy_controller()
    {
        QFETCH(int, busy);
        QFETCH(QString, status);
        QFETCH(QString, error);

        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        LocalFtpServer::Behaviour behaviour;
        behaviour.busy_connections = busy;
        const auto server = controller.serve(behaviour);
        Backups backups;

        Reports reports;
        const backup::BackupResult result =
            backups.take(robot_at(*server), 10, reports.callback());

        QCOMPARE(result.status, status);
        QCOMPARE(result.error, error);
        if (status == backup::FAILED) {
            QVERIFY(!result.path);
            // The connection is opened before any local folder is made, so a controller that stays
            // busy does not even cause the backup root to appear.
            QVERIFY(!QFileInfo::exists(backups.root()));
            QCOMPARE(reports.phases(), (QStringList{backup::CONNECTING, backup::DONE}));
        }
    }

    void a_refused_login()
    {
        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        const auto server = controller.serve();
        Backups backups;

        Reports reports;
        backup::SessionTimes patient = FAST;
        patient.busy_wait = 3600;  // a refusal is never waited out
        // run_backup is called directly here because Backups::take always passes the right
        // password and the short waits, and this test needs to change both.
        const backup::BackupResult result =
            backup::run_backup(robot_at(*server), "errada", backups.root(), 10, nullptr, reports.callback(), patient);

        QCOMPARE(result.status, backup::FAILED);
        QVERIFY2(result.error.startsWith("Login recusado: 530 "), qPrintable(result.error));
        QCOMPARE(result.files, 0);
        QVERIFY(!result.path);
        QVERIFY(!QFileInfo::exists(backups.root()));
        QCOMPARE(reports.phases(), (QStringList{backup::CONNECTING, backup::DONE}));
    }

    void a_dropped_connection_data()
    {
        QTest::addColumn<QString>("dropped");  // the file whose transfers drop
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("files");

        // A session may reconnect three times. One or three drops are therefore repaired, and a
        // fourth ends the run. What it ends as depends on whether a file was already copied:
        // STARTUP.cod goes first, so losing b.cod leaves one good file and losing STARTUP.cod
        // leaves none.
        QTest::newRow("repaired") << "b.cod" << 1 << backup::OK << 2;
        QTest::newRow("repaired three times") << "b.cod" << 3 << backup::OK << 2;
        QTest::newRow("lost for good after a file") << "b.cod" << 4 << backup::INCOMPLETE_STATUS << 1;
        QTest::newRow("lost for good before any file") << "STARTUP.cod" << 4 << backup::FAILED << 0;
    }

    void a_dropped_connection()
    {
        QFETCH(QString, dropped);
        QFETCH(int, times);
        QFETCH(QString, status);
        QFETCH(int, files);

        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", pattern(50000, 's'));
        controller.file("PROG/b.cod", pattern(200000, 'b'));
        LocalFtpServer::Behaviour behaviour;
        // The entry reads as file name, bytes sent before the connection is cut, and number of
        // transfers cut in this way. Both files are larger than 40000 bytes, so the cut falls in
        // the middle of either one.
        behaviour.drops = {{dropped, 40000, times}};
        const auto server = controller.serve(behaviour);
        Backups backups;
        QVERIFY(QDir().mkpath(backups.folder("20240101_000000.parcial")));

        Reports reports;
        const backup::BackupResult result =
            backups.take(robot_at(*server), 10, reports.callback());

        QCOMPARE(result.status, status);
        QCOMPARE(result.files, files);
        QCOMPARE(reports.list.last().phase, backup::DONE);
        if (status == backup::OK) {
            QCOMPARE(result.bytes, qint64(250000));  // only the attempt that succeeded
            QCOMPARE(read_file(*result.path + "/PROG/b.cod"), read_file(controller.disk("PROG/b.cod")));
            // The report before DONE holds the final byte count. With three drops it is 250000 + 3
            // * 40000 = 370000 against a total of 250000, and the fraction must still stop at 1.0.
            const backup::Progress& copied = reports.list.at(reports.list.size() - 2);
            // Every block counts, those of the broken attempts too.
            QCOMPARE(copied.bytes_done, copied.bytes_total + times * 40000);
            QCOMPARE(copied.fraction(), 1.0);
            QCOMPARE(result.removed, 1);
            return;
        }
        // Two texts are accepted, because the last failure may be seen either as a connection that
        // fell or as one that could not be made again.
        QVERIFY2(result.error == QString::fromUtf8("A conexão caiu") || result.error.startsWith(QString::fromUtf8("Sem conexão: ")),
                 qPrintable(result.error));
        // A run cut short by its connection does not clear old folders away, so the leftover from
        // 20240101 is still there, also when the run ends with nothing to keep.
        QCOMPARE(result.removed, 0);
        if (status == backup::INCOMPLETE_STATUS) {
            QCOMPARE(result.path, backups.folder(STAMP + backup::INCOMPLETE));
            QCOMPARE(tree(*result.path), (QStringList{"PROG/", "STARTUP.cod"}));  // no partial file
        } else {
            QVERIFY(!result.path);
            // The run's own work folder has been taken away, while the leftover that was there
            // before it stays.
            QCOMPARE(tree(backups.robot()), QStringList{"20240101_000000.parcial/"});
        }
    }

    void cancelled_data()
    {
        QTest::addColumn<QString>("phase");  // cancelled at the first report of this phase...
        QTest::addColumn<int>("files_done");  // ...with this many files handled
        QTest::addColumn<int>("files");

        QTest::newRow("while listing") << backup::LISTING << 0 << 0;
        QTest::newRow("while copying") << backup::DOWNLOADING << 1 << 1;
    }

    void cancelled()
    {
        QFETCH(QString, phase);
        QFETCH(int, files_done);
        QFETCH(int, files);

        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        controller.file("a.txt", "a");
        controller.file("PROG/b.txt", "b");
        const auto server = controller.serve();
        Backups backups;
        QVERIFY(QDir().mkpath(backups.folder("20240101_000000.parcial")));

        backup::CancelEvent cancel;
        Reports reports;
        const backup::ProgressCallback record = reports.callback();
        const backup::BackupResult result = backups.take(
            robot_at(*server), 10,
            [&](const backup::Progress& p) {
                // The report is recorded before the cancel is set, so the one that triggers the
                // cancel is part of the list and of the count checked at the end.
                record(p);
                if (p.phase == phase && p.files_done == files_done)
                    cancel.set();
            },
            &cancel);

        QCOMPARE(result.status, backup::CANCELLED);
        QCOMPARE(result.error, "Cancelado");
        QVERIFY(!result.path);
        // The count tells what was copied before the cancel, even though the work folder that held
        // it is then removed and no path is given.
        QCOMPARE(result.files, files);
        QCOMPARE(result.removed, 0);
        QCOMPARE(tree(backups.robot()), QStringList{"20240101_000000.parcial/"});
        QCOMPARE(reports.list.last().phase, backup::DONE);
        QCOMPARE(reports.list.last().fraction(), 1.0);
        // For the listing row the phase is first seen at index 1, so 1 + 0 + 2 = 3 reports:
        // CONNECTING, LISTING, DONE. For the copying row two folders are listed first, the phase
        // begins at index 3, and 3 + 1 + 2 = 6.
        QCOMPARE(reports.list.count(), reports.phases().indexOf(phase) + files_done + 2);  // nothing after the cancel but DONE
    }

    // As written, a transfer that breaks after the user cancelled was
    // reported as a connection failure and kept an incomplete backup.
    void a_connection_failure_after_a_cancel_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("sessions");

        QTest::newRow("cancelled") << true << backup::CANCELLED << 1;
        // Four sessions are the first one and the three reconnections. Each new RETR of b.bin
        // meets the same broken answer, so the budget runs out.
        QTest::newRow("not cancelled") << false << backup::INCOMPLETE_STATUS << 4;
    }

    void a_connection_failure_after_a_cancel()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, status);
        QFETCH(int, sessions);

        const FakeClock clock;
        backup::CancelEvent flag;
        ScriptedFtpPeer peer;
        peer.on("LIST /", Reply::transfer("01-15-24 10:30AM 3 STARTUP.cod\r\n01-15-24 10:30AM 4 b.bin\r\n"));
        peer.on("RETR /STARTUP.cod", Reply::transfer("cod"));
        // The peer announces the transfer and then closes the connection, which the client sees as
        // a drop in the middle of a file. The `before` hook sets the cancel ahead of that reply,
        // so the flag is already up when the failure is noticed.
        Reply breaks = Reply::closing("150 Here it comes\r\n");
        if (cancel)
            breaks.before = [&flag] { flag.set(); };
        peer.on("RETR /b.bin", breaks);
        Backups backups;

        const backup::BackupResult result =
            backups.take(robot_at(peer.host(), peer.port()), 10, {}, &flag);

        QCOMPARE(result.status, status);
        // STARTUP.cod came down before the break in both rows, which is why the run that was not
        // cancelled has something to keep.
        QCOMPARE(result.files, 1);
        QCOMPARE(peer.sessions(), sessions);  // a cancelled run does not reconnect
        if (cancel) {
            QCOMPARE(result.error, "Cancelado");
            QVERIFY(!result.path);
            QCOMPARE(tree(backups.robot()), QStringList{});
        } else {
            QCOMPARE(result.path, backups.folder(STAMP + backup::INCOMPLETE));
        }
    }

    // Two remote names that one local name would stand for are both kept,
    // and the copy that holds them both is complete; a device name would
    // have swallowed its data.
    void local_names_keep_every_file()
    {
        const FakeClock clock;
        Controller controller;
        // The names try each local rule. Characters such as ":", "|" and "?" become "_", so
        // "A:B.txt" and "A|B.txt" both ask for "A_B.txt". Device names get a "_" after the part
        // before the dot: "NUL.x" becomes "NUL_.x" and "CON" becomes "CON_". The two D folders
        // show that the rule for equal names covers folders too.
        controller.file("STARTUP.cod", "cod");
        controller.file("A:B.txt", "first");
        controller.file("A|B.txt", "second");
        controller.file("NUL.x", "not lost");
        controller.file("CON", "console");
        controller.file("SYS/a?b", "q");
        controller.folder("D:1");
        controller.folder("D|1");
        const auto server = controller.serve();
        Backups backups;

        const backup::BackupResult result = backups.take(robot_at(*server));

        QCOMPARE(result.status, backup::OK);
        QCOMPARE(result.error, QString());
        QCOMPARE(result.files, 6);
        QCOMPARE(result.failed, QStringList{});
        // Just the second item of each clashing pair is noted. A name that changed without a
        // clash, such as "NUL_.x" or "SYS/a_b", is not. The number goes before the file's
        // extension, and at the end of a folder name.
        QCOMPARE(result.renamed,
                 (QStringList{QString::fromUtf8("/A|B.txt (outro item tem o mesmo nome local: copiado como 'A_B (2).txt')"),
                              QString::fromUtf8("/D|1/ (outro item tem o mesmo nome local: copiado como 'D_1 (2)')")}));
        const QString copy = *result.path;
        QCOMPARE(tree(copy), (QStringList{"A_B (2).txt", "A_B.txt", "CON_", "D_1 (2)/", "D_1/", "NUL_.x", "STARTUP.cod",
                                          "SYS/", "SYS/a_b"}));
        QCOMPARE(read_file(copy + "/A_B.txt"), "first");
        QCOMPARE(read_file(copy + "/A_B (2).txt"), "second");
        QCOMPARE(read_file(copy + "/NUL_.x"), "not lost");
        QCOMPARE(read_file(copy + "/CON_"), "console");
    }

    // Windows opens a device for these names too, whatever follows the dot;
    // the listing's Latin-1 byte B9 is the superscript one.
    void console_and_superscript_port_names_are_kept()
    {
        const FakeClock clock;
        ScriptedFtpPeer peer;
        // Each byte written as a hexadecimal escape is followed by a character that is not a
        // hexadecimal digit. When editing these names keep it so, since C++ would otherwise take
        // the next digit into the escape.
        peer.on("LIST /", Reply::transfer("01-15-24 10:30AM 3 STARTUP.cod\r\n"
                                          "01-15-24 10:30AM 4 COM\xB9.txt\r\n"
                                          "01-15-24 10:30AM 4 LPT\xB2.log\r\n"
                                          "01-15-24 10:30AM 4 lpt\xB3\r\n"
                                          "01-15-24 10:30AM 4 CONIN$\r\n"
                                          "01-15-24 10:30AM 4 conout$.log\r\n"));
        // One scripted reply serves all six files, whatever follows the slash. It sends 4 bytes
        // where the listing gives 3 for STARTUP.cod, and the copy still counts as complete.
        peer.on("RETR /", Reply::transfer("data"));
        Backups backups;

        const backup::BackupResult result = backups.take(robot_at(peer.host(), peer.port()));

        QCOMPARE(result.status, backup::OK);
        QCOMPARE(result.files, 6);
        // The "_" goes before the first dot, or at the end when there is none, and the letter case
        // of the name is kept: "conout$.log" becomes "conout$_.log".
        QCOMPARE(tree(*result.path), (QStringList{QString::fromUtf8("COM¹_.txt"), "CONIN$_", QString::fromUtf8("LPT²_.log"),
                                                  "STARTUP.cod", "conout$_.log", QString::fromUtf8("lpt³_")}));
    }

    void names_that_leave_their_folder()
    {
        const FakeClock clock;
        ScriptedFtpPeer peer;
        // A name holding "/" or a backslash could place a file outside its folder, or in one that
        // was never listed. The doubled backslashes are single ones on the wire. The last line is
        // the folder's own "." entry, as some servers send it.
        peer.on("LIST /", Reply::transfer("01-15-24 10:30AM 3 STARTUP.cod\r\n"
                                          "01-15-24 10:30AM 4 a/b\r\n"
                                          "01-15-24 10:30AM 5 ..\\up\r\n"
                                          "drwxr-xr-x 2 u g 0 Jan 15 10:30 x\\y\r\n"
                                          "drwxr-xr-x 2 u g 0 Jan 15 10:30 .\r\n"));
        peer.on("RETR /STARTUP.cod", Reply::transfer("cod"));
        Backups backups;

        const backup::BackupResult result = backups.take(robot_at(peer.host(), peer.port()));

        const QString refused = QString::fromUtf8(" (nome impróprio para uma pasta local: não copiado)");
        // The three improper names are reported, the folder among them without a "/" at its end.
        // The "." entry is passed over and appears nowhere.
        QCOMPARE(result.failed, (QStringList{"/a/b" + refused, "/..\\up" + refused, "/x\\y" + refused}));
        QCOMPARE(result.status, backup::INCOMPLETE_STATUS);
        QCOMPARE(tree(backups.root()), (QStringList{QString::fromUtf8("Robô 1/"),
                                                   QString::fromUtf8("Robô 1/") + STAMP + backup::INCOMPLETE + "/",
                                                   QString::fromUtf8("Robô 1/") + STAMP + backup::INCOMPLETE + "/STARTUP.cod"}));
        // Refused names are not just kept off the disk: the controller is never asked for them.
        QCOMPARE(peer.commands().filter("RETR"), QStringList{"RETR /STARTUP.cod"});
    }

    void the_walk_stops_at_its_depth()
    {
        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        // The remote path is two folders deeper than the limit. With a limit of 32 there are 34
        // folders named "d", with the file "f" in the last one.
        const QString deep = QStringList(repeated("d", backup::MAX_DEPTH + 2)).join(u'/');
        controller.file(deep + "/f", "f");
        const auto server = controller.serve();
        Backups backups;

        const backup::BackupResult result = backups.take(robot_at(*server));

        // This is the folder one level past the limit, the 33rd. It is the one reported; what lies
        // below it is neither listed nor named.
        const QString cut = u'/' + QStringList(repeated("d", backup::MAX_DEPTH + 1)).join(u'/');
        QCOMPARE(result.failed, QStringList{cut + QString::fromUtf8("/ (mais de 32 níveis de pastas: não copiada)")});
        QCOMPARE(result.files, 1);
        const QString copy = *result.path;
        // The last permitted level, the 32nd, is made locally although it ends up empty, and the
        // 33rd is not made.
        QVERIFY(QFileInfo(copy + u'/' + QStringList(repeated("d", backup::MAX_DEPTH)).join(u'/')).isDir());
        QVERIFY(!QFileInfo::exists(copy + cut));
    }

    // A folder that lists more than a run takes from a whole disk is noted
    // and passed over on the same connection; the rest is copied.
    void a_folder_past_what_a_run_takes()
    {
        const FakeClock clock;
        ScriptedFtpPeer peer;
        QByteArray big;
        // The loop includes MAX_ITEMS itself, so the listing has exactly one line more than is
        // accepted.
        for (qsizetype i = 0; i <= backup::MAX_ITEMS; ++i)
            big += QStringLiteral("01-15-24 10:30AM 1 f%1\r\n").arg(i).toLatin1();
        // "LIST /" is also the beginning of the commands for "/BIG" and "/OK", so the replies for
        // the two sub-folders are given to the peer ahead of the one for the top folder.
        peer.on("LIST /BIG", Reply::transfer(big));
        peer.on("LIST /OK", Reply::transfer("01-15-24 10:30AM 1 x.txt\r\n"));
        peer.on("LIST /", Reply::transfer("01-15-24 10:30AM 3 STARTUP.cod\r\n"
                                          "01-15-24 10:30AM <DIR> BIG\r\n"
                                          "01-15-24 10:30AM <DIR> OK\r\n"));
        peer.on("RETR /", Reply::transfer("d"));
        Backups backups;

        const backup::BackupResult result = backups.take(robot_at(peer.host(), peer.port()));

        QCOMPARE(result.failed,
                 QStringList{QStringLiteral("/BIG/ (Listagem FTP com mais de %1 linhas: interrompida)").arg(backup::MAX_ITEMS)});
        QCOMPARE(result.status, backup::INCOMPLETE_STATUS);
        QCOMPARE(result.error, QString());
        // The files are STARTUP.cod and OK/x.txt. Nothing of BIG is taken, not even the lines read
        // before the limit was passed, and no local folder is made for it.
        QCOMPARE(result.files, 2);
        QCOMPARE(peer.sessions(), 1);
        QCOMPARE(tree(*result.path), (QStringList{"OK/", "OK/x.txt", "STARTUP.cod"}));
    }

    // A controller whose every folder lists a thousand more folders.
    void the_walk_stops_at_its_item_count()
    {
        const FakeClock clock;
        ScriptedFtpPeer peer;
        QByteArray folders;
        // The names are padded to three digits, d000 to d999, so the folder at which the walk
        // stops can be named exactly.
        for (int i = 0; i < 1000; ++i)
            folders += QStringLiteral("01-15-24 10:30AM <DIR> d%1\r\n").arg(i, 3, 10, QChar(u'0')).toLatin1();
        // The top listing, with STARTUP.cod in it, is given out once. Later LIST commands fall to
        // the general reply below, so each sub-folder holds another thousand folders and the walk
        // would not end by itself.
        peer.on("LIST /", Reply::transfer("01-15-24 10:30AM 3 STARTUP.cod\r\n" + folders), 1);
        peer.on("LIST ", Reply::transfer(folders));
        peer.on("RETR /STARTUP.cod", Reply::transfer("cod"));
        Backups backups;

        const backup::BackupResult result = backups.take(robot_at(peer.host(), peer.port()));

        // The top folder's 1,001 items and 98,999 of the next 99 folders'
        // reach the count one short of the 99th folder's last item.
        QCOMPARE(peer.commands().filter("LIST").size(), 100);
        // The walk takes the folders of one level before going deeper. After the top folder's
        // 1,001 items, d000 to d097 bring 98,000 more, which makes 99,001. Folder d098 then
        // reaches 100,000 at d998, so d999 is the first item refused. Reaching the limit ends the
        // walk but not the run: STARTUP.cod is still copied.
        QCOMPARE(result.failed, QStringList{QString::fromUtf8(
                                    "/d098/d999 (mais de 100000 itens no disco: este e os seguintes não foram copiados)")});
        QCOMPARE(result.status, backup::INCOMPLETE_STATUS);
        QCOMPARE(result.files, 1);
    }

    // A name the local disk cannot take (127 accented letters: 254 bytes on
    // the controller, 508 once read as Latin-1 and written in UTF-8) fails
    // that one file or folder; the run goes on over the same connection.
    void an_item_the_local_disk_refuses()
    {
        const FakeClock clock;
        Controller controller;
        // The name has to fit the file system under the server, which usually takes 255 bytes, and
        // pass that limit once copied. The folder name below works in the same way: 120 letters
        // are 240 bytes there and 480 here.
        const QString file_name = QString(127, QChar(0xe9));
        const QString folder_name = QString(120, QChar(0xe7));
        controller.file("STARTUP.cod", "cod");
        controller.file(file_name, "long");
        controller.file("SUB/" + folder_name + "/x.txt", "x");
        controller.file("SUB/z.txt", "z");
        controller.file("z.txt", "z");
        const auto server = controller.serve();
        Backups backups;

        const backup::BackupResult result = backups.take(robot_at(*server));

        // The names as the listing reads them, byte for byte.
        const QString listed_file = QString::fromLatin1(file_name.toUtf8());
        const QString listed_folder = QString::fromLatin1(folder_name.toUtf8());
        const QString work = backups.folder(STAMP + backup::PARTIAL);
        const QString too_long = QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
        // The folder is reported ahead of the file because local folders are made during the walk,
        // before any download. Both texts give the full local path in the work folder and the
        // system's own reason.
        QCOMPARE(result.failed,
                 (QStringList{QString::fromUtf8("/SUB/%1/ (Não foi possível criar a pasta '%2/SUB/%1': %3)")
                                  .arg(listed_folder, work, too_long),
                              QString::fromUtf8("/%1 (Não foi possível gravar '%2/%1': %3)").arg(listed_file, work, too_long)}));
        QCOMPARE(result.status, backup::INCOMPLETE_STATUS);
        QCOMPARE(result.error, QString());
        // The three files are STARTUP.cod, SUB/z.txt and z.txt. SUB itself could be made, so only
        // the long folder inside it is lost, together with its x.txt.
        QCOMPARE(result.files, 3);
        // Each login sends one USER command, so counting them counts the connections.
        QCOMPARE(server->commands().filter(QRegularExpression("^USER ")).size(), 1);  // never reconnected
        QCOMPARE(tree(*result.path), (QStringList{"STARTUP.cod", "SUB/", "SUB/z.txt", "z.txt"}));
    }

    // A local failure that every later file would meet ends the run with its
    // own text, without reconnecting: here the work folder is taken away.
    void a_local_failure_that_would_repeat()
    {
        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        controller.file("a.txt", "a");
        const auto server = controller.serve();
        Backups backups;
        const QString work = backups.folder(STAMP + backup::PARTIAL);

        const backup::BackupResult result = backups.take(robot_at(*server), 10, [&](const backup::Progress& p) {
            // The first DOWNLOADING report comes when the walk is over and no file has been
            // written, so the very first file meets the loss of the folder.
            if (p.phase == backup::DOWNLOADING && p.files_done == 0)
                QDir(work).removeRecursively();
        });

        QCOMPARE(result.status, backup::FAILED);
        QCOMPARE(result.error, QString::fromUtf8("Não foi possível gravar '%1/STARTUP.cod': %2")
                                   .arg(work, QStringLiteral("Arquivo ou pasta não encontrado")));
        QCOMPARE(result.files, 0);
        // The failure is given as the run's error and is not put on the list of single items,
        // since it does not belong to STARTUP.cod alone.
        QVERIFY(result.failed.isEmpty());
        QCOMPARE(server->commands().filter(QRegularExpression("^USER ")).size(), 1);
    }

    // With a shared backup root, another user may put a link where the run
    // writes: the run refuses it and writes nothing there. The root itself
    // is the user's choice and may be a link.
    void links_where_the_run_writes_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("status");

        // The broken link is a case of its own because a test for existence that follows links
        // would say that nothing is there.
        QTest::newRow("robot folder") << "robot" << backup::FAILED;
        QTest::newRow("robot folder, a broken link") << "broken" << backup::FAILED;
        QTest::newRow("folder inside the copy") << "inside" << backup::FAILED;
        QTest::newRow("backup root") << "root" << backup::OK;
    }

    void links_where_the_run_writes()
    {
        QFETCH(QString, where);
        QFETCH(QString, status);

        const SharedRootRun run;
        const Backups& backups = run.backups;
        const QTemporaryDir& outside = run.outside;
        const QString& work = run.work;
        QString link;
        if (where == "root") {
            QVERIFY(QFile::link(outside.path(), backups.root()));
        } else if (where == "robot" || where == "broken") {
            QVERIFY(QDir().mkpath(backups.root()));
            link = backups.robot();
            // The target "gone" is never created, so in that row the link points nowhere.
            // Following it to make a folder would write in `outside`.
            QVERIFY(QFile::link(where == "robot" ? outside.path() : outside.path() + "/gone", link));
        } else {
            link = work + "/PROG";
        }

        // The link inside the copy cannot be placed beforehand, because the run makes its work
        // folder itself and refuses one that exists. It is placed from the progress callback
        // instead, between two steps of the walk.
        const backup::BackupResult result = run.take([&](const backup::Progress& p) {
            // Once the top folder is listed, before its sub-folder is.
            if (where == "inside" && p.phase == backup::LISTING && !QFileInfo(link).isSymLink())
                QVERIFY(QFile::link(outside.path(), link));
        });

        QCOMPARE(result.status, status);
        if (status == backup::OK) {
            QCOMPARE(tree(outside.path()), (QStringList{QString::fromUtf8("Robô 1/"), QString::fromUtf8("Robô 1/") + STAMP + "/",
                                                       QString::fromUtf8("Robô 1/") + STAMP + "/PROG/",
                                                       QString::fromUtf8("Robô 1/") + STAMP + "/PROG/a.pdl",
                                                       QString::fromUtf8("Robô 1/") + STAMP + "/STARTUP.cod",
                                                       QString::fromUtf8("Robô 1/") + STAMP + "/z.txt"}));
            return;
        }
        QCOMPARE(result.error, link_refused_text(link));
        QCOMPARE(result.files, 0);
        QVERIFY(!result.path);
        QCOMPARE(tree(outside.path()), QStringList{});
        // The refusal comes before any file is requested: the robot folder is checked at the start
        // and PROG when the walk makes it.
        QCOMPARE(run.server->commands().filter("RETR"), QStringList{});
    }

    // With a shared backup root, another user may make the robot folder
    // before the first backup, or a folder of the copy while the run lists:
    // the run refuses a folder that is not this user's and writes nothing there.
    void folders_of_another_user_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("robot folder made beforehand") << "robot";
        QTest::newRow("folder of the copy made while listing") << "inside";
    }

    void folders_of_another_user()
    {
        QFETCH(QString, where);
        if (geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        const SharedRootRun run;
        const QString theirs = where == "robot" ? run.backups.robot() : run.work + "/PROG";
        // The folder is opened to everyone before it is given away, so a refusal must come from
        // who owns it and not from being unable to write there. The change of owner is what needs
        // root.
        const auto make_theirs = [&theirs] {
            QVERIFY(QDir().mkpath(theirs));
            QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), 0777), 0);
            QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        };
        if (where == "robot")
            make_theirs();

        const backup::BackupResult result = run.take([&](const backup::Progress& p) {
            if (where == "inside" && p.phase == backup::LISTING && !QFileInfo::exists(theirs))
                make_theirs();
        });

        QCOMPARE(result.status, backup::FAILED);
        QCOMPARE(result.error, QString::fromUtf8("A pasta '%1' pertence a outro usuário: o backup não grava nela").arg(theirs));
        QCOMPARE(result.files, 0);
        QVERIFY(!result.path);
        QCOMPARE(run.server->commands().filter("RETR"), QStringList{});
        // A folder planted before the run stays where it was, still empty. One planted inside the
        // copy goes away with the work folder when the failed run is cleaned up.
        if (where == "robot")
            QCOMPARE(tree(theirs), QStringList{});
        else
            QVERIFY(!QFileInfo::exists(run.work));
    }

    // Whatever the umask, nobody but their owner may write in the folders
    // made for backups, nor change the files copied: not the root (made by
    // the run, or beforehand as the main window makes it), the robot folder,
    // the copy or a folder in it.
    void what_a_run_makes_only_its_owner_may_write_data()
    {
        QTest::addColumn<bool>("root_made_beforehand");
        QTest::newRow("root made by the run") << false;
        QTest::newRow("root made beforehand") << true;
    }

    void what_a_run_makes_only_its_owner_may_write()
    {
        QFETCH(bool, root_made_beforehand);
        const SharedRootRun run;
        // A mask of 0 takes no permission bits away, so folders and files come out closed to
        // others only if the run asks for that itself. Under a usual mask the test would pass for
        // the wrong reason.
        const ScopedUmask open_umask(0);
        // Neither this folder nor "Backups" below it exists yet, so making the root has to create
        // two levels, and both are looked at in the end.
        const QString top = QFileInfo(run.backups.root()).path() + "/partilhada";
        const QString root = top + "/Backups";
        // This is the other way the root comes into being. Both rows must end with the same tree
        // and the same permissions.
        if (root_made_beforehand)
            QVERIFY(backup::make_root(root));

        const backup::BackupResult result =
            backup::run_backup(robot_at(*run.server), PASSWORD, root, 10, nullptr, {}, FAST);

        QCOMPARE(result.status, backup::OK);
        QCOMPARE(tree(top), (QStringList{"Backups/", QString::fromUtf8("Backups/Robô 1/"),
                                         QString::fromUtf8("Backups/Robô 1/") + STAMP + "/",
                                         QString::fromUtf8("Backups/Robô 1/") + STAMP + "/PROG/",
                                         QString::fromUtf8("Backups/Robô 1/") + STAMP + "/PROG/a.pdl",
                                         QString::fromUtf8("Backups/Robô 1/") + STAMP + "/STARTUP.cod",
                                         QString::fromUtf8("Backups/Robô 1/") + STAMP + "/z.txt"}));
        QCOMPARE(writable_by_others(top), QStringList{});
    }

    // Another user, acting in a process of their own while the run copies,
    // moves the work folder away and puts a folder of theirs with their own
    // STARTUP.cod at its name. In a robot folder the run made they may not;
    // in one left open to others beforehand they may, and the run then
    // names no folder as its backup, neither renames nor deletes theirs, and
    // leaves its own copy where they moved it.
    void a_work_folder_swapped_by_another_user_data()
    {
        QTest::addColumn<bool>("robot_folder_open");  // made beforehand, others may write in it
        QTest::newRow("robot folder made by the run") << false;
        QTest::newRow("robot folder left open to others") << true;
    }

    void a_work_folder_swapped_by_another_user()
    {
        QFETCH(bool, robot_folder_open);
        if (geteuid() != 0)
            QSKIP("only root can act as another user");
        const SharedRootRun run;
        const ScopedUmask open_umask(0);
        const Backups& backups = run.backups;
        // The other user may reach the root.
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(backups.root()).path()).constData(), 0755), 0);
        // The folder still belongs to this user, so the check on its owner lets the run start. Its
        // open mode is what allows others to rename entries in it.
        if (robot_folder_open) {
            QVERIFY(QDir().mkpath(backups.robot()));
            QCOMPARE(::chmod(QFile::encodeName(backups.robot()).constData(), 0777), 0);
        }
        const QString moved = backups.folder("movida");
        // The value -1 means that the other user has not acted yet. It also keeps the callback
        // from acting twice.
        int swap = -1;

        const backup::BackupResult result = run.take([&](const backup::Progress& p) {
            if (swap != -1 || p.phase != backup::DOWNLOADING || p.files_done != 1)
                return;
            // The commands are joined with "&&", so when the move is refused nothing is created
            // and the shell returns an error. A result of 0 means that the move, the new folder
            // and the planted file all succeeded.
            swap = run_as_another_user(QStringLiteral("mv '%1' '%2' && mkdir '%1' && echo theirs > '%1/STARTUP.cod'")
                                           .arg(run.work, moved));
        });

        if (!robot_folder_open) {
            // A result above 0 shows that the attempt was made and refused. A value of -1 would
            // mean that it never ran, and the checks below would prove nothing.
            QVERIFY(swap > 0);
            QCOMPARE(result.status, backup::OK);
            QCOMPARE(result.path, std::optional(backups.folder(STAMP)));
            QCOMPARE(owner_of(*result.path), geteuid());
            QCOMPARE(read_file(*result.path + "/STARTUP.cod"), QByteArray("cod"));
            QCOMPARE(tree(backups.robot()), (QStringList{STAMP + "/", STAMP + "/PROG/", STAMP + "/PROG/a.pdl",
                                                         STAMP + "/STARTUP.cod", STAMP + "/z.txt"}));
            return;
        }
        QCOMPARE(swap, 0);
        QCOMPARE(result.status, backup::FAILED);
        QCOMPARE(result.error,
                 QString::fromUtf8("A pasta '%1' foi trocada por outra durante o backup: o backup não grava nela").arg(run.work));
        QVERIFY(!result.path);
        QCOMPARE(result.removed, 0);
        QCOMPARE(owner_of(run.work), ANOTHER_USER);
        QCOMPARE(tree(run.work), QStringList{"STARTUP.cod"});
        QCOMPARE(read_file(run.work + "/STARTUP.cod"), QByteArray("theirs\n"));
        QCOMPARE(owner_of(moved), geteuid());
        // Just STARTUP.cod had been copied at the time of the swap, yet z.txt and PROG/a.pdl are
        // here too. The run keeps hold of the folder it opened and goes on writing in it wherever
        // it is moved, and does not look its name up again for each file.
        QCOMPARE(tree(moved), (QStringList{"PROG/", "PROG/a.pdl", "STARTUP.cod", "z.txt"}));
    }

    // A backup root on a share that refuses to rename without replacing
    // (NFS, SMB) keeps its backups all the same.
    void a_root_that_refuses_the_rename_flag_data()
    {
        QTest::addColumn<int>("code");
        // The two error codes stand for two ways of refusing: the call exists but does not accept
        // the flag, or the system does not offer the call at all.
        QTest::newRow("flag refused") << EINVAL;
        QTest::newRow("call missing") << ENOSYS;
    }

    void a_root_that_refuses_the_rename_flag()
    {
        QFETCH(int, code);
        const SharedRootRun run;
        const RenameFlagRefused refused(code);

        const backup::BackupResult result = run.take();

        QCOMPARE(result.status, backup::OK);
        QCOMPARE(result.path, std::optional(run.backups.folder(STAMP)));
        QCOMPARE(tree(run.backups.robot()),
                 (QStringList{STAMP + "/", STAMP + "/PROG/", STAMP + "/PROG/a.pdl", STAMP + "/STARTUP.cod", STAMP + "/z.txt"}));
        // Exactly one refusal shows that the run did try the rename that will not replace, and
        // then reached its final name in another way. A count of 0 would mean that this path was
        // never taken.
        QCOMPARE(RenameFlagRefused::refused(), 1);
    }

    // With a shared backup root, another user may swap a folder the run
    // writes in for a link (or another folder) while the run is under way,
    // between the listing and the downloads or between two files: nothing is
    // written where it points, and the run says why.
    void a_folder_swapped_while_the_run_writes_data()
    {
        QTest::addColumn<QString>("swapped");
        QTest::addColumn<int>("after_files");  // files copied when the swap comes
        QTest::newRow("robot folder for a link, before the downloads") << "robot" << 0;
        QTest::newRow("robot folder for a link, after a file") << "robot" << 1;
        QTest::newRow("robot folder for another folder") << "robot, for a folder" << 0;
        QTest::newRow("folder of the copy for a link, before the downloads") << "inside" << 0;
    }

    void a_folder_swapped_while_the_run_writes()
    {
        QFETCH(QString, swapped);
        QFETCH(int, after_files);

        const SharedRootRun run;
        const Backups& backups = run.backups;
        const QTemporaryDir& outside = run.outside;
        const QString& work = run.work;
        // The robot folder is moved to a place beside it in the same root, so the rename stays on
        // one file system and the moved copy does not show up in the tree of the robot folder.
        const QString moved = backups.root() + "/movida";
        // What the other user wants overwritten, under the names the run writes.
        const QString victim = swapped == "inside" ? outside.path() + "/a.pdl"
                                                   : outside.path() + "/" + STAMP + backup::PARTIAL + "/STARTUP.cod";
        write_file(victim, "VICTIM-ORIGINAL");
        const QStringList outside_before = tree(outside.path());
        bool done = false;

        const backup::BackupResult result = run.take([&](const backup::Progress& p) {
            // The swap happens once, at the first copying report with the wanted number of files:
            // 0 is before any download, 1 is after STARTUP.cod.
            if (done || p.phase != backup::DOWNLOADING || p.files_done != after_files)
                return;
            done = true;
            if (swapped == "inside") {
                // rmdir removes only an empty folder. PROG has been made by the walk and holds
                // nothing yet, which is why this row acts before the downloads.
                QVERIFY(QDir().rmdir(work + "/PROG"));
                QVERIFY(QFile::link(outside.path(), work + "/PROG"));
                return;
            }
            QVERIFY(QDir().rename(backups.robot(), moved));
            if (swapped == "robot")
                QVERIFY(QFile::link(outside.path(), backups.robot()));
            else
                QVERIFY(QDir().mkpath(backups.folder(STAMP + backup::PARTIAL)));
        });

        // Without this check a swap that never took place would let the comparisons of `outside`
        // pass.
        QVERIFY(done);
        QCOMPARE(tree(outside.path()), outside_before);
        QCOMPARE(read_file(victim), QByteArray("VICTIM-ORIGINAL"));
        if (swapped == "inside") {
            // What came before the link is kept, as from any run cut short.
            QCOMPARE(result.error, link_refused_text(work + "/PROG"));
            // The files of the top folder are copied ahead of those in PROG, so two were already
            // kept when the link was met. That makes the run incomplete, where the swapped robot
            // folder below makes it failed.
            QCOMPARE(result.status, backup::INCOMPLETE_STATUS);
            QCOMPARE(result.path, std::optional(backups.folder(STAMP + backup::INCOMPLETE)));
            // The link itself stays, not followed.
            QCOMPARE(tree(*result.path), (QStringList{"PROG/", "STARTUP.cod", "z.txt"}));
            QVERIFY(QFileInfo(*result.path + "/PROG").isSymLink());
            return;
        }
        QCOMPARE(result.error,
                 swapped == "robot"
                     ? link_refused_text(backups.robot())
                     : QString::fromUtf8("A pasta '%1' foi trocada por outra durante o backup: o backup não grava nela")
                           .arg(backups.robot()));
        QCOMPARE(result.status, backup::FAILED);
        QVERIFY(!result.path);
        // Written only where the run held it, and then taken away.
        QCOMPARE(tree(moved), QStringList{});
        // The work folder here is the one the callback made in the replacement robot folder. The
        // run does not take it for its own merely because it has the same name.
        if (swapped != "robot")
            QCOMPARE(tree(backups.robot()), QStringList{STAMP + backup::PARTIAL + "/"});
    }

    // The work folder of this second may belong to another run: a failed
    // run must leave it alone.
    void a_work_folder_that_is_not_ours_data()
    {
        QTest::addColumn<bool>("on_disk");   // the folder exists
        QTest::addColumn<bool>("claimed");   // another run of this program holds it

        QTest::newRow("on disk") << true << false;
        QTest::newRow("held by another run") << false << true;
    }

    void a_work_folder_that_is_not_ours()
    {
        QFETCH(bool, on_disk);
        QFETCH(bool, claimed);

        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        const auto server = controller.serve();
        Backups backups;
        const QString work = backups.folder(STAMP + backup::PARTIAL);
        if (on_disk)
            write_file(work + "/theirs.txt", "theirs");
        // The claim stays in this variable until the test ends, so it is held during the whole
        // run. In that row nothing exists on the disk, and the claim alone must stop the run.
        std::optional<backup::local::WorkFolderClaim> claim;
        if (claimed)
            claim.emplace(work);

        const backup::BackupResult result = backups.take(robot_at(*server));

        QCOMPARE(result.status, backup::FAILED);
        // Both rows give the same text, whether the folder is on the disk or just claimed inside
        // this program.
        QCOMPARE(result.error, QString::fromUtf8("A pasta '%1' já existe").arg(work));
        QVERIFY(!result.path);
        // The other run's file must still be there when it was put there, and no such entry may
        // exist in the row that has only a claim.
        QCOMPARE(tree(backups.root()).contains(QString::fromUtf8("Robô 1/") + STAMP + backup::PARTIAL + "/theirs.txt"),
                 on_disk);
    }

    // A controller that never gives a complete copy, backed up every hour.
    void incomplete_copies_do_not_pile_up()
    {
        FakeClock clock;
        Controller controller;
        // The disk has no STARTUP.cod, so each run copies its one file and is still judged
        // incomplete.
        controller.file("PROG/a.pdl", "a");
        const auto server = controller.serve();
        Backups backups;

        QList<int> removed;
        // The clock moves one hour between runs, so each gets a folder name of its own: 14:00,
        // 15:00 and 16:00. Without the step the names would be equal.
        for (int run = 0; run < 3; ++run) {
            if (run > 0)
                clock.advance(3600);
            const backup::BackupResult result = backups.take(robot_at(*server), 1);
            QCOMPARE(result.status, backup::INCOMPLETE_STATUS);
            QCOMPARE(result.error, QString::fromUtf8("STARTUP.cod não veio"));
            removed.append(result.removed);
        }

        // With a limit of 1 the first run finds nothing to remove, and each later one replaces the
        // incomplete copy before it. Only the 16:00 folder is left.
        QCOMPARE(removed, (QList<int>{0, 1, 1}));
        QCOMPARE(tree(backups.robot()).filter(QRegularExpression("^[^/]+/$")),
                 QStringList{"20240502_160000" + backup::INCOMPLETE + "/"});
    }

    void retention_spares_the_running_copy()
    {
        const FakeClock clock;
        Controller controller;
        controller.file("STARTUP.cod", "cod");
        const auto server = controller.serve();
        Backups backups;
        QStringList removed_meanwhile;
        bool work_seen = false;

        const backup::BackupResult result = backups.take(
            robot_at(*server), 1,
            [&](const backup::Progress& p) {
                // The pruning is called from inside the run, while its ".parcial" folder exists
                // and is in use. A leftover folder with that ending would be removed, as
                // a_complete_copy shows, so what is tested is that a running copy is told apart
                // from a leftover.
                if (p.phase != backup::LISTING)
                    return;
                // Another robot with the same folder name ends its run now.
                removed_meanwhile = backup::prune(backups.robot(), 1);
                work_seen = QFileInfo(backups.folder(STAMP + backup::PARTIAL)).isDir();
            });

        QCOMPARE(removed_meanwhile, QStringList{});
        // This makes sure that the work folder was really on the disk at that moment. Otherwise an
        // empty list of removals would prove nothing.
        QVERIFY(work_seen);
        QCOMPARE(result.status, backup::OK);
    }

    // ---- the session ----------------------------------------------------

    void fetching_stops_at_the_next_block_once_cancelled()
    {
        Controller controller;
        controller.file("big.bin", pattern(300000, 'x'));
        controller.file("empty.bin", "");
        const auto server = controller.serve();
        QTemporaryDir local;
        QVERIFY(local.isValid());
        backup::CancelEvent cancel;
        backup::Session session(robot_at(*server), PASSWORD, cancel, FAST);
        session.open();

        QList<qint64> blocks;
        const platform::HeldFolder folder = platform::HeldFolder::open(local.path());
        // An empty file is still created locally, but there is no block to hear about, so the
        // callback is never called and the result is 0.
        const qint64 empty = session.fetch("/empty.bin", folder, "empty.bin", [&](qint64 n) { blocks.append(n); });
        QCOMPARE(empty, qint64(0));
        QVERIFY(blocks.isEmpty());
        QCOMPARE(QFileInfo(local.path() + "/empty.bin").size(), qint64(0));

        // The cancel is set from within the first block, so that block is still counted and the
        // next one is not taken. The part already written is deleted before the exception reaches
        // the caller.
        QVERIFY_THROWS_EXCEPTION(backup::Cancelled, session.fetch("/big.bin", folder, "big.bin", [&](qint64 n) {
            blocks.append(n);
            cancel.set();
        }));
        QCOMPARE(blocks.size(), 1);
        QVERIFY(blocks.first() > 0 && blocks.first() <= backup::TRANSFER_BLOCK);
        QVERIFY(!QFileInfo::exists(local.path() + "/big.bin"));
    }

    // A folder longer than a log listing may be is an ordinary part of a
    // controller's disk: it is listed whole, without a reconnection.
    void a_folder_of_ten_thousand_files_is_listed_whole()
    {
        Controller controller;
        controller.folder("LOG");
        // The numbers have five digits, so the names sort as they count, from 00000.txt to
        // 10000.txt, and the first and last entries can be checked by name.
        for (int i = 0; i < 10001; ++i) {
            QFile file(controller.disk(QStringLiteral("LOG/%1.txt").arg(i, 5, 10, QChar(u'0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto server = controller.serve();
        backup::CancelEvent cancel;
        backup::Session session(robot_at(*server), PASSWORD, cancel, FAST);
        session.open();

        const QList<ListEntry> entries = session.list("/LOG");

        QCOMPARE(entries.size(), 10001);
        QCOMPARE(entries.first(), (ListEntry{"00000.txt", false, 0}));
        QCOMPARE(entries.last(), (ListEntry{"10000.txt", false, 0}));
        QCOMPARE(session.reconnects(), 0);
    }

    void the_reconnection_budget_lasts_a_session()
    {
        Controller controller;
        controller.file("f.bin", pattern(100000, 'f'));
        controller.file("g.bin", pattern(100000, 'g'));
        LocalFtpServer::Behaviour behaviour;
        // The first file uses up the whole budget and still arrives. The second drops just once,
        // which a fresh budget would repair, so its failure shows that the count is not reset for
        // each file.
        behaviour.drops = {{"f.bin", 1000, backup::RECONNECTS}, {"g.bin", 1000, 1}};
        const auto server = controller.serve(behaviour);
        QTemporaryDir local;
        QVERIFY(local.isValid());
        backup::CancelEvent cancel;
        backup::Session session(robot_at(*server), PASSWORD, cancel, FAST);
        session.open();

        const platform::HeldFolder folder = platform::HeldFolder::open(local.path());
        qint64 heard = 0;
        const auto count = [&](qint64 n) { heard += n; };
        QCOMPARE(session.fetch("/f.bin", folder, "f.bin", count), qint64(100000));
        QCOMPARE(session.reconnects(), backup::RECONNECTS);
        // The callback hears bytes as they arrive, so its sum may pass the file's size, while the
        // value fetch returns is that of the attempt that succeeded.
        QVERIFY(heard >= 100000);  // the blocks of the broken attempts were heard too
        QCOMPARE(read_file(local.path() + "/f.bin"), read_file(controller.disk("f.bin")));

        bool dropped = false;
        try {
            // The failure is caught by hand because the test asks is_dropped() about it. The rule
            // is that it counts as a lost connection, not that it has one certain type.
            session.fetch("/g.bin", folder, "g.bin", count);
        } catch (const std::exception& e) {
            dropped = backup::is_dropped(e);
        }
        QVERIFY(dropped);
        QCOMPARE(session.reconnects(), backup::RECONNECTS);
        QVERIFY(!QFileInfo::exists(local.path() + "/g.bin"));
    }

    void opening_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("busy");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("error");  // the type name, empty for success

        QTest::newRow("plain") << PASSWORD << 0 << false << "";
        QTest::newRow("refused at the first attempt") << "errada" << 0 << false << "LoginRefused";
        QTest::newRow("busy, then free") << PASSWORD << 2 << false << "";
        QTest::newRow("busy for good") << PASSWORD << 4 << false << "FtpTransientError";
        // The cancel is looked at in the wait between attempts. A busy controller causes such a
        // wait, so the opening ends with Cancelled; a free one causes none, so in the last row the
        // session opens although the cancel is set.
        QTest::newRow("cancel ends the wait") << PASSWORD << 4 << true << "Cancelled";
        QTest::newRow("a cancel is not felt without a wait") << PASSWORD << 0 << true << "";
    }

    void opening()
    {
        QFETCH(QString, password);
        QFETCH(int, busy);
        QFETCH(bool, cancelled);
        QFETCH(QString, error);

        Controller controller;
        controller.file("STARTUP.cod", "cod");
        LocalFtpServer::Behaviour behaviour;
        behaviour.busy_connections = busy;
        const auto server = controller.serve(behaviour);
        backup::CancelEvent cancel;
        if (cancelled)
            cancel.set();
        backup::SessionTimes times = FAST;
        if (cancelled || password != PASSWORD)
            times.busy_wait = 3600;  // the test would hang if this wait were not cut short or skipped
        backup::Session session(robot_at(*server), password, cancel, times);

        // error_kind turns the outcome into a type name, with an empty text when nothing was
        // thrown. One comparison thus covers both success and failure, and the session must be
        // open exactly when that text is empty.
        QCOMPARE(error_kind([&] { session.open(); }), error);
        QCOMPARE(session.is_open(), error.isEmpty());
        // In the row with the cancel already set the listing is answered as well, so the flag does
        // not stop this call either.
        if (session.is_open())
            QCOMPARE(session.list("/"), (QList<ListEntry>{{"STARTUP.cod", false, 3}}));
    }

    void a_disk_that_cannot_be_entered()
    {
        Controller controller;
        // The file is put in the home folder and no "UD:" folder is made. Entering the disk fails,
        // and the session does not treat that as an error: it opens and lists the folder the login
        // leads to.
        write_file(controller.home() + "/STARTUP.cod", "top");
        const auto server = controller.serve();
        backup::CancelEvent cancel;
        backup::Session session(robot_at(*server), PASSWORD, cancel, FAST);

        session.open();
        QCOMPARE(session.list("/"), (QList<ListEntry>{{"STARTUP.cod", false, 3}}));
    }

    // A reconnection whose opening is refused leaves the session without a
    // connection: later calls fail at once, without another attempt.
    void a_session_left_without_a_connection()
    {
        ScriptedFtpPeer peer;
        // The script lets the first opening succeed and refuses the next one at the same command.
        // The single closed LIST is what forces the session to reconnect.
        peer.on("TYPE I", Reply::line("200 Type set"), 1);
        peer.on("TYPE I", Reply::line("504 Nope"));
        peer.on("LIST", Reply::closing(), 1);
        backup::CancelEvent cancel;
        backup::Session session(robot_at(peer.host(), peer.port()), PASSWORD, cancel, FAST);
        session.open();

        // The error that comes out is the refusal met while reconnecting, not the drop that caused
        // the reconnection.
        QVERIFY_THROWS_EXCEPTION(FtpPermanentError, session.list("/"));
        QVERIFY(!session.is_open());
        // The commands sent so far are counted here. The same number at the end shows that the
        // later calls never reached the peer.
        const qsizetype commands = peer.commands().size();

        QTemporaryDir local;
        QVERIFY(local.isValid());
        QVERIFY_THROWS_EXCEPTION(OSError, session.list("/"));
        QVERIFY_THROWS_EXCEPTION(OSError, session.fetch("/x", platform::HeldFolder::open(local.path()), "x", [](qint64) {}));
        QVERIFY(!QFileInfo::exists(local.path() + "/x"));
        QCOMPARE(peer.commands().size(), commands);
        // The two sessions are the first connection and the one reconnection that was refused.
        QCOMPARE(peer.sessions(), 2);
    }
};

// This main function starts a QCoreApplication without any GUI, so the tests need no display. The
// .moc file is included below because the class with Q_OBJECT is declared in a .cpp file, and its
// definitions must be compiled together with it.
QTEST_GUILESS_MAIN(TestBackupLive)
#include "test_backup_live.moc"
