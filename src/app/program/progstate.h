#pragma once

#include "app/program/program_records.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Pure functions over what a controller tells of its running program: the
// wait condition of a source line, the program-state (progdata) and memory
// (memdata) listings, the motion program and where its call chain stands,
// which loaded program a shortened owner name stands for, and whether a text
// copy is the source of a compiled program. None keeps state or does I/O.
namespace progstate {

// Loaded programs by name exactly as the memory listing prints it.
using LoadedMap = QMap<QString, LoadedProgram>;

// ---- Wait condition

// The wait condition written on one source line, ignoring a "--" comment: the
// condition of a WAIT FOR statement with an empty value, else the first
// argument of a call of a routine whose name contains "wait" and the rest of
// its arguments as written. Absent when the line waits for nothing visible.
std::optional<std::pair<QString, QString>> parse_wait(const QString& line);

// The top-level arguments, stripped, of the first call of `routine` (any
// letter case, as a whole name) on one source line before its "--" comment.
// Brackets nest; quotes get no special treatment. Empty when no call.
QStringList call_args(const QString& line, const QString& routine);

// Whether a call argument names a digital signal: a named input or output
// such as I12_PartOk, or an indexed system signal such as $DIN[5].
bool is_signal_arg(const QString& argument);

// ---- Listings

// The active programs of a progdata listing, in listing order, each with its
// attributes, state, line, arm and call chain (innermost frame first).
// Unrecognised lines are skipped; no text makes it fail.
QList<ActiveProgram> parse_prog_data(const QString& text);

// The loaded programs of a memdata listing with their compiled file,
// variable file and compile time. A name listed twice keeps one entry, which
// later blocks of that name update.
LoadedMap parse_mem_data(const QString& text);

// ---- Motion program and position

// Frame kinds that mark frames of user programs.
inline const QSet<QString> PROGRAM_FRAME_TYPES{QStringLiteral("Call"), QStringLiteral("Chamada"),
                                               QStringLiteral("Main")};

// Each arm's motion program (the first holdable program listed for it), by
// ascending arm.
QMap<int, ActiveProgram> motion_programs(const QList<ActiveProgram>& programs);
// The motion program of `arm`, else that of the lowest arm; absent when none.
std::optional<ActiveProgram> motion_program(const QList<ActiveProgram>& programs, int arm);

// Where the user's code of a motion program stands: its innermost frame
// owned by a user program (an owner of a program frame), the routine that
// frame waits in, and the program frames from the outermost to it. Absent
// when the chain has frames but none is a program frame.
std::optional<Position> position(const ActiveProgram& program);

// The loaded programs a listed owner name may stand for: the name itself,
// unless the controller cut it short with a final "~"; then every loaded
// program with a compiled file whose name begins, in any letter case, with
// the rest, sorted.
QStringList candidates(const QString& owner, const LoadedMap& loaded);
// One program name for an owner: among several candidates the first that the
// caller's compiled file names, else the first; the owner itself when none.
QString resolve(const QString& owner, const LoadedMap& loaded,
                const std::optional<QSet<QString>>& caller_symbols = std::nullopt);

// ---- Compiled program and text copies

// The names stored in a compiled program with a length byte that agrees
// with them (2 to 64 characters), read from the bytes without decoding.
QSet<QString> cod_symbols(const QByteArray& data);
// The comment texts stored in a compiled program, stripped, in file order.
QStringList cod_comments(const QByteArray& data);
// The property date of a program text (its first "--$PROP_DATE:...$" tag), stripped.
std::optional<QString> prop_date(const QStringList& lines);
// The number of lines up to and including the last non-blank one.
qsizetype count_lines(const QStringList& lines);
// Whether a text copy is taken as the source of a compiled program: the same
// body comments and every stored name of 3 or more characters among its
// words; when the program decodes, also the same property date, BEGIN line
// and length.
bool text_matches_cod(const QStringList& lines, const QByteArray& cod);

// A controller path as the FTP server takes it: backslashes become "/", and
// without the colon style the first ":" goes (UD:\P\A.COD: UD/P/A.COD).
QString ftp_path(const QString& controller_path, bool colon_style);

}  // namespace progstate
