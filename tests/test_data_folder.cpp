/*
 * Checks where data_dir() puts the program's folder and how it prepares it. VYR_MONITOR_HOME comes
 * first, then OSTREL_MONITOR_HOME, then VYRMonitor inside APPDATA, where a former OstrelMonitor
 * folder is renamed into place. The answer is remembered for the run, so each test sets its
 * variables before the first call, and init() clears the memory and supplies an empty temporary
 * folder. Settings are saved and loaded through the same folder, which ties its re-creation to
 * save_config() and load_config().
 */
#include "app/core/config.h"
#include "app/core/paths.h"
#include "app/util/errors.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDataFolder : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;

    // An empty name gives the temporary folder itself, which is how the tests fill APPDATA.
    QString at(const QString& name) const { return dir_->filePath(name); }
    QByteArray at8(const QString& name) const { return QFile::encodeName(at(name)); }

    // A failed QVERIFY returns from this helper only; the calling test goes on, marked as failed.
    static void touch(const QString& path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

private Q_SLOTS:
    // Qt Test calls this before every test and every data row. Without the reset, a second row
    // would be given the folder of the first.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        reset_data_dir_for_tests();
    }

    void overrides_data()
    {
        QTest::addColumn<QByteArray>("vyr");
        QTest::addColumn<QByteArray>("ostrel");
        QTest::addColumn<QString>("expected");
        // The parents "a" and "a/new" do not exist either, so the whole path has to be made.
        QTest::newRow("first wins") << QByteArray("a/new/folder") << QByteArray("b") << "a/new/folder";
        QTest::newRow("empty first is skipped") << QByteArray("") << QByteArray("b") << "b";
    }

    void overrides()
    {
        QFETCH(QByteArray, vyr);
        QFETCH(QByteArray, ostrel);
        QFETCH(QString, expected);
        // An old folder in the application-data folder is neither moved nor read.
        QVERIFY(QDir().mkpath(at(QStringLiteral("OstrelMonitor"))));
        // APPDATA is set although a variable should win: it makes the OstrelMonitor folder above a
        // real candidate for the move that must not happen.
        const ScopedEnv appdata("APPDATA", at8(QString()));
        // at8() of an empty name would be the temporary folder, not an empty value, so the empty
        // case is passed on by itself.
        const ScopedEnv v("VYR_MONITOR_HOME", vyr.isEmpty() ? QByteArray() : at8(QString::fromLatin1(vyr)));  // defined, maybe empty
        const ScopedEnv o("OSTREL_MONITOR_HOME", at8(QString::fromLatin1(ostrel)));
        QCOMPARE(data_dir(), at(expected));
        QVERIFY(QFileInfo(at(expected)).isDir());
        QVERIFY(QFileInfo(at(QStringLiteral("OstrelMonitor"))).isDir());
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("VYRMonitor"))));
        QCOMPARE(config_path(), at(expected) + QStringLiteral("/config.json"));
    }

    void former_folder_data()
    {
        // "moved" tells whether the events.db planted in the former folder is found in the new one
        // afterwards.
        QTest::addColumn<bool>("old_folder");
        QTest::addColumn<bool>("old_is_file");
        QTest::addColumn<bool>("new_folder");
        QTest::addColumn<bool>("moved");
        QTest::newRow("only the former folder: moved") << true << false << false << true;
        // Nothing is merged: the former folder stays behind with its events.db.
        QTest::newRow("both: the new one is used") << true << false << true << false;
        QTest::newRow("former name is a file: new folder") << false << true << false << false;
        QTest::newRow("neither: new folder") << false << false << false << false;
    }

    void former_folder()
    {
        QFETCH(bool, old_folder);
        QFETCH(bool, old_is_file);
        QFETCH(bool, new_folder);
        QFETCH(bool, moved);
        const QString old_path = at(QStringLiteral("OstrelMonitor"));
        const QString new_path = at(QStringLiteral("VYRMonitor"));
        if (old_folder) {
            QVERIFY(QDir().mkpath(old_path));
            // A marker file, to tell a folder that was moved from one newly made under the same
            // name.
            touch(old_path + QStringLiteral("/events.db"));
        }
        if (old_is_file)
            touch(old_path);
        if (new_folder)
            QVERIFY(QDir().mkpath(new_path));
        // std::nullopt removes the variable, so a value set on the machine running the tests
        // cannot take precedence over APPDATA.
        const ScopedEnv v("VYR_MONITOR_HOME", std::nullopt);
        const ScopedEnv o("OSTREL_MONITOR_HOME", std::nullopt);
        const ScopedEnv appdata("APPDATA", at8(QString()));

        QCOMPARE(data_dir(), at(QStringLiteral("VYRMonitor")));
        QVERIFY(QFileInfo(new_path).isDir());
        QCOMPARE(QFileInfo::exists(new_path + QStringLiteral("/events.db")), moved);
        // The old path survives only if it existed and was not moved. In the "both" row that is
        // !false && (true || false), so it must still be there.
        QCOMPARE(QFileInfo::exists(old_path), !moved && (old_folder || old_is_file));
        if (old_is_file)
            QVERIFY(QFileInfo(old_path).isFile());
    }

    void a_file_where_the_folder_belongs()
    {
        touch(at(QStringLiteral("VYRMonitor")));
        // migrate_folder() answers with the new path without failing, even though a file sits
        // there. The error comes from data_dir(), which needs a folder.
        QCOMPARE(migrate_folder(at(QStringLiteral("OstrelMonitor")), at(QStringLiteral("VYRMonitor"))), at(QStringLiteral("VYRMonitor")));
        const ScopedEnv v("VYR_MONITOR_HOME", std::nullopt);
        const ScopedEnv o("OSTREL_MONITOR_HOME", std::nullopt);
        const ScopedEnv appdata("APPDATA", at8(QString()));
        QVERIFY_THROWS_EXCEPTION(OSError, data_dir());
    }

    void empty_appdata_is_the_working_folder()
    {
        const QString former = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_->path()));
        const ScopedEnv v("VYR_MONITOR_HOME", std::nullopt);
        const ScopedEnv o("OSTREL_MONITOR_HOME", std::nullopt);
        const ScopedEnv appdata("APPDATA", QByteArray());
        const QString folder = data_dir();
        // Restored before the checks, since a failing one returns at once and would leave later
        // tests in a folder about to be deleted.
        QDir::setCurrent(former);
        // An empty APPDATA gives a relative path, so where it leads depends on the working folder
        // of the moment.
        QCOMPARE(folder, QStringLiteral("VYRMonitor"));
        QVERIFY(QFileInfo(at(QStringLiteral("VYRMonitor"))).isDir());
    }

    void resolved_once_per_run()
    {
        const ScopedEnv first("VYR_MONITOR_HOME", at8(QStringLiteral("one")));
        QCOMPARE(data_dir(), at(QStringLiteral("one")));
        // Changing the variable after the first call has no effect, and the folder it now names is
        // not created either.
        const ScopedEnv second("VYR_MONITOR_HOME", at8(QStringLiteral("two")));
        QCOMPARE(data_dir(), at(QStringLiteral("one")));
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("two"))));
    }

    // Deleted while the program runs: the next call makes it again, so the
    // next save of the settings lands.
    void deleted_folder_is_made_again()
    {
        const ScopedEnv home("VYR_MONITOR_HOME", at8(QStringLiteral("data")));
        save_config(AppConfig{});
        // Takes config.json along with the folder, so the value read at the end can only come from
        // the second save.
        QVERIFY(QDir(at(QStringLiteral("data"))).removeRecursively());
        AppConfig changed;
        changed.initial_history_lines = 7;
        save_config(changed);
        QVERIFY(QFileInfo(data_dir()).isDir());
        QCOMPARE(load_config().initial_history_lines, 7);
    }

    // Other users of the machine may read none of it; a folder that an
    // environment variable names is the user's own choice and keeps its rights.
    void folder_for_this_user_alone_data()
    {
        // "named" puts the folder in VYR_MONITOR_HOME, "existed_open" creates it beforehand with
        // rights for everyone, and "alone" expects no rights for group and others.
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("existed_open");
        QTest::addColumn<bool>("alone");
        QTest::newRow("new folder of its own") << false << false << true;
        QTest::newRow("own folder left open by an earlier version") << false << true << true;
        QTest::newRow("new folder a variable names") << true << false << true;
        // The one case in which open rights stay. The program's own folder is closed even if it
        // already existed.
        QTest::newRow("existing folder a variable names") << true << true << false;
    }

    void folder_for_this_user_alone()
    {
#ifdef Q_OS_WIN
        QSKIP("the per-user application-data folder keeps its own rights");
#endif
        QFETCH(bool, named);
        QFETCH(bool, existed_open);
        QFETCH(bool, alone);
        // The named folder lies one level deeper, so its parent has to be made too.
        const QString folder = at(named ? QStringLiteral("named/data") : QStringLiteral("VYRMonitor"));
        const auto open_rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                               | QFileDevice::ExeOther;
        if (existed_open) {
            QVERIFY(QDir().mkpath(folder));
            // Set explicitly, because the rights mkpath() gives depend on the umask of the
            // process.
            QVERIFY(QFile::setPermissions(folder, open_rights));
        }
        const ScopedEnv v("VYR_MONITOR_HOME", named ? std::optional(QFile::encodeName(folder)) : std::nullopt);
        const ScopedEnv o("OSTREL_MONITOR_HOME", std::nullopt);
        const ScopedEnv appdata("APPDATA", at8(QString()));
        QCOMPARE(data_dir(), folder);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Compared in both directions: a row that expects open rights fails if they were taken
        // away.
        QCOMPARE((QFileInfo(folder).permissions() & others) == 0, alone);
        // Closing the folder to others must not lock out its owner, who needs all three rights to
        // list it and create files in it.
        QVERIFY(QFileInfo(folder).permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner));
    }

    void assets_beside_the_program()
    {
        QVERIFY(QDir::isAbsolutePath(app_dir()));
        // canonicalPath() resolves symbolic links, so a program started through a link still finds
        // the folder of the real file.
        QCOMPARE(app_dir(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
        QCOMPARE(asset(QStringLiteral("nothing.png")), app_dir() + QStringLiteral("/assets/nothing.png"));
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "test_data_folder.moc"
