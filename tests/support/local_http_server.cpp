#include "support/local_http_server.h"

#include <QSaveFile>

#include <stdexcept>

namespace {

const QString PYTHON = QStringLiteral("/usr/bin/python3");
constexpr int START_MS = 15000;

}  // namespace

LocalHttpServer::LocalHttpServer(std::int64_t word)
    : word_file_(dir_.filePath(QStringLiteral("sys_state")))
{
    set_word(word);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(PYTHON, {QStringLiteral(VYR_TEST_SUPPORT_DIR "/status_http_server.py"), word_file_});
    if (!process_.waitForStarted(START_MS))
        throw std::runtime_error("cannot start " + PYTHON.toStdString() + ": " + process_.errorString().toStdString());
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(START_MS))
            throw std::runtime_error("the web server did not report its port");
    }
    const QByteArray line = process_.readLine().trimmed();
    if (!line.startsWith("PORT "))
        throw std::runtime_error("unexpected output from the web server: " + line.toStdString());
    port_ = line.mid(5).toInt();
}

LocalHttpServer::~LocalHttpServer()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

void LocalHttpServer::set_word(std::int64_t word)
{
    // Replaced whole, so a request never sees half a word.
    QSaveFile file(word_file_);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(word) + "\r\n") < 0 || !file.commit())
        throw std::runtime_error("cannot write the status word");
}
