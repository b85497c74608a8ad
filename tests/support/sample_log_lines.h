#pragma once

#include <QString>

// Controller log lines in the default format, one of each kind the tests need.
namespace sample_log {

inline const QString MODE_LINE = QStringLiteral("2024-05-02 09:00:00 100.30000/00 SYS : Sistema em AUTO-L estado");
inline const QString FAULT_LINE = QStringLiteral("2024-05-02 10:00:01 123.28965/04 SYS : Emergência acionada");
inline const QString INFO_LINE = QStringLiteral("2024-05-02 10:00:02 124.11111/00 SYS : Programa iniciado");
inline const QString OTHER_INFO = QStringLiteral("2024-05-02 10:00:03 125.11112/00 SYS : Ciclo concluído");
inline const QString COLLISION_LINE = QStringLiteral("2024-05-02 10:00:04 126.28970/05 SYS : Colisão detectada");

}  // namespace sample_log
