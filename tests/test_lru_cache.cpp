/*
 * Runs short scripts of puts and finds against a cache of three entries and compares what the
 * finds gave. Each row starts with an empty cache, and its keys and values are single words
 * because steps are split at spaces.
 */
#include "app/util/lru_cache.h"

#include <QString>
#include <QTest>

class TestLruCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Steps "put k v", "find k" (its value, or "-" for none); `seen` lists
    // what each find gave.
    void keeps_the_most_recently_used_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");

        QTest::newRow("within capacity") << QStringList{"put a 1", "put b 2", "find a", "find b"}
                                         << QStringList{"1", "2"};
        QTest::newRow("oldest goes") << QStringList{"put a 1", "put b 2", "put c 3", "put d 4", "find a", "find d"}
                                     << QStringList{"-", "4"};
        // The find makes a the newest and leaves b the oldest, so d pushes out b.
        QTest::newRow("a lookup keeps an entry")
            << QStringList{"put a 1", "put b 2", "put c 3", "find a", "put d 4", "find a", "find b"}
            << QStringList{"1", "1", "-"};
        // Putting a again renews it without adding an entry: the order becomes b, c, a, and d
        // pushes out b alone.
        QTest::newRow("replacing keeps the count")
            << QStringList{"put a 1", "put b 2", "put c 3", "put a 9", "put d 4", "find a", "find b", "find c"}
            << QStringList{"9", "-", "3"};
        QTest::newRow("missing key") << QStringList{"find x"} << QStringList{"-"};
    }

    void keeps_the_most_recently_used()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);

        LruCache<QString, QString> cache(3);
        QStringList found;
        for (const QString& step : steps) {
            const QStringList words = step.split(u' ');
            if (words.at(0) == QLatin1String("put")) {
                cache.put(words.at(1), words.at(2));
            } else {
                // The value is copied out at once, before a later put can evict the entry behind
                // the pointer.
                const QString* value = cache.find(words.at(1));
                found.append(value ? *value : QStringLiteral("-"));
            }
            // Checked after each step, so a passing overflow shows too.
            QVERIFY(cache.size() <= cache.capacity());
        }
        QCOMPARE(found, seen);
    }
};

QTEST_GUILESS_MAIN(TestLruCache)
#include "test_lru_cache.moc"
