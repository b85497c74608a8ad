#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The bytes of the file at `path`; empty when it cannot be read.
QByteArray read_file(const QString& path);

// Writes `bytes` over the file at `path`, failing the running test when the
// file cannot be written whole.
void write_file(const QString& path, const QByteArray& bytes);

// The SHA-256 of the file's bytes, in hexadecimal; empty when there is no file.
QString file_digest(const QString& path);
// The digests of an SQLite file and of the side files SQLite keeps beside
// it in WAL mode (-wal, -shm), in that order.
QStringList database_digests(const QString& path);
