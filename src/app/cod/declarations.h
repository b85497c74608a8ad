#pragma once

#include "app/cod/bytes.h"
#include "app/cod/limits.h"
#include "app/cod/names.h"

#include <QHash>
#include <QStringList>

#include <utility>

// The declaration area of a .cod file: a gap-free run of items (comments,
// blank lines, the PROGRAM item, CONST sections and constants, VAR
// declarations, routines with their locals and bodies), each opened by its
// kind byte, from a declaration start up to the main BEGIN marker.
namespace cod {

// Type code to type word; 6, 7 and 8 are the positional types.
const QHash<int, QString>& TYPES();
// c is an array type code when c - ARRAY_BASE is a code of TYPES.
constexpr int ARRAY_BASE = 30;

// The declaration walker of one decoding attempt. It walks item by item from
// a start offset, so that one walker serves every BEGIN marker behind its
// start: the items it meets do not depend on where the walk is to end.
class Header {
public:
    // Keeps its lines within `budget`; without one it only walks (what its
    // lines would be still decides how it goes on).
    Header(Bytes d, const ModuleTable& mods, const NameTable& names, Budget* budget);

    // Walks from `start` to the BEGIN marker at `begin` and returns the
    // lines; CodError "declarações não terminam no BEGIN" when the items do
    // not end there. Other failures of the items pass out unchanged.
    const QStringList& parse(qint64 start, qint64 begin);

    // Puts the cursor at `start`, then decodes one item at the cursor.
    void start_at(qint64 start) { p_ = start; }
    void step();
    qint64 position() const { return p_; }

    // What decides how the walk goes on from its position: two walkers at
    // the same position in the same state write the same lines from there.
    bool same_course(const Header& other) const
    {
        return p_ == other.p_ && in_var_ == other.in_var_ && has_program_ == other.has_program_;
    }

    QString program_line() const;
    qint64 constant(qint64 p);
    qint64 var(qint64 p);
    qint64 local_var(qint64 p);
    std::pair<QString, quint32> array(int base, Bytes rest) const;
    qint64 routine(qint64 p);
    qint64 local_declarations(qint64 p);

    const QStringList& lines() const { return lines_; }
    bool in_var() const { return in_var_; }
    qsizetype unknown() const { return unknown_; }

private:
    struct Declared {
        QStringList names;
        qint64 next;
    };
    // The names of the variable item at p: `count` identifier entries one
    // after the other behind the smallest gap from `from` (at most `tries` -
    // 1 bytes) that lets them all be read, with that gap, the type
    // descriptor. CodError `unreadable` and p when no gap does.
    std::pair<Bytes, Declared> declared_names(qint64 p, qint64 from, int count, int tries,
                                              const QString& unreadable) const;
    QString size(quint32 value) const;
    void emit(QString line);
    // A variable item of no names: a VAR heading, 3 bytes.
    qint64 var_heading(qint64 p);
    QString comment(qint64 text_at, int n) const;

    Bytes d_;
    const ModuleTable& mods_;
    const NameTable& names_;
    Budget* budget_;
    QStringList lines_;
    bool in_var_ = false;
    bool has_program_ = false;  // a line beginning "PROGRAM " was written
    qsizetype unknown_ = 0;
    qint64 p_ = 0;
};

}  // namespace cod
