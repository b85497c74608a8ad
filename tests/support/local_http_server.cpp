/*
 * Keeps the status word in a file whose path the server script is given, so set_word() changes the
 * answer by replacing that file while the server keeps running.
 */
#include "support/local_http_server.h"

#include <QSaveFile>

#include <stdexcept>

namespace {

// Replaced whole, so a request never sees half a word.
QString write_word(const QString& path, std::int64_t word)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(word) + "\r\n") < 0 || !file.commit())
        throw std::runtime_error("cannot write the status word");
    return path;
}

}  // namespace

// write_word() returns the path it wrote, which lets the initializer list put the first word in
// place before the peer is constructed.
LocalHttpServer::LocalHttpServer(std::int64_t word, const QString& address, int port)
    : address_(address)
    , word_file_(write_word(dir_.filePath(QStringLiteral("sys_state")), word))
    , peer_(QStringLiteral(VYR_TEST_SUPPORT_DIR "/status_http_server.py"),
            {word_file_, address, QString::number(port)}, QStringLiteral("web server"))
{
}

void LocalHttpServer::set_word(std::int64_t word)
{
    write_word(word_file_, word);
}
