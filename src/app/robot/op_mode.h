#pragma once

#include "app/events/event.h"

#include <QHash>
#include <QString>

#include <optional>

class Store;

// The operating mode the controller announces in its log ("Sistema em AUTO-L
// estado", "System in T1 state") and the position of the pendant's mode key
// switch it stands for: pure functions over constant tables, and the newest
// mode a robot's stored events announce.

inline const QString MANUAL = QStringLiteral("manual");
inline const QString LOCAL = QStringLiteral("local");
inline const QString REMOTE = QStringLiteral("remote");

// The label shown for each key-switch position.
inline const QHash<QString, QString> LABELS = {
    {MANUAL, QStringLiteral("Manual (programação)")},
    {LOCAL, QStringLiteral("Automático local")},
    {REMOTE, QStringLiteral("Automático remoto")},
};

struct OpMode {
    QString mode;      // the mode word, upper case ("AUTO-L", "T1")
    QString position;  // MANUAL, LOCAL, REMOTE, or empty for an unknown word
    QString since;     // the event's log_ts, else its received_at

    friend bool operator==(const OpMode&, const OpMode&) = default;
};

// The mode the event's message text announces; absent when it announces none.
// An unknown mode word still counts as a mode, with an empty position.
// Every text it accepts must pass MAY_ANNOUNCE_MODE (app/robot/mode_prefilter.h).
std::optional<OpMode> mode_of(const Event& ev);

// The mode of the robot's event stored last that announces one, however far
// back it lies: the order in which a running window takes them; absent when
// none does.
std::optional<OpMode> stored_mode(Store& store, const QString& robot_id);
