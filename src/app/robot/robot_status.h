#pragma once

#include <QString>

// The connection statuses of a robot's poller, in the order the poller
// declares them. Each text equals its name; the look (status labels and
// colours) and the monitoring code key on them.
namespace robot_status {

inline const QString CONNECTING = QStringLiteral("CONNECTING");
inline const QString ONLINE = QStringLiteral("ONLINE");
inline const QString OFFLINE = QStringLiteral("OFFLINE");
inline const QString RETRYING = QStringLiteral("RETRYING");
inline const QString AUTH = QStringLiteral("AUTH");
inline const QString NOFILE = QStringLiteral("NOFILE");
inline const QString ERROR = QStringLiteral("ERROR");
inline const QString PAUSED = QStringLiteral("PAUSED");

}  // namespace robot_status
