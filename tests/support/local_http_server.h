#pragma once

#include "support/python_peer.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// A real web server for integration tests, answering "/get?sys_state" as a
// controller does with the status word the test sets: Python's http.server
// run with /usr/bin/python3 on 127.0.0.1 and a free port (or another loopback
// address and a fixed port). It starts in the constructor
// (std::runtime_error when it cannot) and stops on destruction.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::int64_t word = 0, const QString& address = QStringLiteral("127.0.0.1"),
                             int port = 0);

    QString host() const { return address_; }
    int port() const { return peer_.port(); }

    // The word every later request is answered with.
    void set_word(std::int64_t word);

private:
    QString address_;
    QTemporaryDir dir_;
    QString word_file_;
    PythonPeer peer_;
};
