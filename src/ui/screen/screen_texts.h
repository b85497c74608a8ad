#pragma once

#include "app/events/listed_event.h"
#include "app/program/program_records.h"
#include "app/util/regex.h"
#include "ui/events/events_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The pendant screen's vocabulary (its modes, its waiting text, the names of
// PLC signals) and the texts it shows, worked out from what it is handed.
// Everything here is a pure function of its arguments.
namespace tp {

// The screen modes. A mode is also the text the header shows for it and the
// payload of mode_changed; modes compare as exact, case-sensitive texts.
// BACKUP_PAGE ("BACKUP") is not the desktop's menu key BACKUP ("backup").
inline const QString PROGRAM = QStringLiteral("PROGRAMA");
inline const QString ALARMS = QStringLiteral("ALARMES");
inline const QString SPLIT = QStringLiteral("PROGRAMA + ALARMES");
inline const QString MENU = QStringLiteral("MENU");
inline const QString ROBOTS_PAGE = QStringLiteral("ROBÔS");
inline const QString BACKUP_PAGE = QStringLiteral("BACKUP");

// The modes in which a menu page replaces the body of the screen.
inline const QStringList MENU_PAGES = {MENU, ROBOTS_PAGE, BACKUP_PAGE};

// The three views and the three menu pages.
inline bool is_mode(const QString& text)
{
    return text == PROGRAM || text == ALARMS || text == SPLIT || MENU_PAGES.contains(text);
}

// What the program page shows until the first reading of the running program.
inline const QString WAITING = QStringLiteral("Aguardando a primeira leitura do programa em execução…");

// What the program page shows for a robot whose program reading is off
// (its "Leitura do programa" is "desligada"), and where to switch it on.
inline const QString READING_OFF = QStringLiteral(
    "Leitura do programa desligada para este robô.\n"
    "Para ligar, escolha um intervalo em Configurações › Robô › Leitura do programa (MENU › Setup).");

// The name of a PLC signal, as a whole text: "I" or "O", two to four digits,
// an underscore and one or more word characters (Unicode digits and letters).
extern const Regex PLC_SIGNAL;
bool is_plc_signal(const QString& name);

// The program is held: its state word, in lower case, starts with "held" or
// is "hold".
bool is_held(const Snapshot& snap);

// The reading found a motion program and where it stands: a call chain, or a
// current program of its own when the controller lists no chain for it.
bool shows_program(const Snapshot& snap);

// The state cell of a running program: "HOLD" while held, "Run" for exactly
// "Running", else the state word as listed.
QString state_text(const Snapshot& snap);

// The call chain on one line, outermost first: "A (57) → B (12)".
QString chain_text(const QList<ChainEntry>& chain);

// The compile time and the origin of the source text, one line each, without
// the lines whose value is empty.
QString origin_text(const Snapshot& snap);

// The wait bar's text, after its painted hourglass: what the current line
// waits for (a PLC signal and its value), else the routine the program is
// stopped in; none when the reading shows neither.
std::optional<QString> wait_bar_text(const Snapshot& snap);

// The page shown in place of a listing whose source text is missing: comment
// lines with the program, the current line, why the text is missing, the
// call stack and the PLC signals of the compiled program.
QString no_text_message(const Snapshot& snap);

// The display name of a robot, or its id when the map has none.
QString robot_name(const RobotNames& names, const QString& robot_id);

// The header's message icon and line: the newest pending fault, else the
// newest message, else none. kind is "alarm", "warning", "info" or "none".
struct MessageLook {
    QString kind;
    QString icon;
    QString text;
    QString tooltip;

    friend bool operator==(const MessageLook&, const MessageLook&) = default;
};
MessageLook message_look(const QList<EventPtr>& pending, const EventPtr& latest, const RobotNames& names);

// The title and text of an information box.
struct BoxText {
    QString title;
    QString text;

    friend bool operator==(const BoxText&, const BoxText&) = default;
};

// The "Evento" box of one event.
BoxText event_box(const ListedEvent& ev, const RobotNames& names);

// The box of the running program: its call chain, where it is stopped, the
// current line and where its text came from; a "Programa" box with the
// reading's error (or that no motion program runs) when it shows no program.
BoxText chain_box(const std::optional<Snapshot>& snap);

// The flash after copying n log lines.
QString copied_text(int lines);

}  // namespace tp
