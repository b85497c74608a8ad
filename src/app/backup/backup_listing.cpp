// Building remote paths, and the user's text for a failure of the backup
// session.
#include "app/backup/backup.h"

#include "app/ftp/ftp_errors.h"
#include "app/net/socket.h"

namespace backup {

QString _join(const QString& folder, const QString& name)
{
    // Trailing slashes are dropped before one is added, so "/" and "" both give "/A" for the name
    // "A", and "/X//" gives "/X/A".
    qsizetype end = folder.size();
    while (end > 0 && folder.at(end - 1) == u'/')
        --end;
    return folder.left(end) + u'/' + name;
}

QString _describe(const std::exception& error)
{
    const auto* ours = dynamic_cast<const Error*>(&error);
    QString text = ours ? ours->message() : QString::fromUtf8(error.what());
    // An error made without a message, such as Cancelled, shows its type name, so the result is
    // never blank.
    if (text.isEmpty())
        text = ours ? QString::fromLatin1(ours->type_name()) : QStringLiteral("Exception");
    // Other temporary replies, such as a 450, fall through and come back as the server worded
    // them.
    if (dynamic_cast<const FtpTransientError*>(&error) && text.startsWith(QLatin1String("421")))
        return QStringLiteral("Controlador ocupado (sessões FTP esgotadas): ") + text;
    if (dynamic_cast<const net::ConnectionClosedError*>(&error))
        return QStringLiteral("A conexão caiu");
    if (dynamic_cast<const OSError*>(&error))
        return QStringLiteral("Sem conexão: ") + text;
    return text;
}

}  // namespace backup
