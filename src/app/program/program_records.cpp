#include "app/program/program_records.h"

bool ActiveProgram::holdable() const
{
    // Pieces are compared untrimmed and case-sensitively, as the controller writes them.
    const QStringList pieces = attributes.split(u',');
    return pieces.contains(QStringLiteral("Hold"));
}

QString Snapshot::current_text() const
{
    if (!lines || line <= 0 || line > lines->size())
        return {};
    return lines->at(line - 1);
}
