/*
 * Describes the wanted screens in a JSON file and points Qt's platform variable at it. The file is
 * written and closed by the time the function returns, so it is complete when the application
 * object is made.
 */
#include "support/offscreen_screens.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

void use_offscreen_screens(const QList<QRect>& screens)
{
    QJsonArray list;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect& r = screens.at(i);
        // Names count from 1: the first screen is "tela1".
        list.append(QJsonObject{{"name", QStringLiteral("tela%1").arg(i + 1)},
                                {"x", r.x()},
                                {"y", r.y()},
                                {"width", r.width()},
                                {"height", r.height()}});
    }
    const QJsonObject config{{"windowFrameMargins", false}, {"screens", list}};
    // Read when the platform starts; removed when the program ends.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(config).toJson());
    // encodeName() gives the path in the bytes the file system uses, so a folder with accents in
    // its name still works.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(path));
}
