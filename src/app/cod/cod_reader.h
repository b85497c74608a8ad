#pragma once

#include "app/util/errors.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The decoder of compiled PDL2 programs (.cod files of a C5G controller):
// decode() turns the bytes of a whole file into readable PDL2 text lines. It
// prefers partial output to failure: what it cannot read or name is written
// as an unknown mark between "‹" and "›" and the line is still written; only
// structural faults of the file raise CodError.
namespace cod {

// One indentation level.
inline const QString INDENT = QStringLiteral("  ");

struct Program {
    QString name;       // the program's own name, "?" when the file has none
    QStringList lines;  // declarations, "BEGIN", then the indented body
    qsizetype begin_line = 0;  // 1-based number of the "BEGIN" line
    qsizetype unknown = 0;     // statement lines holding an unknown mark
    QHash<quint32, QString> symbols = {};  // identifier id to name, as used
};

// A file that is not a compiled program, or whose structure cannot be
// followed. The message is Portuguese and shown to the user as it is.
class CodError : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "CodError"; }
};

// Decodes the whole content of a .cod file. Raises CodError and nothing else
// for content it cannot decode, whatever the bytes.
Program decode(const QByteArray& data);

}  // namespace cod
