/*
 * Runs a Python script as a child process and talks to it through its standard streams. The
 * constructor starts it and waits for the line READY; later lines are read by wait_for() or by
 * stop(), and closing the child's input asks it to end. Both readers consume the same output, so a
 * line passed over by one is gone for the other.
 */
#include "support/sqlite_neighbour.h"

#include <QDeadlineTimer>

#include <stdexcept>

namespace {

const QString PYTHON = QStringLiteral("/usr/bin/python3");
constexpr int START_MS = 15000;
constexpr int STOP_MS = 20000;

QString mode_name(SqliteNeighbour::Mode mode)
{
    switch (mode) {
    case SqliteNeighbour::Mode::Reopen:
        return QStringLiteral("reopen");
    case SqliteNeighbour::Mode::Write:
        return QStringLiteral("write");
    case SqliteNeighbour::Mode::HoldAll:
        return QStringLiteral("hold_all");
    case SqliteNeighbour::Mode::Read:
        return QStringLiteral("read");
    case SqliteNeighbour::Mode::Hold:
        break;
    }
    return QStringLiteral("hold");
}

}  // namespace

SqliteNeighbour::SqliteNeighbour(Mode mode, const QString& path, int hold_ms)
{
    // The child's errors go straight to the test's own error output, which keeps them out of the
    // lines parsed here.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(PYTHON, {QStringLiteral(VYR_TEST_SUPPORT_DIR "/sqlite_neighbour.py"), mode_name(mode), path,
                            QString::number(hold_ms)});
    if (!process_.waitForStarted(START_MS))
        throw std::runtime_error("cannot start " + PYTHON.toStdString() + ": " + process_.errorString().toStdString());
    if (!wait_for("READY", START_MS))
        throw std::runtime_error("the SQLite neighbour did not get going");
}

SqliteNeighbour::~SqliteNeighbour()
{
    if (process_.state() != QProcess::NotRunning)
        stop();
}

bool SqliteNeighbour::wait_for(const QByteArray& line, int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        while (process_.canReadLine()) {
            if (process_.readLine().trimmed() == line)
                return true;
        }
        // Checked only after the buffered lines are used up, so a line printed just before the
        // child ended is still found.
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired()
            || !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
}

int SqliteNeighbour::stop(QByteArray* failure)
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(STOP_MS)) {
        process_.kill();
        process_.waitForFinished(STOP_MS);
    }
    // Stays -1 when no ROUNDS line is left to read, as after a kill that came before it; "ROUNDS
    // 12" gives 12.
    int rounds = -1;
    while (process_.canReadLine()) {
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("ROUNDS "))
            rounds = line.mid(7).toInt();
        else if (line.startsWith("FAILED") && failure)
            *failure = line;
    }
    return rounds;
}
