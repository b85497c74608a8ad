#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

// Reading the lines of a folder listing (LIST) as controllers write them: in
// the DOS form or the Unix form. The log poll and the backup both read it.

// One whole line of a DOS-form listing, in any letter case: date, time with
// an optional AM or PM, then group 1 "<DIR>" or the size in bytes and group 2
// the name, inner blanks included.
extern const QRegularExpression DOS_LIST_LINE;

// One entry of a folder listing; no size for a folder or where none is shown.
struct ListEntry {
    QString name;
    bool is_dir = false;
    std::optional<qint64> size;

    friend bool operator==(const ListEntry&, const ListEntry&) = default;
};

// The entry of one listing line without its line end; absent for a line of
// neither form. A link of the Unix form is a file whose name is the rest of
// the line: "a -> b". The folder's own entries "." and ".." are entries too.
std::optional<ListEntry> parse_list_line(const QString& line);

// The entries of LIST lines in the DOS form or the Unix form, in order;
// unreadable lines and the entries "." and ".." are left out.
QList<ListEntry> parse_list(const QStringList& lines);

// Whether an entry is the folder itself or its parent.
bool is_dot_entry(const ListEntry& entry);
