#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The records in which a reading of a robot's running program is carried:
// the frames of a call chain, the active and loaded programs of the
// controller's listings, the position worked out from a call chain, and the
// finished reading (Snapshot), the one record that leaves the program reader.

// One frame of a program's call chain.
struct Frame {
    Frame(QString routine, QString owner, int line, QString kind, QString status)
        : routine(std::move(routine)), owner(std::move(owner)), line(line), kind(std::move(kind)),
          status(std::move(status))
    {
    }

    QString routine;  // the routine (or program body) executing in this frame
    QString owner;    // the program owning the routine, as listed
    int line;         // the line being executed in the owner's source
    QString kind;     // "Call", "Chamada" and "Main" mark frames of user programs
    QString status;   // the rest of the frame line, never empty; "-" for none

    friend bool operator==(const Frame&, const Frame&) = default;
};

// One program the program-state listing reports as active.
struct ActiveProgram {
    explicit ActiveProgram(QString name, QString attributes = {}, QString state = {}, int line = 0, int arm = 0,
                           QList<Frame> chain = {})
        : name(std::move(name)), attributes(std::move(attributes)), state(std::move(state)), line(line), arm(arm),
          chain(std::move(chain))
    {
    }

    QString name;
    QString attributes;  // attribute words separated by commas, as listed
    QString state;
    int line;
    int arm;             // 0 when the listing names none
    QList<Frame> chain;  // innermost frame first

    // One of the comma-separated attribute pieces is exactly "Hold": a motion program.
    bool holdable() const;

    friend bool operator==(const ActiveProgram&, const ActiveProgram&) = default;
};

// One program the memory listing reports as loaded.
struct LoadedProgram {
    explicit LoadedProgram(QString name, QString codfile = {}, QString varfile = {}, QString ctime = {})
        : name(std::move(name)), codfile(std::move(codfile)), varfile(std::move(varfile)), ctime(std::move(ctime))
    {
    }

    QString name;
    QString codfile;  // controller path of the compiled program (.cod)
    QString varfile;  // controller path of its variable file
    QString ctime;    // compile time as listed; empty for "-"

    friend bool operator==(const LoadedProgram&, const LoadedProgram&) = default;
};

// A call-chain entry: program name and line.
using ChainEntry = std::pair<QString, int>;

// Where a motion program is, worked out from its call chain.
struct Position {
    Position(QString program, int line, QString main, QString state, QString waiting_in = {}, QString status = {},
             QString inner = {}, QList<ChainEntry> chain = {})
        : program(std::move(program)), line(line), main(std::move(main)), state(std::move(state)),
          waiting_in(std::move(waiting_in)), status(std::move(status)), inner(std::move(inner)),
          chain(std::move(chain))
    {
    }

    QString program;     // the program whose line is current
    int line;            // the current line in `program`
    QString main;        // the motion program's name
    QString state;       // the motion program's state word
    QString waiting_in;  // the routine the current line called and waits in
    QString status;      // the innermost frame's status
    QString inner;       // "routine: status" of a deeper innermost frame
    QList<ChainEntry> chain;  // user-program frames, outermost first

    friend bool operator==(const Position&, const Position&) = default;
};

// One reading of a robot's running program. Made fresh for every reading and
// never changed once handed on, so threads share it without a lock.
struct Snapshot {
    bool ok = false;        // the program-state listing was read and understood
    QString error;          // why no program is shown
    QString main;           // the chosen arm's motion program
    QString program;        // the program owning the current line
    int line = 0;           // current line, from 1; 0 when no position was found
    QString state;          // the motion program's state word
    QString waiting_in;     // the routine the current line called and waits in
    QString status;         // the innermost frame's status
    QString inner;          // "routine: status" of a deeper innermost frame
    QList<ChainEntry> chain;            // outermost first
    std::optional<QStringList> lines;   // source text of `program`; absent when none could be had
    QString text_note;      // why there is no source text
    QString text_source;    // where `lines` came from
    QStringList symbols;    // identifiers of the compiled program, sorted
    QString compiled;       // compile time of `program`
    int arm = 0;            // the arm shown
    QList<int> arms;        // every arm running a motion program, ascending
    QString read_at;        // local time of the reading, "HH:MM:SS"
    double seconds = 0.0;   // how long the reading took

    // The source line at `line`, or empty when there is none.
    QString current_text() const;
    // What the current line waits for: (signal or condition, value), the
    // value empty when none is written. A WAIT FOR or a wait call on the
    // line, else a signal argument of the call of `waiting_in` on it.
    std::optional<std::pair<QString, QString>> waiting_for() const;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Q_DECLARE_METATYPE(Snapshot)
