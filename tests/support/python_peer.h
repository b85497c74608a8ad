#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A test peer written in Python, run with Debian's /usr/bin/python3 (the first
// python3 on PATH may not see Debian's packages). The script prints
// "PORT <n>" once it listens and exits when its standard input closes. The
// constructor throws std::runtime_error when the peer does not come up.
class PythonPeer {
public:
    PythonPeer(const QString& script, const QStringList& arguments, const QString& what);
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};
