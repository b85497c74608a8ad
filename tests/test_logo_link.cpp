/*
 * Checks a clickable logo: the label cut from its web address, the page one click opens, and the
 * shade painted over it while hovered or held down. Clicks end in browser_, a recorder that lives
 * as long as the test object, so its list is emptied before each test. The label and shade tests
 * take their rows from the matching _data methods.
 */
#include "support/browser_recorder.h"
#include "support/widget_probe.h"
#include "ui/pendant/logo_link.h"
#include "ui/pendant/skin.h"

#include <QTest>
#include <QUrl>

using tp::LogoLink;

class TestLogoLink : public QObject {
    Q_OBJECT

    BrowserRecorder browser_;

private Q_SLOTS:
    // QtTest calls init() before each test function and each data row. Without the clearing, the
    // address left by the click test would make the press-and-drag test fail.
    void init() { browser_.opened.clear(); }

    void address_label_drops_only_a_leading_https_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        QTest::newRow("host and path") << "https://www.example.com.br/pt/" << "www.example.com.br/pt/";
        QTest::newRow("cut once") << "https://https://x.org" << "https://x.org";
        QTest::newRow("plain http whole") << "http://x.org" << "http://x.org";
        QTest::newRow("case-sensitive") << "HTTPS://x.org" << "HTTPS://x.org";
        QTest::newRow("not at the start") << "see https://x.org" << "see https://x.org";
        QTest::newRow("empty") << "" << "";
    }

    void address_label_drops_only_a_leading_https()
    {
        QFETCH(QString, url);
        QFETCH(QString, label);
        QCOMPARE(tp::address_label(url), label);
    }

    void tooltip_shows_the_address_without_scheme()
    {
        // Needed by the comparison below: an address with another scheme would stay whole in the
        // tooltip, and the prefix would be added to it.
        QVERIFY(tp::LOGO_URL.startsWith(QStringLiteral("https://")));
        LogoLink logo;
        QCOMPARE(QStringLiteral("https://") + logo.toolTip(), tp::LOGO_URL);
        QCOMPARE(logo.cursor().shape(), Qt::PointingHandCursor);
        // With this attribute Qt repaints the widget as the mouse enters and leaves, which a hover
        // shade depends on.
        QVERIFY(logo.testAttribute(Qt::WA_Hover));
    }

    void click_opens_the_page_once()
    {
        LogoLink logo;
        logo.resize(202, 60);
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        // Close to the corner of the 202 x 60 area, so the edge has to take clicks as the middle
        // does.
        QTest::mouseClick(&logo, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        QCOMPARE(browser_.opened, QList<QUrl>{QUrl(tp::LOGO_URL)});
    }

    void press_released_outside_opens_nothing()
    {
        LogoLink logo;
        logo.resize(202, 60);
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        QTest::mousePress(&logo, Qt::LeftButton, Qt::NoModifier, QPoint(100, 30));
        // (250, 90) is outside the widget, so the release no longer completes a click.
        QTest::mouseMove(&logo, QPoint(250, 90));
        QTest::mouseRelease(&logo, Qt::LeftButton, Qt::NoModifier, QPoint(250, 90));
        QVERIFY(browser_.opened.isEmpty());
    }

    void shade_follows_the_mouse_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QColor>("shade");
        QTest::newRow("idle") << false << false << QColor(Qt::transparent);
        QTest::newRow("hovered") << true << false << QColor(255, 255, 255, 22);
        QTest::newRow("held down") << false << true << QColor(0, 0, 0, 60);
        QTest::newRow("down wins over hover") << true << true << QColor(0, 0, 0, 60);
    }

    void shade_follows_the_mouse()
    {
        QFETCH(bool, hovered);
        QFETCH(bool, down);
        QFETCH(QColor, shade);
        LogoLink logo;
        logo.resize(202, 60);
        // Sets by hand the flag Qt keeps for a widget under the mouse, so no real pointer is
        // needed.
        logo.setAttribute(Qt::WA_UnderMouse, hovered);
        logo.setDown(down);
        const QImage image = render_alone(logo);
        if (!hovered && !down) {
            QVERIFY(fully_transparent(image));
            return;
        }
        // The whole rectangle, with corners rounded by 0.18 of the height
        // (10.8 px): shaded along the edges, not in the very corner.
        for (const QPointF at : {QPointF(101, 30), QPointF(101, 0), QPointF(0, 30), QPointF(201, 30), QPointF(101, 59), QPointF(11, 0)})
            QVERIFY2(near(pixel(image, at), shade, 3), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        // These pixels lie outside the arc: (1, 58) has its centre 1.5 px from both edges, about
        // 13.2 px from the arc's centre against a radius of 10.8.
        for (const QPointF at : {QPointF(0, 0), QPointF(201, 0), QPointF(1, 58), QPointF(201, 59)})
            QCOMPARE(pixel(image, at).alpha(), 0);
    }
};

QTEST_MAIN(TestLogoLink)
#include "test_logo_link.moc"
