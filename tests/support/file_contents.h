#pragma once

#include <QByteArray>
#include <QString>

// The bytes of the file at `path`; empty when it cannot be read.
QByteArray read_file(const QString& path);

// Writes `bytes` over the file at `path`, failing the running test when the
// file cannot be written whole.
void write_file(const QString& path, const QByteArray& bytes);
