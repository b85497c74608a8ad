/*
 * Hands an address to the given opener, or else to the desktop, and turns a false result into a
 * warning box.
 */
#include "ui/dialogs/desktop_links.h"

#include "ui/dialogs/message_box.h"

#include <QDesktopServices>

namespace desktop_links {

void open(QWidget* parent, const QString& title, const QUrl& url, const Opener& opener)
{
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        message_box::warning(parent, title, QStringLiteral("Não foi possível abrir o endereço:\n") + url.toString());
}

}  // namespace desktop_links
