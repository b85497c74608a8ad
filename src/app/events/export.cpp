/*
 * Writes events as semicolon-separated UTF-8 text, from a list or from a cursor read in batches.
 * Both overloads drive one CsvFile: its constructor opens the file and writes the header,
 * write_event() adds a row, and finish() must come last to flush and return the row count. A
 * failed open, write or flush throws OSError and leaves the file in place.
 */
#include "app/events/export.h"

#include "app/events/store.h"
#include "app/util/errors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

namespace {

// Quotes only where a separator, quote or line break requires it, doubling inner quotes: a;"b"
// becomes "a;""b""".
QString quoted(const QString& field)
{
    static const QString special = QStringLiteral(";\"\r\n");
    if (std::none_of(field.begin(), field.end(), [](QChar c) { return special.contains(c); }))
        return field;
    QString escaped = field;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

class CsvFile {
public:
    CsvFile(const QString& path, const QHash<QString, QString>& robot_names)
        : file_(path), robot_names_(robot_names)
    {
        // Cleared so that fail() does not report a code left by an earlier call; if it is still 0
        // there, EIO is used.
        errno = 0;
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail();
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
        write("\xEF\xBB\xBF");
        write_record(HEADER);
    }

    void write_event(const Event& event)
    {
        // The fields must follow the column order of HEADER. A robot missing from the map appears
        // under its id.
        write_record({event.log_ts, event.received_at, robot_names_.value(event.robot_id, event.robot_id), event.code,
                      event.category, event.severity, event.text, event.raw});
        ++count_;
    }

    // Closes the file, making sure every buffered byte reached it.
    std::int64_t finish()
    {
        // QFile buffers writes, so a full disk may show only here, and close() returns no result
        // to test.
        if (!file_.flush())
            fail();
        file_.close();
        return count_;
    }

private:
    void write_record(const QStringList& fields)
    {
        QString line;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                line += QLatin1Char(';');
            line += quoted(fields[i]);
        }
        line += QStringLiteral("\r\n");
        write(line.toUtf8());
    }

    void write(const QByteArray& bytes)
    {
        if (file_.write(bytes) != bytes.size())
            fail();
    }

    [[noreturn]] void fail()
    {
        throw OSError(errno ? errno : EIO, QStringLiteral("%1: %2").arg(file_.fileName(), file_.errorString()));
    }

    QFile file_;
    // Held by reference: the caller's map must outlive this object, as it does within both export
    // functions.
    const QHash<QString, QString>& robot_names_;
    std::int64_t count_ = 0;
};

}  // namespace

std::int64_t export_csv(const EventList& events, const QString& path, const QHash<QString, QString>& robot_names)
{
    CsvFile csv(path, robot_names);
    for (const Event& event : events)
        csv.write_event(event);
    return csv.finish();
}

std::int64_t export_csv(EventCursor& events, const QString& path, const QHash<QString, QString>& robot_names)
{
    CsvFile csv(path, robot_names);
    // An empty batch marks the end. Rows are written batch by batch, so this loop never gathers
    // the whole result in memory.
    for (EventList batch = events.next_batch(); !batch.isEmpty(); batch = events.next_batch())
        for (const Event& event : batch)
            csv.write_event(event);
    return csv.finish();
}
