#pragma once

#include <QString>
#include <QStringList>

// The connection status names of a robot, as its worker reports them (the
// main window also gives PAUSED and AUTH to robots that get no worker).
// Each text equals its own name.
inline const QString CONNECTING = QStringLiteral("CONNECTING");
inline const QString ONLINE = QStringLiteral("ONLINE");
inline const QString RETRYING = QStringLiteral("RETRYING");
inline const QString OFFLINE = QStringLiteral("OFFLINE");
inline const QString AUTH = QStringLiteral("AUTH");
inline const QString NOFILE = QStringLiteral("NOFILE");
inline const QString ERROR = QStringLiteral("ERROR");
inline const QString PAUSED = QStringLiteral("PAUSED");

// Every status name, in declaration order.
inline const QStringList ROBOT_STATUSES = {CONNECTING, ONLINE, RETRYING, OFFLINE, AUTH, NOFILE, ERROR, PAUSED};
