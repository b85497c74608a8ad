#pragma once

#include "app/core/build_settings.h"

#include <QString>

// The program's identity texts.
inline const QString APP_NAME = QStringLiteral("VYR Monitor");
inline const QString APP_FOLDER = QStringLiteral("VYRMonitor");
inline const QString OLD_FOLDER = QStringLiteral("OstrelMonitor");
inline const QString VERSION = QStringLiteral("0.3.4");
// What the program calls itself in the requests it makes.
inline const QString USER_AGENT = QStringLiteral("VYRMonitor/") + VERSION;
inline const QString DISCLAIMER = QStringLiteral(
    "Este programa é fornecido \"no estado em que se encontra\", sem garantias de qualquer tipo. "
    "Ele apenas acompanha os registros dos controladores e não substitui os dispositivos de "
    "segurança nem os procedimentos de manutenção da planta.");

// The name of the named mutex that shows an installer the program is running.
inline const QString RUNNING_MUTEX = QStringLiteral("VYRMonitor_Veltrano");
// The taskbar identity (Windows application user model id).
inline const QString APP_USER_MODEL_ID = QStringLiteral("Veltrano.VYRMonitor");
inline const QString DESKTOP_FILE_NAME = QStringLiteral("veltrano-ostrelmonitor");

// The maker's web page, opened from the pendant's logo and the help window.
inline const QString SITE = QStringLiteral("https://") + SITE_HOST;
