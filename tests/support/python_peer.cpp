/*
 * Runs a Python script as a child process and blocks until its first output line has given the
 * port. Destruction closes the script's standard input, which is its signal to exit, and kills it
 * if it has not ended within three seconds.
 */
#include "support/python_peer.h"

#include <stdexcept>

namespace {

const QString PYTHON = QStringLiteral("/usr/bin/python3");
constexpr int START_MS = 15000;

}  // namespace

PythonPeer::PythonPeer(const QString& script, const QStringList& arguments, const QString& what)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(PYTHON, QStringList{script} + arguments);
    if (!process_.waitForStarted(START_MS))
        throw std::runtime_error("cannot start " + PYTHON.toStdString() + ": " + process_.errorString().toStdString());
    // Data can arrive before a whole line has, so this waits again until a line break is in. The
    // time-out covers one wait, not the loop.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(START_MS))
            throw std::runtime_error("the " + what.toStdString() + " did not report its port");
    }
    const QByteArray line = process_.readLine().trimmed();
    if (!line.startsWith("PORT "))
        throw std::runtime_error("unexpected output from the " + what.toStdString() + ": " + line.toStdString());
    port_ = line.mid(5).toInt();
}

PythonPeer::~PythonPeer()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}
