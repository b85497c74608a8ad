/*
 * Checks the geometry helpers and the Skin image against fixed numbers, using small generated
 * pictures. Qt Test runs the private slots one after another on a single object, first calling a
 * slot ending in _data to fill the table that its namesake goes through row by row. Most picture
 * tests write a file into the shared temporary folder, load it through a Skin and look at the
 * size, colours or cache key of the pixmap that comes back. The last test works in the program's
 * own folder instead, so it has to clean up after itself.
 */
#include "app/core/paths.h"
#include "ui/pendant/skin.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tp;

class TestSkin : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A skin file of the given size, left half red and right half blue.
    QString skin_file(int w, int h)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        // An odd width leaves its middle column blue, because w / 2 rounds down.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x)
                image.setPixelColor(x, y, Qt::red);
        // The size is part of the name, so a repeated size rewrites a file with the same content.
        const QString path = dir_.filePath(QStringLiteral("skin_%1x%2.png").arg(w).arg(h));
        image.save(path);
        return path;
    }

private Q_SLOTS:
    void skin_rectangles_scale_to_the_window_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<QRect>("pixels");
        QTest::newRow("key switch at 1") << around(KEY_CENTER, KEY_R, 1.0) << QRectF(144.5, 85, 62, 62)
                                         << QRect(145, 85, 62, 62);
        QTest::newRow("screen at 0.5") << scaled(SCREEN, 0.5) << QRectF(50, 98.5, 388, 211) << QRect(50, 99, 388, 211);
        QTest::newRow("lamp at 0.5") << around(ESTOP_CENTER, ESTOP_RING_R + ESTOP_HALO, 0.5)
                                     << QRectF(363.5, 21, 72, 72) << QRect(364, 21, 72, 72);
        QTest::newRow("lamp at 1") << around(ESTOP_CENTER, ESTOP_RING_R + ESTOP_HALO, 1.0)
                                   << QRectF(727, 42, 144, 144) << QRect(727, 42, 144, 144);
        // The margin is added before scaling: LOGO itself is 190 by 52, and 6 at each side and 4
        // above and below make 202 by 60.
        QTest::newRow("logo with its margin at 1") << scaled(LOGO.adjusted(-6, -4, 6, 4), 1.0)
                                                   << QRectF(386, 104, 202, 60) << QRect(386, 104, 202, 60);
        QTest::newRow("screen at 1.5") << scaled(SCREEN, 1.5) << QRectF(150, 295.5, 1164, 633)
                                       << QRect(150, 296, 1164, 633);
    }

    void skin_rectangles_scale_to_the_window()
    {
        QFETCH(QRectF, rect);
        QFETCH(QRectF, expected);
        QFETCH(QRect, pixels);
        QCOMPARE(rect, expected);
        // Halves round up here while the size is kept: x 144.5 becomes 145 and the width stays 62.
        QCOMPARE(rect.toRect(), pixels);
    }

    void hardware_keys_are_placed_by_their_centres()
    {
        // One rectangle is needed for each entry of BUTTONS, since the loop indexes this list
        // before the names are compared. The steps between keys are uneven: 59, 59, 55, 59.
        const QList<QRect> expected = {QRect(349, 667, 36, 36), QRect(408, 667, 36, 36), QRect(467, 667, 36, 36),
                                       QRect(522, 667, 36, 36), QRect(581, 667, 36, 36)};
        QStringList names;
        for (int i = 0; i < int(BUTTONS.size()); ++i) {
            names.append(QString::fromLatin1(BUTTONS[i].name));
            QCOMPARE(around(BUTTONS[i].center, BUTTON_R, 1.0).toRect(), expected[i]);
        }
        QCOMPARE(names, QStringList({"MENU", "TOGGLE", "HIST", "ARM", "MORE"}));
        // The radius is taken off before scaling: half units stay exact.
        QCOMPARE(around(BUTTONS[0].center, BUTTON_R, 2.0), QRectF(697, 1333, 72, 72));
    }

    void pixmap_covers_the_window_at_its_device_ratio_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QSize>("device");
        QTest::newRow("base size") << 975 << 780 << 1.0 << QSize(975, 780);
        QTest::newRow("ratio 1.25 rounds 1218.75 up") << 975 << 780 << 1.25 << QSize(1219, 975);
        // 731 * 1.5 = 1096.5 goes down to 1096, while 585 * 1.5 = 877.5 goes up to 878. Rounding
        // halves up would give 1097.
        QTest::newRow("halves go to even") << 731 << 585 << 1.5 << QSize(1096, 878);
        QTest::newRow("half scale") << 488 << 390 << 1.0 << QSize(488, 390);
    }

    void pixmap_covers_the_window_at_its_device_ratio()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, dpr);
        QFETCH(QSize, device);
        Skin skin(skin_file(200, 160));
        const QPixmap pm = skin.pixmap(width, height, dpr);
        QCOMPARE(pm.size(), device);
        QCOMPARE(pm.devicePixelRatio(), dpr);
        // The logical size follows from the rounded device size: 1219 / 1.25 is 975.2, not the 975
        // asked for.
        QCOMPARE(pm.deviceIndependentSize(), QSizeF(device) / dpr);
    }

    void other_proportions_are_stretched_to_the_window()
    {
        Skin skin(skin_file(300, 100));
        // Keeping the 3 to 1 proportions would give 975 by 325, which has no row 700 to sample.
        const QImage image = skin.pixmap(975, 780, 1.0).toImage();
        QCOMPARE(image.size(), QSize(975, 780));
        // The red half still covers the left half of the window, top to bottom.
        QCOMPARE(image.pixelColor(100, 700), QColor(Qt::red));
        // Both samples lie far from the colour seam near x = 487, so smoothing there cannot change
        // them.
        QCOMPARE(image.pixelColor(875, 50), QColor(Qt::blue));
    }

    void one_entry_cache_keeps_the_last_request()
    {
        Skin skin(skin_file(200, 160));
        // Copies of a pixmap share their cacheKey, so an equal key means the stored result was
        // returned without scaling again.
        const qint64 first = skin.pixmap(975, 780, 1.0).cacheKey();
        QCOMPARE(skin.pixmap(975, 780, 1.0).cacheKey(), first);

        // A window dragged between screens of ratios 1.0 and 1.5 scales anew
        // on every change, and going back scales again too.
        const qint64 dense = skin.pixmap(975, 780, 1.5).cacheKey();
        QVERIFY(dense != first);
        QCOMPARE(skin.pixmap(975, 780, 1.5).cacheKey(), dense);
        const qint64 back = skin.pixmap(975, 780, 1.0).cacheKey();
        // Differing from first shows that the 1.5 request displaced the earlier 1.0 entry.
        QVERIFY(back != first && back != dense);
        QVERIFY(skin.pixmap(976, 780, 1.0).cacheKey() != back);
        QVERIFY(skin.pixmap(976, 781, 1.0).cacheKey() != back);
    }

    void missing_file_gives_null_pixmaps()
    {
        // The pattern matches a warning with any text, so a missing file has to be handled
        // silently, on repeated requests too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        Skin skin(dir_.filePath(QStringLiteral("absent.png")));
        QVERIFY(skin.source().isNull());
        QVERIFY(skin.pixmap(975, 780, 1.0).isNull());
        QVERIFY(skin.pixmap(975, 780, 1.0).isNull());
        QVERIFY(skin.pixmap(488, 390, 2.0).isNull());
    }

    void undecodable_file_gives_null_pixmaps()
    {
        const QString path = dir_.filePath(QStringLiteral("broken.png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The PNG signature lets the format be recognised, so loading fails in the decoding and
        // not for an unknown type.
        f.write("\x89PNG\r\n\x1a\n not really");
        f.close();
        Skin skin(path);
        QVERIFY(skin.source().isNull());
        QVERIFY(skin.pixmap(975, 780, 1.0).isNull());
    }

    void default_skin_is_read_from_the_assets_folder()
    {
        // The test program's folder gets an assets folder for the while.
        const QString folder = app_dir() + QStringLiteral("/assets");
        // Noted before mkpath, so that a folder which was already there is not removed at the end.
        const bool made = !QDir(folder).exists();
        QVERIFY(QDir().mkpath(folder));
        // QFile::copy does not overwrite: an existing skin stays untouched and the test stops
        // here, before the removal below.
        QVERIFY(QFile::copy(skin_file(30, 24), asset(SKIN)));
        const Skin skin;
        // The constructor must already have read the image, as the file is gone before source() is
        // called. Cleaning up comes before the comparison because a failed QCOMPARE leaves the
        // function at once.
        QFile::remove(asset(SKIN));
        if (made)
            QDir().rmdir(folder);
        QCOMPARE(skin.source().size(), QSize(30, 24));
    }
};

QTEST_MAIN(TestSkin)
#include "test_skin.moc"
