/*
 * Compares the exact bytes export_csv writes with literal CSV records, first for small hand-built
 * lists and then for a history read back from a Store. Each test writes below one temporary folder
 * and reads the result through contents(), so separators, quoting, the byte order mark and line
 * ends all count. The folder lives as long as the test object, so an export may find the file of
 * an earlier row at the same path and has to replace it.
 */
#include "app/events/export.h"
#include "app/events/store.h"
#include "app/util/errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The literal is split after the byte order mark because a hex escape takes as many hex digits as
// follow: joined, "\xBF" would swallow the "da" of "data".
const QByteArray BOM_AND_HEADER =
    "\xEF\xBB\xBF" "data_hora_log;recebido;robo;codigo;tipo;severidade;mensagem;linha_original\r\n";

// Code, category and severity keep the defaults of Event, which the records below show as two
// empty columns and INFO. The fixed received_at lets those records be written as literals.
Event sample(const QString& robot_id, const QString& raw, const QString& text, const QString& log_ts = {})
{
    Event e;
    e.robot_id = robot_id;
    e.raw = raw;
    e.text = text;
    e.log_ts = log_ts;
    e.received_at = QStringLiteral("2024-05-14 07:31:05");
    return e;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString path_;
    // Knows r1 alone, so that r9 shows the fallback: the robot's id stands in the name column.
    const QHash<QString, QString> names_ = {{QStringLiteral("r1"), QStringLiteral("Robô 1")}};

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("eventos.csv"));
    }

    void records_data()
    {
        QTest::addColumn<Event>("event");
        QTest::addColumn<QByteArray>("record");

        Event fault = sample("r1", "2024-05-14 07:31:02 1523.28965/04 SYS : Paragem local", "Paragem local",
                            "2024-05-14 07:31:02");
        fault.code = QStringLiteral("28965/04");
        fault.category = QStringLiteral("SYS");
        fault.severity = QStringLiteral("FALHA");
        // These three have no column; set here, they must leave no trace in the record.
        fault.is_history = true;
        fault.acked = true;
        fault.id = 7;
        QTest::newRow("all columns, robot named")
            << fault
            << QByteArray("2024-05-14 07:31:02;2024-05-14 07:31:05;Robô 1;28965/04;SYS;FALHA;Paragem local;"
                          "2024-05-14 07:31:02 1523.28965/04 SYS : Paragem local\r\n");
        QTest::newRow("unnamed robot, empty time stamp")
            << sample("r9", "x", "x") << QByteArray(";2024-05-14 07:31:05;r9;;;INFO;x;x\r\n");
        QTest::newRow("semicolon") << sample("r1", "a;b", "a") << QByteArray(";2024-05-14 07:31:05;Robô 1;;;INFO;a;\"a;b\"\r\n");
        // The inner quotes are doubled and the field is wrapped, so it ends in three quotes: two
        // for the one after oi, one closing.
        QTest::newRow("double quote doubled")
            << sample("r1", "diz \"oi\"", "oi") << QByteArray(";2024-05-14 07:31:05;Robô 1;;;INFO;oi;\"diz \"\"oi\"\"\"\r\n");
        QTest::newRow("bare line feed kept inside quotes")
            << sample("r1", "x", "linha\nquebrada") << QByteArray(";2024-05-14 07:31:05;Robô 1;;;INFO;\"linha\nquebrada\";x\r\n");
        QTest::newRow("carriage return") << sample("r1", "x", "a\rb") << QByteArray(";2024-05-14 07:31:05;Robô 1;;;INFO;\"a\rb\";x\r\n");
        QTest::newRow("blanks unquoted") << sample("r1", "  x  ", " x ") << QByteArray(";2024-05-14 07:31:05;Robô 1;;;INFO; x ;  x  \r\n");
    }

    void records()
    {
        QFETCH(Event, event);
        QFETCH(QByteArray, record);
        // The same event twice gives a count of 2 and two equal records under a single header:
        // duplicates are kept.
        QCOMPARE(export_csv(EventList{event, event}, path_, names_), std::int64_t(2));
        QCOMPARE(contents(path_), BOM_AND_HEADER + record + record);
    }

    void empty_list_replaces_the_file()
    {
        {
            // Longer than the header, so an export that did not truncate would leave a tail of x.
            // The inner scope closes the file before the export opens it.
            QFile old(path_);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(10000, 'x'));
        }
        QCOMPARE(export_csv(EventList{}, path_, {}), std::int64_t(0));
        QCOMPARE(contents(path_), BOM_AND_HEADER);
    }

    void unwritable_path()
    {
        const QString missing = dir_.filePath(QStringLiteral("nao/existe.csv"));
        try {
            export_csv(EventList{sample("r1", "x", "x")}, missing, names_);
            QFAIL("writing into a missing folder succeeded");
        } catch (const OSError& e) {
            QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(missing));
    }

    // The stored history goes out batch by batch, in display order.
    void from_the_store()
    {
        Store store(dir_.filePath(QStringLiteral("events.db")));
        EventList events;
        // Ten events past two batches, so the last batch is a partial one. The minutes wrap after
        // 60 events, so time stamps repeat and insertion order is not time order.
        for (int i = 0; i < 2 * EventCursor::BATCH + 10; ++i)
            events.append(sample("r1", QStringLiteral("linha; %1").arg(i), QStringLiteral("texto %1").arg(i),
                                QStringLiteral("2024-05-14 07:%1").arg(i % 60, 2, 10, QLatin1Char('0'))));
        store.commit_poll("r1", TailState(), events);

        const QString from_list = dir_.filePath(QStringLiteral("lista.csv"));
        // The expected order is therefore taken from the cursor, not from `events`.
        EventList in_order;
        EventCursor all = store.all_events();
        for (EventList batch = all.next_batch(); !batch.isEmpty(); batch = all.next_batch())
            in_order += batch;
        QCOMPARE(in_order.size(), events.size());
        QCOMPARE(export_csv(in_order, from_list, names_), std::int64_t(events.size()));

        // The first cursor has been read to its end, so the export gets a new one.
        EventCursor cursor = store.all_events();
        QCOMPARE(export_csv(cursor, path_, names_), std::int64_t(events.size()));
        QCOMPARE(contents(path_), contents(from_list));
        // One line end for each record plus the header's; no field here contains CR LF.
        QCOMPARE(contents(path_).count("\r\n"), events.size() + 1);
    }
};

QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
