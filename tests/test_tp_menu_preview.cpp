#include "app/util/rounding.h"
#include "support/widget_probe.h"
#include "ui/look/theme.h"
#include "ui/pages/tp_menu.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using tp::DesktopPage;
using tp::RobotsPage;

namespace {

const QString PREVIEW_DIR = QStringLiteral(VYR_BUILD_DIR "/menu_preview");
const QColor PAGE_BACKGROUND(QStringLiteral("#e9eff4"));

// A menu page as the pendant screen holds it: filling a host that carries the
// pendant style sheet at the page's scale.
class StyledHost {
public:
    StyledHost(tp::KeyPage* page, double s, QSize base)
    {
        host.setStyleSheet(tp_style(s));
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        host.resize(rounding::scaled(base.width(), s), rounding::scaled(base.height(), s));
        host.show();
    }

    QWidget host;
};

// The hint line is left-aligned: its right end shows the page beneath it.
QPoint beside_hint(const QWidget& page, const QLabel& hint)
{
    const QRect r = hint.geometry();
    return QPoint(page.width() - 3, r.center().y());
}

}  // namespace

// For a person to look at: both menu pages in the pendant style at three
// scales, under build/menu_preview.
class TestTpMenuPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void renders_both_pages_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("0.7") << 0.7;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.3") << 1.3;
    }

    void renders_both_pages()
    {
        QFETCH(double, scale);
        auto* desktop = new DesktopPage;
        StyledHost desktop_host(desktop, scale, QSize(960, 300));
        desktop->apply_scale(scale);
        desktop->select(tp::BACKUP);
        desktop->set_badge(tp::BACKUP, QStringLiteral("2/5"));
        desktop->tile(tp::IDE)->setAttribute(Qt::WA_UnderMouse);
        QVERIFY(QTest::qWaitForWindowExposed(&desktop_host.host));

        auto* robots = new RobotsPage;
        StyledHost robots_host(robots, scale, QSize(960, 330));
        robots->apply_scale(scale);
        robots->set_robots({{"r1", "Solda 1", "10.0.0.11", true},
                            {"r2", "Solda 2 com um nome longo demais", "10.0.0.12", true},
                            {"r3", "Paletizador", "10.0.0.13", false},
                            {"r4", "Pintura", "192.168.100.240", true}},
                           QStringLiteral("r1"));
        robots->set_badge("r1", QStringLiteral("alarm"), 3, QStringLiteral("Online"), QStringLiteral("#16a34a"));
        robots->set_badge("r2", QString(), 0, QStringLiteral("Reconectando"), QStringLiteral("#f59e0b"));
        robots->set_badge("r3", QStringLiteral("offline"), 0, QStringLiteral("Offline"), QStringLiteral("#dc2626"));
        robots->move_by(3);  // the keyboard mark on the last row
        QVERIFY(QTest::qWaitForWindowExposed(&robots_host.host));

        const QImage desktop_image = desktop_host.host.grab().toImage();
        const QImage robots_image = robots_host.host.grab().toImage();
        // The style sheet paints the pages' own background.
        QVERIFY(near(desktop_image.pixelColor(beside_hint(*desktop, *desktop->hint())), PAGE_BACKGROUND));
        QVERIFY(near(robots_image.pixelColor(beside_hint(*robots, *robots->hint())), PAGE_BACKGROUND));
        // The tiles fit side by side on the page.
        const tp::DesktopIcon* last = desktop->tiles().last();
        QVERIFY(last->mapTo(desktop, QPoint(last->width(), 0)).x() <= desktop->width());

        QImage sheet(std::max(desktop_image.width(), robots_image.width()),
                     desktop_image.height() + robots_image.height(), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.drawImage(0, 0, desktop_image);
        p.drawImage(0, desktop_image.height(), robots_image);
        p.end();
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        const QString file = PREVIEW_DIR + QStringLiteral("/menu_%1.png").arg(scale, 0, 'f', 1);
        QVERIFY2(sheet.save(file), qPrintable(file));
    }
};

QTEST_MAIN(TestTpMenuPreview)
#include "test_tp_menu_preview.moc"
