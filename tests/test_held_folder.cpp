// The folder the program writes in, held open: renames that never replace,
// folders of other users refused, and trees removed without following a link.
#include "platform/held_folder.h"

#include "support/rename_flag_refused.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void write_file(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

QStringList entries_in(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    names.sort();
    return names;
}

int open_descriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// A chain of `levels` folders "d" below `folder`/`top`, deeper than any path
// the system takes whole: made and removed one level at a time.
void make_chain(const QString& folder, const QString& top, int levels)
{
    int at = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(at >= 0);
    const QByteArray first = QFile::encodeName(top);
    for (int level = 0; level <= levels; ++level) {
        const char* name = level == 0 ? first.constData() : "d";
        QCOMPARE(::mkdirat(at, name, 0700), 0);
        const int below = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = below;
        QVERIFY(at >= 0);
    }
    ::close(at);
}

// Removes what is left of a chain made by make_chain, from its bottom up.
void remove_chain(const QString& folder, const QString& top)
{
    QList<int> down{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    QByteArray name = QFile::encodeName(top);
    for (;;) {
        const int below = ::openat(down.last(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below < 0)
            break;
        down.append(below);
        name = "d";
    }
    ::close(down.takeLast());  // the bottom folder, which has no "d"
    while (!down.isEmpty()) {
        ::unlinkat(down.last(), down.size() == 1 ? QFile::encodeName(top).constData() : "d", AT_REMOVEDIR);
        ::close(down.takeLast());
    }
}

}  // namespace

class TestHeldFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // On NFS and SMB shares a rename without replacing is refused for its
    // flag: the name is checked free, then the rename is made all the same.
    void a_rename_without_replacing_where_the_flag_is_refused_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("taken_by");  // what has the new name already: "", "folder" or "file"

        QTest::newRow("flag refused, name free") << EINVAL << "";
        QTest::newRow("call missing, name free") << ENOSYS << "";
        QTest::newRow("flag refused, a folder has the name") << EINVAL << "folder";
        QTest::newRow("flag refused, a file has the name") << EINVAL << "file";
        QTest::newRow("flag taken, a folder has the name") << 0 << "folder";
    }

    void a_rename_without_replacing_where_the_flag_is_refused()
    {
        QFETCH(int, code);
        QFETCH(QString, taken_by);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("20240502_140000.parcial"));
        write_file(dir.filePath("20240502_140000.parcial/STARTUP.cod"), "cod");
        if (taken_by == "folder")
            QVERIFY(QDir(dir.path()).mkpath("20240502_140000"));
        else if (taken_by == "file")
            write_file(dir.filePath("20240502_140000"), "theirs");
        const platform::HeldFolder folder = platform::HeldFolder::open(dir.path());
        std::optional<RenameFlagRefused> refused;
        if (code != 0)
            refused.emplace(code);

        if (taken_by.isEmpty()) {
            folder.rename("20240502_140000.parcial", "20240502_140000", false);
            QCOMPARE(RenameFlagRefused::refused(), 1);
            QCOMPARE(entries_in(dir.path()), QStringList{"20240502_140000"});
            QCOMPARE(entries_in(dir.filePath("20240502_140000")), QStringList{"STARTUP.cod"});
            return;
        }
        try {
            folder.rename("20240502_140000.parcial", "20240502_140000", false);
            QFAIL("a name already taken is never replaced");
        } catch (const platform::SystemError& e) {
            QCOMPARE(e.code(), EEXIST);
        }
        QCOMPARE(entries_in(dir.path()), (QStringList{"20240502_140000", "20240502_140000.parcial"}));
        QCOMPARE(entries_in(dir.filePath("20240502_140000.parcial")), QStringList{"STARTUP.cod"});
        if (taken_by == "file")
            QCOMPARE(QFileInfo(dir.filePath("20240502_140000")).size(), 6);
    }

    // A folder inside the held one is taken only when it is a real folder of
    // this user's: whoever owns another could change what is written there.
    void only_this_users_own_folder_is_taken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("own folder") << "own";
        QTest::newRow("another user's folder") << "foreign";
        QTest::newRow("a link to a folder") << "link";
    }

    void only_this_users_own_folder_is_taken()
    {
        QFETCH(QString, kind);
        if (kind == "foreign" && geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(dir.isValid() && elsewhere.isValid());
        const QString path = dir.filePath(QString::fromUtf8("Robô P"));
        if (kind == "link")
            QVERIFY(QFile::link(elsewhere.path(), path));
        else
            QVERIFY(QDir().mkpath(path));
        if (kind == "foreign")
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        const platform::HeldFolder folder = platform::HeldFolder::open(dir.path());

        try {
            const platform::HeldFolder inner = folder.folder(QString::fromUtf8("Robô P"));
            QCOMPARE(kind, QString("own"));
            QCOMPARE(inner.path(), path);
        } catch (const platform::RefusedFolder& e) {
            QCOMPARE(e.path(), path);
            if (e.reason() == platform::RefusedFolder::Reason::OtherUser) {
                QCOMPARE(kind, QString("foreign"));
                QCOMPARE(e.message(), QString::fromUtf8("A pasta '%1' pertence a outro usuário").arg(path));
            } else {
                QCOMPARE(kind, QString("link"));
            }
        }
    }

    // A tree is removed whole down to the bound, its links removed and
    // never followed, and nothing is left open.
    void a_tree_is_removed_without_following_links()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        QVERIFY(dir.isValid() && outside.isValid());
        write_file(outside.filePath("precious.txt"), "precious");
        QString level = dir.filePath("20240101_000000");
        for (int depth = 0; depth <= platform::HeldFolder::MAX_REMOVED_DEPTH; ++depth) {
            QVERIFY(QDir().mkpath(level));
            write_file(level + "/f.txt", "f");
            level += "/d";
        }
        const QString top = dir.filePath("20240101_000000");
        QVERIFY(QFile::link(outside.path(), top + "/folder-link"));
        QVERIFY(QFile::link(outside.filePath("precious.txt"), top + "/d/file-link"));
        QCOMPARE(::mkfifo(QFile::encodeName(top + "/d/d/pipe").constData(), 0600), 0);
        QVERIFY(QFile::link(outside.path(), dir.filePath("a-link")));
        const int open_before = open_descriptors();

        const platform::HeldFolder folder = platform::HeldFolder::open(dir.path());
        folder.remove_tree("20240101_000000");
        folder.remove_tree("a-link");

        QCOMPARE(entries_in(dir.path()), QStringList());
        QCOMPARE(entries_in(outside.path()), QStringList{"precious.txt"});
        QCOMPARE(open_descriptors(), open_before + 1);  // the held folder's own
    }

    // A tree deeper than any the program makes is walked to the bound and
    // no further, on a small stack, and what lies below stays.
    void a_deep_tree_is_walked_to_the_bound()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        constexpr int LEVELS = 3000;
        make_chain(dir.path(), "deep", LEVELS);
        write_file(dir.filePath("deep/f.txt"), "f");
        const int open_before = open_descriptors();
        {
            const platform::HeldFolder folder = platform::HeldFolder::open(dir.path());
            QThread* walker = QThread::create([&folder] { folder.remove_tree("deep"); });
            walker->setStackSize(64 * 1024);
            walker->start();
            QVERIFY(walker->wait(60000));
            delete walker;
        }
        QCOMPARE(open_descriptors(), open_before);
        QCOMPARE(entries_in(dir.filePath("deep")), QStringList{"d"});
        remove_chain(dir.path(), "deep");
        QCOMPARE(entries_in(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestHeldFolder)
#include "test_held_folder.moc"
