#include "app/ftp/log_folder.h"

#include <QSet>
#include <QTest>

#include <optional>

namespace {

// "name=time" entries; a time of "-" stands for a refused one.
LogTimes times_of(const QStringList& entries)
{
    LogTimes times;
    for (const QString& entry : entries) {
        const QString time = entry.section(u'=', 1);
        times.insert(entry.section(u'=', 0, 0), time == u"-" ? QString() : time);
    }
    return times;
}

QStringList names_of(const QStringList& entries)
{
    QStringList names;
    for (const QString& entry : entries)
        names.append(entry.section(u'=', 0, 0));
    return names;
}

// One poll's locate: the folder lists `now` ("name=time", in listing order)
// and learns the time of every name it asks.
QStringList locate(LogFolder& folder, const QStringList& now, const std::optional<QString>& followed)
{
    const LogTimes times = times_of(now);
    folder.list(names_of(now));
    const QStringList asked = folder.to_time(followed);
    for (const QString& name : asked)
        folder.learn(name, times.value(name));
    return asked;
}

// "name=time/size" entries: the times and the listed sizes (none without "/size").
std::pair<LogTimes, LogSizes> listing_of(const QStringList& entries)
{
    QStringList timed;
    LogSizes sizes;
    for (const QString& entry : entries) {
        timed.append(entry.section(u'/', 0, 0));
        if (entry.contains(u'/'))
            sizes.insert(entry.section(u'=', 0, 0), entry.section(u'/', 1).toLongLong());
    }
    return {times_of(timed), sizes};
}

std::optional<QString> followed_of(const QString& name)
{
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

}  // namespace

class TestLogFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Which file a poll follows and which others it reads first, from the
    // folder stored with the position and the times the server tells now.
    void choice_data()
    {
        QTest::addColumn<QStringList>("stored");  // "name=time"; none: nothing stored yet
        QTest::addColumn<QStringList>("now");
        QTest::addColumn<QString>("followed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("written");  // written_since(followed, chosen)

        const QStringList rotated{"h1=01", "h2=03", "h3=02", "h4=04"};
        QTest::newRow("nothing stored: the newest by time, the files between by time")
            << QStringList{} << rotated << "h1" << "h4" << QStringList{"h3", "h2"};
        QTest::newRow("nothing stored, first read") << QStringList{} << rotated << "" << "h4" << QStringList{};
        QTest::newRow("nothing stored: a refused time ranks lowest")
            << QStringList{} << QStringList{"h2=-", "h1=01"} << "h1" << "h1" << QStringList{};
        QTest::newRow("nothing changed") << QStringList{"h1=05", "h2=03"} << QStringList{"h1=05", "h2=03"} << "h1"
                                         << "h1" << QStringList{};
        QTest::newRow("the followed file grew") << QStringList{"h1=05", "h2=03"} << QStringList{"h1=06", "h2=03"}
                                                << "h1" << "h1" << QStringList{};
        QTest::newRow("rotated twice, times agree") << QStringList{"h1=05"} << QStringList{"h1=06", "h3=08", "h2=07"}
                                                    << "h1" << "h3" << QStringList{"h2"};
        QTest::newRow("clock set back: new files stamped before the followed one")
            << QStringList{"h1=05"} << QStringList{"h1=05", "h2=02", "h3=03"} << "h1" << "h3" << QStringList{"h2"};
        QTest::newRow("clock set back, the followed file written after it too")
            << QStringList{"h1=05"} << QStringList{"h1=01", "h2=02", "h3=03"} << "h1" << "h3" << QStringList{"h2"};
        QTest::newRow("followed after the clock went back, nothing changed: kept though older")
            << QStringList{"h1=05", "h3=03"} << QStringList{"h1=05", "h3=03"} << "h3" << "h3" << QStringList{};
        QTest::newRow("followed file gone, nothing changed: the newest")
            << QStringList{"h1=05", "h2=03", "h3=04"} << QStringList{"h2=03", "h3=04"} << "h1" << "h3" << QStringList{};
        QTest::newRow("kept name, the full one renamed away")
            << QStringList{"cur=05"} << QStringList{"cur=07", "full=06"} << "cur" << "cur" << QStringList{"full"};
        QTest::newRow("ring of two names reused twice")
            << QStringList{"h1=05", "h2=04"} << QStringList{"h1=07", "h2=06"} << "h1" << "h1" << QStringList{"h2"};
        QTest::newRow("an old name reused for the newest log")
            << QStringList{"h1=05", "h2=03", "h3=04"} << QStringList{"h1=05", "h2=09", "h3=04"} << "h1" << "h2"
            << QStringList{};
        QTest::newRow("changed files oldest first, whatever their names")
            << QStringList{"h1=05"} << QStringList{"h1=05", "b=07", "a=08", "c=06", "d=09"} << "h1" << "d"
            << QStringList{"c", "b", "a"};
    }

    void choice()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, now);
        QFETCH(QString, followed);
        QFETCH(QString, chosen);
        QFETCH(QStringList, written);
        LogFolder folder;
        folder.load(times_of(stored));
        locate(folder, now, followed_of(followed));
        QCOMPARE(folder.to_follow(followed_of(followed)), chosen);
        if (!followed.isEmpty())
            QCOMPARE(folder.written_since(followed, chosen), written);
    }

    // A listed size that changed tells a log that grew, whatever its time
    // says: it is timed at once, out of the round, and followed; so is one
    // whose time stays the same (a server that counts minutes).
    void a_changed_size_tells_a_grown_log_data()
    {
        QTest::addColumn<QStringList>("stored");  // "name=time/size"
        QTest::addColumn<QStringList>("now");
        QTest::addColumn<QString>("followed");
        QTest::addColumn<QString>("chosen");

        QStringList old_logs;
        for (int i = 0; i < 20; ++i)
            old_logs.append(QStringLiteral("o%1=00/5").arg(i, 2, 10, QChar(u'0')));
        QTest::newRow("the current log timed behind an old one timed ahead")
            << old_logs + QStringList{"ahead=09/10", "cur=01/100"} << old_logs + QStringList{"ahead=09/10", "cur=02/200"}
            << "ahead" << "cur";
        QTest::newRow("a log grown under the same time")
            << QStringList{"h1=05/10", "h2=03/50"} << QStringList{"h1=05/10", "h2=03/80"} << "h1" << "h2";
        QTest::newRow("the followed log grown under the same time")
            << QStringList{"h1=05/10", "h2=03/50"} << QStringList{"h1=05/90", "h2=03/50"} << "h1" << "h1";
        QTest::newRow("no sizes listed: the times alone")
            << QStringList{"h1=05/10", "h2=03/50"} << QStringList{"h1=05", "h2=03"} << "h1" << "h1";
        QTest::newRow("no sizes stored: the times alone")
            << QStringList{"h1=05", "h2=03"} << QStringList{"h1=05/10", "h2=03/80"} << "h1" << "h1";
    }

    void a_changed_size_tells_a_grown_log()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, now);
        QFETCH(QString, followed);
        QFETCH(QString, chosen);
        const auto [stored_times, stored_sizes] = listing_of(stored);
        const auto [times, sizes] = listing_of(now);
        LogFolder folder;
        folder.load(stored_times, stored_sizes);
        QStringList names;
        for (const QString& entry : now)
            names.append(entry.section(u'=', 0, 0));
        folder.list(names, sizes);
        const QStringList asked = folder.to_time(followed);
        for (const QString& name : asked)
            folder.learn(name, times.value(name));
        QVERIFY(asked.contains(chosen));
        QCOMPARE(folder.to_follow(followed), chosen);

        // Stored as listed (the sizes stored stay where none are listed):
        // the next poll over the same listing finds nothing new.
        folder.settled(folder.settling({}));
        QCOMPARE(folder.stored_sizes(), sizes.isEmpty() ? stored_sizes : sizes);
        folder.list(names, sizes);
        for (const QString& name : folder.to_time(chosen))
            folder.learn(name, times.value(name));
        QCOMPARE(folder.written_since(chosen, chosen), QStringList{});
        QCOMPARE(folder.to_follow(chosen), chosen);
    }

    // A poll that stops before some of the files it meant to read stores the
    // others as it saw them: those it did not reach still count as new at
    // the next poll, which reads them, and nothing already read comes again.
    void unread_files_stay_new()
    {
        const QStringList now{"h1=05", "h2=02", "h3=03"};
        LogFolder folder;
        folder.load(times_of({"h1=05"}));
        locate(folder, now, QStringLiteral("h1"));
        QCOMPARE(folder.to_follow(QStringLiteral("h1")), QStringLiteral("h3"));
        const LogTimesChange change = folder.settling({QStringLiteral("h3")});
        QCOMPARE(change.put, times_of({"h2=02"}));
        QVERIFY(change.gone.isEmpty());
        folder.settled(change);

        // The next poll goes on in h2, where the last one stopped.
        locate(folder, now, QStringLiteral("h2"));
        QCOMPARE(folder.to_follow(QStringLiteral("h2")), QStringLiteral("h3"));
        QCOMPARE(folder.written_since(QStringLiteral("h2"), QStringLiteral("h3")), QStringList{});
        folder.settled(folder.settling({}));
        QCOMPARE(folder.stored(), times_of(now));

        // A name no longer listed leaves the stored folder.
        locate(folder, {"h3=03"}, QStringLiteral("h3"));
        QStringList gone = folder.settling({}).gone;
        gone.sort();
        QCOMPARE(gone, (QStringList{"h1", "h2"}));
    }

    // Each poll asks the followed file and every name never timed, and a
    // bounded number of the others, so that every name is asked again within
    // a bounded number of polls however many the folder holds.
    void every_name_is_asked_again_within_a_bound()
    {
        QStringList now;
        for (int i = 0; i < 100; ++i)
            now.append(QStringLiteral("h%1=%2").arg(i).arg(1000 + i));
        LogFolder folder;
        folder.load(times_of(now));
        const QString followed = QStringLiteral("h99");
        QSet<QString> asked;
        const int bound = 100 / (LogFolder::RETIMED_PER_POLL - 1) + 1;
        for (int poll = 0; poll < bound; ++poll) {
            const QStringList this_poll = locate(folder, now, followed);
            QVERIFY(this_poll.contains(followed));
            QVERIFY(this_poll.size() <= 1 + LogFolder::RETIMED_PER_POLL);
            asked.unite(QSet<QString>(this_poll.cbegin(), this_poll.cend()));
        }
        QCOMPARE(asked.size(), 100);

        // A new name is asked at once, beside the handful.
        const QStringList with_new = locate(folder, now + QStringList{"fresh=2000"}, followed);
        QVERIFY(with_new.contains(QStringLiteral("fresh")));
        QCOMPARE(with_new.size(), 2 + LogFolder::RETIMED_PER_POLL);
    }
};

QTEST_GUILESS_MAIN(TestLogFolder)
#include "test_log_folder.moc"
