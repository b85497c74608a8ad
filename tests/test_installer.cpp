/*
 * Runs the updater's download and start of an installer against a local release site, and checks
 * what reaches the disk, the caller and the launcher. A typical test has the site serve, stall,
 * pace or redirect a made-up body, calls download(), then compares the returned path or error, the
 * progress told, the requests the site logged and the files left in the folder. Tests of the start
 * pass that path on to run_installer(), either with a recording launcher in place or with a real
 * shell script as the installer. The order matters there: run_installer() takes only a path that
 * download() has handed over. Cases that need a second user run only as root and are skipped
 * otherwise.
 */
#include "app/update/installer.h"
#include "platform/system_error.h"
#include "support/another_user.h"
#include "support/error_kind.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/release_site.h"
#include "support/scoped_env.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using updater::FileInfo;
using updater::UpdateError;

namespace {

const QString NAME = QStringLiteral("VYRMonitor-0.4.0-setup.exe");
// Three transfer blocks: two whole ones and a shorter last one.
constexpr qint64 BODY_SIZE = 600000;

// Fills the body from a xorshift generator with a fixed seed, so the same size gives the same
// bytes on every run. A longer body begins with the shorter one, so installer_body(BODY_SIZE +
// 1).mid(1) has exactly BODY_SIZE bytes but is shifted by one, which gives equal length with other
// content.
QByteArray installer_body(qint64 size = BODY_SIZE)
{
    // Left uninitialized because the loop below writes each byte before anything reads it.
    QByteArray body(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : body) {
        // The state must never become zero, since xorshift would then give zeros for good; a seed
        // other than zero ensures that.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        // Only the low eight bits of the state go into the body.
        c = char(x);
    }
    return body;
}



// A stand-in installer: it notes `who` and the switches it was given in
// `marker`, whole once it is there.
QByteArray noting_installer(const QByteArray& who, const QString& marker)
{
    // The path is pasted between single quotes in the script, so it must not contain a single
    // quote itself.
    const QByteArray at = QFile::encodeName(marker);
    // printf repeats its format for each argument, so `who` and every switch get a line of their
    // own. The text goes to a .tmp file that mv then renames, so a test that polls for the marker
    // never reads half of it. `who` stands unquoted and must be one plain word.
    return "#!/bin/sh\nprintf '%s\\n' " + who + " \"$@\" > '" + at + ".tmp' && mv '" + at + ".tmp' '" + at + "'\n";
}

// A temporary folder everyone may write in, without the sticky bit, made
// the program's own (TMPDIR) while it lives.
class SharedTemporaryFolder {
public:
    // The folder's path is read here, which works only because folder_ is declared before tmpdir_
    // and so is built first.
    SharedTemporaryFolder() : tmpdir_("TMPDIR", QFile::encodeName(folder_.path()))
    {
        // QTemporaryDir makes its folder for the owner alone, so the mode has to be widened by
        // hand. chmod sets the bits as given, whatever the umask is.
        QCOMPARE(::chmod(QFile::encodeName(folder_.path()).constData(), 0777), 0);
    }
    QString path() const { return folder_.path(); }

private:
    // Keep this order: members are destroyed in reverse, so TMPDIR is given up before the folder
    // it names is deleted.
    QTemporaryDir folder_;
    ScopedEnv tmpdir_;
};

using Calls = QList<std::pair<qint64, qint64>>;
// Asked, with the progress told so far, whenever download() asks whether to stop.
using StopRule = std::function<bool(const Calls& told)>;

// Stops once `blocks` blocks have been told.
StopRule after_blocks(int blocks)
{
    // The count is compared before a further block is read, so 0 already stops at the first
    // question, when nothing has been told, and 2 stops once two blocks were told.
    return [blocks](const Calls& told) { return told.size() >= blocks; };
}

// What one download did: its path or its failure, and the progress it told.
struct Outcome {
    // Set only when download() returns, so it stays empty after a failure.
    QString path;
    // Empty after a success; the tests compare it with an empty string to show that nothing was
    // thrown.
    QString error_type;
    QString message;
    // Pairs of bytes done and bytes in total, in the order told. They are kept after a failure
    // too, which shows how far the transfer came.
    Calls progress;
};

// Turns an Error into data, so a test can check the failure and the progress before it together.
// Exceptions of other types pass through and fail the test. Without a stop rule the download is
// never asked to stop.
Outcome download_into(const QString& folder, const FileInfo& info, const StopRule& stop = {})
{
    Outcome outcome;
    try {
        // Both callbacks hold `outcome` by reference, so the stop rule sees the progress told up
        // to that moment. An empty std::function throws when called, hence the test of `stop`
        // before its use.
        outcome.path = updater::download(
            info, folder, [&outcome](qint64 done, qint64 total) { outcome.progress.append({done, total}); },
            [&outcome, &stop] { return stop && stop(outcome.progress); });
    } catch (const Error& e) {
        outcome.error_type = QString::fromLatin1(e.type_name());
        outcome.message = e.message();
    }
    return outcome;
}

// Records what would have been started, in place of the platform's launcher.
class RecordingLauncher {
public:
    // Swaps the launcher in while the object is built and keeps the one it replaces. The lambda
    // holds `this`, so the object must stay where it is until its destructor has put the old
    // launcher back. `started` and `fail_` are declared before `previous_` and so are ready before
    // the swap.
    RecordingLauncher()
        : previous_(updater::use_launcher([this](const platform::StartableFile& program, const QStringList& arguments) {
              // Throws before anything is recorded, so a failed start does not lengthen `started`.
              if (fail_)
                  throw platform::SystemError(ENOENT, program.path() + ": não encontrado");
              started.append({program.path(), arguments});
          }))
    {
    }
    // Without this the updater would go on calling a lambda whose object is gone, and later tests
    // would not reach the launcher they expect.
    ~RecordingLauncher() { updater::use_launcher(previous_); }

    // Holds for all later starts through this object; there is no way back to success.
    void fail() { fail_ = true; }

    // Program path and switches of the starts that succeeded, in order.
    QList<std::pair<QString, QStringList>> started;

private:
    bool fail_ = false;
    updater::Launcher previous_;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills a table, and the slot of the same name without the ending runs once per row, reading
// its columns with QFETCH or QTEST.
class TestInstaller : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_fresh_download_streams_in_blocks_and_keeps_only_the_verified_file()
    {
        ReleaseSite site;
        QTemporaryDir dest;
        const QByteArray body = installer_body();
        const FileInfo info = file_info(NAME, body);
        site.server().serve(NAME, body);
        const Outcome outcome = download_into(dest.path(), info);
        QCOMPARE(outcome.error_type, QString());
        QCOMPARE(outcome.path, dest.filePath(NAME));
        QCOMPARE(read_file(outcome.path), body);
        // Hidden files are listed as well, so a work file left behind under any name would show
        // up.
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList{NAME});
        // A block is 262144 bytes: 262144, then 524288, then the remaining 75712 to reach 600000.
        // The total is the announced size from the first call on.
        QCOMPARE(outcome.progress, (Calls{{262144, BODY_SIZE}, {524288, BODY_SIZE}, {BODY_SIZE, BODY_SIZE}}));
        QCOMPARE(site.server().requested(), QStringList{NAME});
        QCOMPARE(site.server().requests().first().headers.value("User-Agent"), USER_AGENT);
    }

    void a_matching_file_is_reused_and_a_stale_one_replaced_data()
    {
        QTest::addColumn<bool>("matching");
        QTest::newRow("matching copy") << true;
        QTest::newRow("same length, other content") << false;
    }

    void a_matching_file_is_reused_and_a_stale_one_replaced()
    {
        QFETCH(bool, matching);
        ReleaseSite site;
        QTemporaryDir dest;
        const QByteArray body = installer_body();
        site.server().serve(NAME, body);
        // The stale copy has the right length, so only a look at its content can tell it from the
        // genuine file.
        write_file(dest.filePath(NAME), matching ? body : installer_body(BODY_SIZE + 1).mid(1));
        // Sets the mode outright so that the umask has no say: a file that others may write is not
        // reused, and the matching row would then fail for the wrong reason.
        QVERIFY(QFile::setPermissions(dest.filePath(NAME), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const Outcome outcome = download_into(dest.path(), file_info(NAME, body));
        QCOMPARE(outcome.path, dest.filePath(NAME));
        QCOMPARE(read_file(outcome.path), body);
        // A reused file costs no request at all, while a stale one costs exactly one.
        QCOMPARE(site.server().requested(), matching ? QStringList() : QStringList{NAME});
        // Progress belongs to the transfer, so a reused file tells none.
        QCOMPARE(outcome.progress.isEmpty(), matching);
    }

    // A file at the target name that someone else made, or could change
    // after it was read, is never taken for the download: with the genuine
    // bytes, rewritten once the program has read it, it would be started.
    void a_file_someone_else_could_change_is_never_reused_data()
    {
        // Each planted file holds the genuine bytes, so its digest matches in every row; owner,
        // mode and link count alone decide whether it may be reused.
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("reused");
        QTest::newRow("another user's file linked at the name") << "foreign link" << false;
        QTest::newRow("another user's file") << "foreign" << false;
        QTest::newRow("this user's file, others may write it") << "open" << false;
        QTest::newRow("this user's file with another name elsewhere") << "linked" << false;
        QTest::newRow("this user's file, private") << "private" << true;
    }

    void a_file_someone_else_could_change_is_never_reused()
    {
        QFETCH(QString, planted);
        QFETCH(bool, reused);
        if ((planted == "foreign" || planted == "foreign link") && geteuid() != 0)
            QSKIP("only root can give a file to another user");
        ReleaseSite site;
        QTemporaryDir dest;
        QTemporaryDir elsewhere;
        const QByteArray body = installer_body(1000);
        site.server().serve(NAME, body);
        const QString target = dest.filePath(NAME);
        // The planted file has the genuine bytes; its maker keeps it open to
        // rewrite it once the program has looked.
        const QString theirs = planted == "foreign link" || planted == "linked" ? elsewhere.filePath("theirs.exe") : target;
        // For the two link rows the file is made in the other folder and gets its second name
        // further down; in the other rows it is made directly at the target name.
        write_file(theirs, body);
        // Begins from a private file and adds write access for group and others only in the "open"
        // row, so that row differs from "private" in nothing else.
        QVERIFY(QFile::setPermissions(theirs, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | (planted == "open" ? QFileDevice::WriteGroup | QFileDevice::WriteOther
                                                                       : QFileDevice::Permissions())));
        // Covers both foreign rows, as "foreign link" begins with "foreign" too.
        if (planted.startsWith("foreign"))
            QCOMPARE(chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        // A hard link: both names then lead to one file with a link count of 2, and a write
        // through either name shows under the other.
        if (theirs != target)
            QCOMPARE(link(QFile::encodeName(theirs).constData(), QFile::encodeName(target).constData()), 0);
        // Opened before the download, because an open handle stays with its file even when the
        // name is later given to another one. The reused row skips the opening, as nothing is
        // rewritten there.
        QFile maker(theirs);
        QVERIFY(reused || maker.open(QIODevice::ReadWrite));

        const QString path = updater::download(file_info(NAME, body), dest.path());
        // Put in place before run_installer(), so the body of pseudo-random bytes is recorded and
        // not really run.
        RecordingLauncher launcher;
        updater::run_installer(path);

        QCOMPARE(site.server().requested(), reused ? QStringList() : QStringList{NAME});
        QCOMPARE(launcher.started.size(), 1);
        QCOMPARE(launcher.started[0].first, QDir::toNativeSeparators(target));
        if (reused)
            return;
        // Now the maker rewrites the planted file through the old handle. This reaches the target
        // only if the download kept that file or wrote into it, so unchanged bytes below prove
        // that a new file took the name.
        QVERIFY(maker.seek(0));
        const QByteArray script = "#!/bin/sh\necho planted\n";
        QCOMPARE(maker.write(script), script.size());
        QVERIFY(maker.flush());
        QCOMPARE(read_file(target), body);
        struct stat started {};
        // lstat does not follow links, so a symbolic link at the name would be judged itself and
        // not the file behind it.
        QCOMPARE(lstat(QFile::encodeName(target).constData(), &started), 0);
        QCOMPARE(started.st_uid, geteuid());
        // One link means that no second name exists through which the file could be changed, and
        // the mode check after it rules out access by group and others.
        QCOMPARE(started.st_nlink, nlink_t(1));
        QCOMPARE(started.st_mode & 077, mode_t(0));
    }

    // Work files that a crash or the forced exit left are this user's own
    // `<name>.<16 hex>.part`, untouched for a day: the next download removes
    // them, and nothing else.
    void leftovers_of_downloads_cut_short_are_removed()
    {
        ReleaseSite site;
        QTemporaryDir dest;
        const QByteArray body = installer_body(1000);
        site.server().serve(NAME, body);
        const QDateTime two_days_ago = QDateTime::currentDateTime().addDays(-2);
        // Writes the file first and dates it afterwards, since writing sets the modification time
        // to now. The handle must be open for setFileTime() to work.
        const auto leave = [&](const QString& name, const QDateTime& modified) {
            const QString path = dest.filePath(name);
            write_file(path, "parte");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        };
        // Work file of a different release: it goes as well, so the cleanup follows the shape of
        // the name and not the release being fetched.
        leave("VYRMonitor-0.3.9-setup.exe.0123456789abcdef.part", two_days_ago);
        leave(NAME + ".fedcba9876543210.part", two_days_ago);
        leave(NAME + ".00000000000000aa.part", QDateTime::currentDateTime());  // another copy's download under way
        // Stays although it is old enough: capital hex digits do not fit the pattern.
        leave(NAME + ".0123456789ABCDEF.part", two_days_ago);
        // Ends in .part but has no 16 hex digits before it, so it is somebody's own file and
        // stays.
        leave("notas.part", two_days_ago);
        leave("notas.txt", two_days_ago);
        if (geteuid() == 0) {
            // The name and age fit, but the owner does not, so this one has to survive. Only root
            // can set up the case, which is why the expected list grows under the same condition.
            leave("outro.exe.1111111111111111.part", two_days_ago);
            QCOMPARE(chown(QFile::encodeName(dest.filePath("outro.exe.1111111111111111.part")).constData(), 65534, 65534), 0);
        }

        QCOMPARE(updater::download(file_info(NAME, body), dest.path()), dest.filePath(NAME));

        QStringList left = QDir(dest.path()).entryList(QDir::Files | QDir::Hidden);
        // Both lists are sorted by the same rule, so the comparison does not hang on the order in
        // which the folder is listed.
        left.sort();
        QStringList expected{NAME, NAME + ".00000000000000aa.part", NAME + ".0123456789ABCDEF.part", "notas.part", "notas.txt"};
        if (geteuid() == 0)
            expected.append("outro.exe.1111111111111111.part");
        expected.sort();
        QCOMPARE(left, expected);
    }

    void transfer_failures_leave_nothing_behind_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("whole");  // else `expected` begins the message
        // Number of progress calls before the failure.
        QTest::addColumn<int>("reported");
        const QString mismatch = QStringLiteral("o arquivo baixado não confere com o manifesto (sha256); nada foi instalado");
        // With 600001 bytes the first two blocks are told as usual; the third would pass the
        // announced size and is refused before it is told, hence 2.
        QTest::newRow("one byte longer") << "longer" << "o arquivo baixado é maior que o anunciado" << true << 2;
        // A short body is not noticed by its length: all three blocks are told and the digest then
        // fails, so the message is the one for a mismatch.
        QTest::newRow("one byte shorter") << "shorter" << mismatch << true << 3;
        QTest::newRow("same length, other digest") << "other digest" << mismatch << true << 3;
        QTest::newRow("404") << "404" << "o site respondeu 404 ao baixar " + NAME << true << 0;
        QTest::newRow("503") << "503" << "o site respondeu 503 ao baixar " + NAME << true << 0;
        // The server sends 300000 bytes and falls silent. That fills one block of 262144; the
        // other 37856 are too few for a second, so 1 is told. The 2 s in the message is the
        // time-out the test sets.
        QTest::newRow("silent after a block") << "stall" << "o download falhou (nenhum dado em 2 s)" << true << 1;
        // The reason inside the brackets is left open, so only the beginning of the message is
        // compared.
        QTest::newRow("redirect to http") << "to http" << "o download falhou (" << false << 0;
    }

    void transfer_failures_leave_nothing_behind()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(bool, whole);
        ReleaseSite site;
        // Short enough to keep the stalled row quick, and it must agree with the "2 s" in that
        // row's message.
        site.set_timeout(2s);
        QTemporaryDir dest;
        const QByteArray body = installer_body();
        FileInfo info = file_info(NAME, body);
        // Rows not named here are status codes: the last branch turns "404" or "503" into the
        // number the server answers with.
        if (answer == "longer")
            site.server().serve(NAME, body + 'x');
        else if (answer == "shorter")
            site.server().serve(NAME, body.chopped(1));
        else if (answer == "other digest")
            site.server().serve(NAME, installer_body(BODY_SIZE + 1).mid(1));
        else if (answer == "stall")
            site.server().stall(NAME, body, 300000);
        else if (answer == "to http")
            site.server().redirect(NAME, "http://127.0.0.1:9/" + NAME);
        else
            site.server().serve(NAME, "falhou", answer.toInt());
        // Another copy's work file, still being written: left alone.
        const QString others = NAME + ".0123456789abcdef.part";
        // The name has the exact shape that the cleanup removes. Only its fresh modification time
        // protects it, as a work file counts as left over after a day untouched.
        write_file(dest.filePath(others), "meio arquivo");

        const Outcome outcome = download_into(dest.path(), info);
        QCOMPARE(outcome.error_type, QString("UpdateError"));
        // For an open reason, at least two characters must follow the beginning. An empty reason
        // would add just the closing bracket and fail.
        if (whole)
            QCOMPARE(outcome.message, expected);
        else
            QVERIFY2(outcome.message.startsWith(expected) && outcome.message.size() > expected.size() + 1,
                     qPrintable(outcome.message));
        QTEST(int(outcome.progress.size()), "reported");
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList{others});
        QCOMPARE(read_file(dest.filePath(others)), QByteArray("meio arquivo"));
    }

    // Two copies of the program bring the same release into the same folder
    // at once: the second starts while the first is midway, and the first
    // ends while the second is midway. Each hands over the file it verified.
    void two_downloads_at_once_each_keep_their_own_work_file()
    {
        ReleaseSite site;
        QTemporaryDir dest;
        const QByteArray body = installer_body();
        const FileInfo info = file_info(NAME, body);
        site.server().serve(NAME, body);
        // The order they force: the first copy tells a block, lets the second start and waits; the
        // second tells a block, lets the first go on and waits; the first finishes and lets the
        // second finish.
        QSemaphore second_may_start, second_midway, first_done;
        // Limits every wait, so a copy that fails early ends in a failed check and not in a test
        // that hangs.
        constexpr int WAIT_MS = 30000;
        // Asked before every read: `hold` runs once, after the first block.
        const auto after_first_block = [](const std::function<void()>& hold) -> StopRule {
            // Shared through a pointer because std::function copies its lambda; a plain flag would
            // be separate in each copy.
            auto held = std::make_shared<bool>(false);
            return [hold, held](const Calls& told) {
                // The count can still be 1 at several questions while the second block is on its
                // way, so the flag is needed to hold only once.
                if (told.size() == 1 && !*held) {
                    *held = true;
                    hold();
                }
                return false;
            };
        };
        struct Copy {
            Outcome outcome;
            bool verified_on_return = false;  // what the path held as it came back
        } first, second;
        // Makes a thread but does not start it. The copy, the file info and the folder are held by
        // reference and must outlive it, while the rule and the semaphore pointer are copied in.
        const auto run = [&](Copy& copy, const StopRule& rule, QSemaphore* done) {
            return QThread::create([&copy, &info, &dest, rule, done] {
                copy.outcome = download_into(dest.path(), info, rule);
                // Read in the same thread right after the return, before `done` is released. The
                // second copy is still waiting then, so for the first copy this judges its own
                // file and not one put there later.
                copy.verified_on_return =
                    QCryptographicHash::hash(read_file(copy.outcome.path), QCryptographicHash::Sha256).toHex()
                    == info.sha256.toLatin1();
                if (done)
                    done->release();
            });
        };
        std::unique_ptr<QThread> one(run(first, after_first_block([&] {
                                             second_may_start.release();
                                             second_midway.tryAcquire(1, WAIT_MS);
                                         }),
                                         &first_done));
        std::unique_ptr<QThread> two(run(second, after_first_block([&] {
                                             second_midway.release();
                                             first_done.tryAcquire(1, WAIT_MS);
                                         }),
                                         nullptr));
        one->start();
        QVERIFY(second_may_start.tryAcquire(1, WAIT_MS));
        // Started only after the first copy has reported its first block, so the two are sure to
        // overlap.
        two->start();
        QVERIFY(one->wait(WAIT_MS));
        QVERIFY(two->wait(WAIT_MS));
        for (const Copy* copy : {&first, &second}) {
            QCOMPARE(copy->outcome.error_type, QString());
            QCOMPARE(copy->outcome.path, dest.filePath(NAME));
            QVERIFY(copy->verified_on_return);
        }
        QCOMPARE(read_file(dest.filePath(NAME)), body);
        // Both work files are gone, and the two downloads leave a single file under the shared
        // name.
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList{NAME});
    }

    void a_wrong_certificate_fails_the_download()
    {
        ReleaseSite site(QStringLiteral("wrong.example"));
        QTemporaryDir dest;
        const QByteArray body = installer_body();
        site.server().serve(NAME, body);
        const Outcome outcome = download_into(dest.path(), file_info(NAME, body));
        // Only the start is compared, as the rest of the wording comes from the SSL library.
        QVERIFY2(outcome.message.startsWith("o download falhou (SSL"), qPrintable(outcome.message));
        // The handshake fails before a request is sent, so the server has no name to log.
        QVERIFY(site.server().requested().isEmpty());
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void a_stop_is_seen_before_every_read_data()
    {
        QTest::addColumn<int>("cancel_after");  // blocks told before the stop
        QTest::newRow("before the first block") << 0;
        QTest::newRow("between blocks") << 2;
        // All 600000 bytes have been told here, yet the download has still to read the end of the
        // stream, and the stop must win even then.
        QTest::newRow("after the last block, before the end is read") << 3;
    }

    void a_stop_is_seen_before_every_read()
    {
        QFETCH(int, cancel_after);
        ReleaseSite site;
        QTemporaryDir dest;
        const QByteArray body = installer_body();
        site.server().serve(NAME, body);
        const Outcome outcome = download_into(dest.path(), file_info(NAME, body), after_blocks(cancel_after));
        QCOMPARE(outcome.error_type, QString("Cancelled"));
        QCOMPARE(outcome.message, QString("download cancelado"));
        // Equality matters: a stop noticed one read late would have told one block more.
        QCOMPARE(outcome.progress.size(), cancel_after);
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void a_transfer_must_keep_the_floor_rate_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("step");  // bytes of each piece the server sends
        QTest::addColumn<int>("every");    // milliseconds between pieces
        QTest::addColumn<QString>("expected");  // "" for the verified file
        // The trickle delivers about 100 of its 2000 bytes in the second it is given, so no block
        // is told. The steady row needs 12 pieces of 50000, one every 100 ms, which is about 1.2 s
        // and thus past the 1 s time-out, but it completes.
        QTest::addColumn<Calls>("told");
        // 100 bytes a second: every piece well within the time-out, the whole
        // file twenty times it. Cut off as too slow, not as silent.
        QTest::newRow("trickle below the floor rate")
            << qint64(2000) << qint64(20) << 200
            << "o download falhou (transferência lenta demais: não terminou em 1 s)" << Calls{};
        // About 500 kB a second: longer than the time-out, well within the
        // time-out plus the size at the floor rate.
        QTest::newRow("steady above the floor rate")
            << BODY_SIZE << qint64(50000) << 100 << ""
            << Calls{{262144, BODY_SIZE}, {524288, BODY_SIZE}, {BODY_SIZE, BODY_SIZE}};
    }

    void a_transfer_must_keep_the_floor_rate()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, step);
        QFETCH(int, every);
        QFETCH(QString, expected);
        ReleaseSite site;
        // Must match the "1 s" in the expected message and stay below the 1.2 s or so of the
        // steady row; a longer time-out would make that row prove nothing.
        site.set_timeout(1s);
        QTemporaryDir dest;
        const QByteArray body = installer_body(size);
        site.server().pace(NAME, body, step, std::chrono::milliseconds(every));
        const Outcome outcome = download_into(dest.path(), file_info(NAME, body));
        // On success both sides are empty, so this also checks that the steady transfer did not
        // fail.
        QCOMPARE(outcome.message, expected);
        QTEST(outcome.progress, "told");
        if (expected.isEmpty())
            QCOMPARE(read_file(outcome.path), body);
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden),
                 expected.isEmpty() ? QStringList{NAME} : QStringList());
    }

    void a_cancel_is_felt_while_a_block_is_awaited_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("a block trickling in") << "trickle";
        QTest::newRow("nothing arriving after the status") << "silence";
    }

    void a_cancel_is_felt_while_a_block_is_awaited()
    {
        QFETCH(QString, answer);
        ReleaseSite site;
        QTemporaryDir dest;
        // Far less than one block, so the read is still waiting for more when the cancel comes. In
        // pieces of 10 bytes every 200 ms the trickle takes about 2 s.
        const QByteArray body = installer_body(100);
        if (answer == "trickle")
            site.server().pace(NAME, body, 10, 200ms);
        else
            site.server().stall(NAME, body, 0);
        // The user cancels once the first read is under way: the work file
        // exists and the question before that read was answered "go on".
        int asked_since_created = 0;
        const Outcome outcome = download_into(dest.path(), file_info(NAME, body), [&](const Calls&) {
            // While no work file exists the left side is false and the counter stays untouched.
            // The first question after that sees 0 and answers "go on"; the next one sees 1 and
            // cancels.
            return !QDir(dest.path()).entryList({NAME + ".*.part"}, QDir::Files).isEmpty() && asked_since_created++ > 0;
        });
        QCOMPARE(outcome.error_type, QString("Cancelled"));
        QCOMPARE(outcome.message, QString("download cancelado"));
        // No block was completed, so nothing may have been told before the cancel.
        QCOMPARE(outcome.progress, Calls());
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void a_write_error_fails_the_download()
    {
        ReleaseSite site;
        QTemporaryDir dest;
        const QByteArray body = installer_body();
        site.server().serve(NAME, body);
        Outcome outcome;
        {
            // Files of this process may not grow past one block, as on a full disk.
            const FileSizeLimit full(300000);
            QVERIFY(full.holds());
            // The limit is lifted at the end of this block; `outcome` lives outside it so that the
            // checks run without the limit.
            outcome = download_into(dest.path(), file_info(NAME, body));
        }
        // The system's reason, not Qt's "Unknown error".
        QVERIFY2(outcome.message.startsWith("o download falhou (") && outcome.message.contains("[Errno "),
                 qPrintable(outcome.message));
        // The first block ends at 262144, under the limit of 300000. The second would end at
        // 524288 and cannot be written whole, so only one is told.
        QCOMPARE(outcome.progress.size(), 1);
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void the_folder_is_this_users_alone_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error");
        // Three levels that do not exist yet, so the parents have to be made as well. An empty
        // error means that the download succeeds.
        QTest::newRow("made with its parents") << "new/sub/folder" << "";
        QTest::newRow("open to others") << "open" << "";
        QTest::newRow("a link to a folder") << "link" << "OSError";
        QTest::newRow("a file") << "file" << "OSError";
        QTest::newRow("another user's") << "foreign" << "OSError";
    }

    void the_folder_is_this_users_alone()
    {
        QFETCH(QString, folder);
        QFETCH(QString, error);
        QTemporaryDir root;
        const QString path = root.filePath(folder);
        if (folder == "open") {
            // The mode is set in a separate step because mkdir's own result depends on the umask.
            QVERIFY(QDir().mkdir(path));
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
        } else if (folder == "link") {
            QVERIFY(QDir().mkdir(root.filePath("real")));
            QVERIFY(QFile::link(root.filePath("real"), path));
        } else if (folder == "file") {
            write_file(path, "x");
        } else if (folder == "foreign") {
            if (geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkdir(path));
            QCOMPARE(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        ReleaseSite site;
        const QByteArray body = installer_body(1000);
        site.server().serve(NAME, body);
        const FileInfo info = file_info(NAME, body);
        // error_kind() gives the name of the error type thrown, or an empty string when the call
        // goes through.
        QCOMPARE(error_kind([&] { updater::download(info, path); }), error);
        if (error.isEmpty()) {
            struct stat st {};
            QCOMPARE(lstat(QFile::encodeName(path).constData(), &st), 0);
            // The mask takes in the setuid, setgid and sticky bits too. For the "open" row this
            // shows that an existing folder of the user's is narrowed to 0700 and not refused.
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
        } else {
            // The folder is judged before the site is asked, so a refused folder costs no
            // transfer.
            QVERIFY(site.server().requested().isEmpty());
        }
    }

    // A link where the download folder should be is one the program never
    // made: said so, and nothing is written through it.
    void a_linked_folder_is_told_as_a_link_data()
    {
        QTest::addColumn<bool>("broken");
        QTest::newRow("a link to a folder") << false;
        QTest::newRow("a link to nothing") << true;
    }

    void a_linked_folder_is_told_as_a_link()
    {
        QFETCH(bool, broken);
        QTemporaryDir root;
        const QString real = root.filePath("real");
        if (!broken)
            QVERIFY(QDir().mkdir(real));
        const QString path = root.filePath("link");
        // A symbolic link can be made even when its target is missing, which gives the broken row.
        QVERIFY(QFile::link(real, path));
        ReleaseSite site;
        const QByteArray body = installer_body(1000);
        site.server().serve(NAME, body);
        QString message;
        try {
            // If this throws nothing, `message` stays empty and the comparison below fails, so no
            // separate check is needed.
            updater::download(file_info(NAME, body), path);
        } catch (const OSError& e) {
            message = e.message();
        }
        QCOMPARE(message, QString::fromUtf8("A pasta '%1' é um link para outro lugar, que o programa não criou: "
                                            "a atualização não grava nela")
                              .arg(path));
        QVERIFY(site.server().requested().isEmpty());
        // In the broken row the target normally still does not exist, which counts as empty; had a
        // folder been made through the link, it would have to be empty.
        QCOMPARE(QFileInfo::exists(real) ? QDir(real).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) : QStringList(),
                 QStringList());
    }

    void only_a_verified_download_is_started()
    {
        ReleaseSite site;
        QTemporaryDir dest;
        const QByteArray body = installer_body(1000);
        site.server().serve(NAME, body);
        const QString path = updater::download(file_info(NAME, body), dest.path());
        const QString other = dest.filePath("outro.exe");
        // The same bytes as the verified file, in the same folder, under another name: matching
        // content is not enough to be started.
        write_file(other, body);

        RecordingLauncher launcher;
        QCOMPARE(error_kind([&] { updater::run_installer(other); }), QString("UpdateError"));
        QCOMPARE(error_kind([&] { updater::run_installer(path + ".part"); }), QString("UpdateError"));
        // Both refusals must come before the launcher is called, not after a failed start.
        QVERIFY(launcher.started.isEmpty());
        updater::run_installer(path);
        QCOMPARE(launcher.started.size(), 1);
        // The launcher is given the path with the platform's own separators, so the expected value
        // is converted in the same way.
        QCOMPARE(launcher.started[0].first, QDir::toNativeSeparators(path));
        QCOMPARE(launcher.started[0].second,
                 (QStringList{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"}));

        launcher.fail();
        try {
            // Also shows that a path may be started a second time: the refusal here comes from the
            // launcher and not from the check of the path.
            updater::run_installer(path);
            QFAIL("a launcher that fails must be reported");
        } catch (const OSError& e) {
            // The platform::SystemError thrown by the recording launcher reaches the caller as an
            // OSError with its text unchanged.
            QCOMPARE(e.message(), QDir::toNativeSeparators(path) + ": não encontrado");
        }
    }

    // The verified installer really starts, whether just downloaded or
    // already there from an earlier download (made for its user alone, and
    // so not startable as it was written): a stand-in installer notes the
    // switches it was given.
    void the_verified_installer_starts_data()
    {
        QTest::addColumn<bool>("already_there");
        QTest::newRow("fresh download") << false;
        QTest::newRow("matching copy of an earlier download") << true;
    }

    void the_verified_installer_starts()
    {
#ifdef Q_OS_WIN
        QSKIP("a Windows installer is an .exe, which this stand-in is not");
#endif
        QFETCH(bool, already_there);
        ReleaseSite site;
        QTemporaryDir dest;
        QTemporaryDir seen;
        const QString marker = seen.filePath("started");
        // Writes only the switches it is given, one per line, and renames the finished file into
        // place, so the marker is complete as soon as it exists.
        const QByteArray body = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(marker) + ".tmp' && mv '"
                                + QFile::encodeName(marker) + ".tmp' '" + QFile::encodeName(marker) + "'\n";
        site.server().serve(NAME, body);
        if (already_there) {
            write_file(dest.filePath(NAME), body);
            // No execute bit, like a file written but never prepared for a start. The download has
            // to add it even though it fetches nothing.
            QVERIFY(QFile::setPermissions(dest.filePath(NAME), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }

        const QString path = updater::download(file_info(NAME, body), dest.path());
        QCOMPARE(site.server().requested(), already_there ? QStringList() : QStringList{NAME});
        struct stat kept {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &kept), 0);
        // The same mode is expected in both rows: executable for the owner and closed to everyone
        // else.
        QCOMPARE(kept.st_mode & 07777, mode_t(0700));
        updater::run_installer(path);
        // No recording launcher is set here, so a separate process runs the script. It finishes in
        // its own time, hence the polling for up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        QCOMPARE(read_file(marker), QByteArray("/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/CLOSEAPPLICATIONS\n"));
    }

    // In a temporary folder everyone may write in, without the sticky bit,
    // another user may move the download folder away and put their own at
    // its name, with their program at the installer's: what starts is the
    // file verified all the same, whether they swap while it comes in or
    // between the download and the start.
    void a_swapped_download_folder_starts_nothing_of_theirs_data()
    {
        QTest::addColumn<bool>("while_it_comes_in");
        QTest::newRow("while the file comes in") << true;
        QTest::newRow("between the download and the start") << false;
    }

    void a_swapped_download_folder_starts_nothing_of_theirs()
    {
        QFETCH(bool, while_it_comes_in);
        if (geteuid() != 0)
            QSKIP("only root can act as another user");
        ReleaseSite site;
        QTemporaryDir seen;
        const QString marker = seen.filePath("started");
        const QByteArray body = noting_installer("verified", marker);
        site.server().serve(NAME, body);
        // Has to exist before download_dir() is called, since the folder named there must lie in
        // this temporary folder, as the next check confirms.
        const SharedTemporaryFolder temp;
        const QString folder = updater::download_dir();
        QCOMPARE(QFileInfo(folder).path(), temp.path());
        const QString theirs = temp.path() + "/theirs.sh";
        write_file(theirs, noting_installer("theirs", marker));
        // Their script is made executable so that it could really run if it were started by
        // mistake. A refusal for want of the execute bit would hide the failure.
        QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), 0755), 0);
        // Moves the real folder aside, makes a new one at its name and copies their script to the
        // installer's name inside it. The three values are filled in by one arg() call, so a
        // percent sign in a path is not taken for a placeholder.
        const QString swap = QStringLiteral("mv '%1' '%1.movida' && mkdir '%1' && cp '%2' '%1/%3'").arg(folder, theirs, NAME);
        // Keeps -1 if the swap never runs, so the check for 0 below catches a callback that was
        // not reached.
        int swapped = -1;

        const QString path = updater::download(file_info(NAME, body), {}, [&](qint64 done, qint64 total) {
            // The last progress call: the bytes have all come in, but download() has not returned
            // yet.
            if (while_it_comes_in && done == total)
                swapped = run_as_another_user(swap);
        });
        if (!while_it_comes_in)
            swapped = run_as_another_user(swap);
        QCOMPARE(swapped, 0);
        updater::run_installer(path);

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        // The first line names the script that ran, and the others show that it received the usual
        // switches.
        QCOMPARE(read_file(marker), QByteArray("verified\n/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/CLOSEAPPLICATIONS\n"));
    }

    // A folder of another user at the download folder's name is theirs: it
    // is told so, never as a refused access, whether this user may read it
    // or not; in the temporary folder it stops no download of this user's,
    // then or later, which go into a folder of this user's own beside it.
    void another_users_folder_at_the_name_data()
    {
        QTest::addColumn<bool>("ordinary_user");  // this user is no administrator
        QTest::addColumn<bool>("given");          // the folder is the one given to download()
        QTest::newRow("temporary folder, an administrator") << false << false;
        QTest::newRow("temporary folder, an ordinary user") << true << false;
        QTest::newRow("folder given, an administrator") << false << true;
        QTest::newRow("folder given, an ordinary user") << true << true;
    }

    void another_users_folder_at_the_name()
    {
        QFETCH(bool, ordinary_user);
        QFETCH(bool, given);
        if (geteuid() != 0)
            QSKIP("only root can act as another user");
        ReleaseSite site;
        const QByteArray body = installer_body(1000);
        site.server().serve(NAME, body);
        const FileInfo info = file_info(NAME, body);
        const SharedTemporaryFolder temp;
        // Only asks for the name. The folder does not exist yet, or the plain mkdir by the other
        // user below would fail.
        const QString theirs = updater::download_dir();
        // Mode 700 shuts an ordinary user out completely, while root can still read the folder;
        // the rows for both must end the same way.
        QCOMPARE(run_as_another_user(QStringLiteral("mkdir -m 700 '%1'").arg(theirs)), 0);

        // Optional so that the change of user happens in some rows only and can be ended before
        // the object goes out of scope. The site and the folders are set up before it.
        std::optional<ActingAsOrdinaryUser> acting;
        if (ordinary_user)
            acting.emplace();
        if (given) {
            QString message;
            try {
                updater::download(info, theirs);
            } catch (const OSError& e) {
                message = e.message();
            }
            QCOMPARE(message, QString::fromUtf8("A pasta '%1' pertence a outro usuário: a atualização não grava nela").arg(theirs));
        } else {
            // The second round meets the other user's folder again and must also succeed, now that
            // the first one has already made a folder beside it.
            for (int download = 0; download < 2; ++download) {
                const QString path = updater::download(info);
                QCOMPARE(QFileInfo(path).fileName(), NAME);
                QCOMPARE(read_file(path), body);
                const QString folder = QFileInfo(path).path();
                QCOMPARE(QFileInfo(folder).path(), temp.path());
                QVERIFY2(QFileInfo(folder).fileName().startsWith("VYRMonitor-atualizacao-"), qPrintable(folder));
                struct stat held {};
                QCOMPARE(lstat(QFile::encodeName(folder).constData(), &held), 0);
                // In the ordinary-user rows the effective user is still the acted one here, so
                // this checks ownership by that user and not by root.
                QCOMPARE(held.st_uid, geteuid());
                QCOMPARE(held.st_mode & 07777, mode_t(0700));
            }
        }
        // The server's log is the test's, which only root may read.
        acting.reset();
        // Two requests for the two rounds: the second fetches the file again and does not reuse
        // the first one's. With the folder given, the refusal comes before any request.
        QCOMPARE(site.server().requested(), given ? QStringList() : (QStringList{NAME, NAME}));
        struct stat kept {};
        QCOMPARE(lstat(QFile::encodeName(theirs).constData(), &kept), 0);
        // Neither the owner nor the content of the other user's folder may have changed; its mode
        // lets only them and root list it, which is one more reason to be root again by now.
        QCOMPARE(kept.st_uid, ANOTHER_USER);
        QCOMPARE(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    }

    void an_installed_copy_has_its_uninstaller_data()
    {
        QTest::addColumn<QString>("uninstaller");
        QTest::addColumn<bool>("installed");
        QTest::newRow("a file") << "file" << true;
        QTest::newRow("a folder of that name") << "folder" << false;
        QTest::newRow("none") << "none" << false;
    }

    void an_installed_copy_has_its_uninstaller()
    {
        QFETCH(QString, uninstaller);
        QTemporaryDir program;
        // The name alone is not enough: the folder row shows that it must belong to a file.
        const QString path = program.filePath("unins000.exe");
        if (uninstaller == "file")
            write_file(path, "MZ");
        else if (uninstaller == "folder")
            QVERIFY(QDir().mkdir(path));
        QTEST(updater::installed_in(program.path()), "installed");
    }

    void sha256_file_reads_in_blocks()
    {
        QTemporaryDir dir;
        write_file(dir.filePath("abc"), "abc");
        // The published digest of "abc" pins down the form of the result too: 64 hex digits in
        // lower case.
        QCOMPARE(updater::sha256_file(dir.filePath("abc")),
                 QString("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // 2621440 is ten times 262144, and the 7 more bytes make the size odd, so reading in
        // blocks of any even size ends with a partial one that must be hashed at its true length.
        const QByteArray big = installer_body(2621440 + 7);
        write_file(dir.filePath("big"), big);
        QCOMPARE(updater::sha256_file(dir.filePath("big")),
                 QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex()));
        // A file that cannot be opened is reported as an error and never gets the digest of empty
        // input.
        QCOMPARE(error_kind([&] { updater::sha256_file(dir.filePath("missing")); }), QString("OSError"));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestInstaller)
#include "test_installer.moc"
