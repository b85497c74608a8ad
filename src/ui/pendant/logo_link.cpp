/*
 * Lays an invisible button over the logo that opens the logo's address when clicked and paints a
 * tint only while hovered or pressed.
 */
#include "ui/pendant/logo_link.h"

#include "app/core/app_constants.h"
#include "ui/dialogs/desktop_links.h"
#include "ui/pendant/skin.h"

#include <QPainter>
#include <QUrl>

namespace tp {

QString address_label(const QString& url)
{
    const QString scheme = QStringLiteral("https://");
    return url.startsWith(scheme) ? url.mid(scheme.size()) : url;
}

LogoLink::LogoLink(QWidget* parent) : QAbstractButton(parent)
{
    setToolTip(address_label(LOGO_URL));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Without a browser a box gives the address.
    connect(this, &QAbstractButton::clicked, this,
            [this] { desktop_links::open(window(), APP_NAME, QUrl(LOGO_URL)); });
}

void LogoLink::paintEvent(QPaintEvent*)
{
    // At rest nothing is painted, so the skin shows through. Hover tracking brings the repaint
    // that adds or removes the tint.
    if (!underMouse() && !isDown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? QColor(0, 0, 0, 60) : QColor(255, 255, 255, 22));
    const double radius = height() * 0.18;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    p.end();
}

}  // namespace tp
