/*
 * Locates the running program's folder and builds asset paths from it.
 */
#include "app/core/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

QString app_dir()
{
    QString executable = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
#ifdef Q_OS_LINUX
    // Without an application object there is no path to ask for; canonicalFilePath() resolves this
    // link to the executable.
    if (executable.isEmpty())
        executable = QStringLiteral("/proc/self/exe");
#endif
    return QFileInfo(QFileInfo(executable).canonicalFilePath()).absolutePath();
}

QString asset(const QString& name)
{
    return app_dir() + QStringLiteral("/assets/") + name;
}
