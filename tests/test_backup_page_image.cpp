/*
 * Shows a page of nine sample rows at each scale and draws it into an image, where chosen pixels
 * are compared with expected colours before the picture is saved. The sample table feeds both
 * halves: the set-up loop pushes each entry into the page under its index as id, and the checking
 * loop finds the rows by the same id. The page is shown and waited for before anything is drawn or
 * measured, because the checks depend on the finished layout.
 */
#include "app/util/rounding.h"
#include "ui/look/theme.h"
#include "ui/pages/backup_page.h"

#include "support/widget_probe.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <optional>

using namespace tp;

// Renders the backup page with a row in each state, at three scales, into
// PNG files for a person to look at (build/backup_preview).
namespace {

const QString PREVIEW_DIR = QStringLiteral(VYR_BUILD_DIR "/backup_preview");
// The fill expected inside the check box of a marked row; an unmarked box is expected to be white.
const QColor MARK{QStringLiteral("#3d7fc9")};

struct RowLook {
    QString name;
    QString status;
    QString status_color;
    // Empty and 0.0 are separate cases: the queued sample passes 0.0, while the idle and finished
    // ones pass no fraction at all.
    std::optional<double> fraction;
    QString last;
    QString last_color;
    bool marked = true;
    bool hovered = false;
    bool down = false;
};

// The position in this list becomes the row's id, so entry 0 is also the one whose outline is
// checked. The fractions include 1.2, which is past a full bar.
const QList<RowLook> LOOKS = {
    {"Robô 1", "Baixando 4/12 · 37%", backup_colors::BLUE, 0.37, "Último: 2024-01-31 14:25 (completo)",
     backup_colors::GREEN},
    {"Robô 2 (desmarcado)", "", backup_colors::GRAY, std::nullopt, "—", backup_colors::GRAY, false},
    {"Robô 3", "Na fila", backup_colors::GRAY, 0.0, "Último: nenhum", backup_colors::GRAY},
    {"Robô 4", "OK · 152 arquivos · 48,2 MB", backup_colors::GREEN, std::nullopt,
     "Último: 2024-02-01 08:00 (completo)", backup_colors::GREEN},
    {"Robô 5", "Incompleto: STARTUP.cod não veio", backup_colors::AMBER, std::nullopt,
     "Último: 2024-02-01 08:00 (incompleto)", backup_colors::AMBER},
    {"Robô 6", "Falha: Login recusado: 530 Login incorrect.", backup_colors::RED, std::nullopt,
     "Último: 2023-12-20 17:45 (completo) · a pasta de backup fica em C:\\Users\\manutencao\\Documents",
     backup_colors::GRAY},
    {"Robô de solda da célula 12, sob o ponteiro", "Um estado longo demais para caber na linha", backup_colors::BLUE,
     0.8, "Último: —", backup_colors::GRAY, true, true},
    {"Robô 8 (pressionado)", "Baixando 12/12 · 100%", backup_colors::BLUE, 1.2, "Último: hoje",
     backup_colors::GREEN, true, false, true},
    {"Robô 9", "Cancelado", backup_colors::GRAY, std::nullopt, "Último: 2024-01-02 10:00 (completo)",
     backup_colors::GREEN, false},
};

}  // namespace

class TestBackupPageImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void renders_each_state_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("0.75") << 0.75;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.5") << 1.5;
    }

    void renders_each_state()
    {
        QFETCH(double, scale);

        BackupPage page;
        page.setStyleSheet(tp_style(scale));
        QList<BackupRobot> robots;
        for (int i = 0; i < LOOKS.size(); ++i)
            robots.append({QString::number(i), LOOKS[i].name, QStringLiteral("192.168.10.%1").arg(11 + i)});
        page.set_robots(robots);
        page.apply_scale(scale);
        for (int i = 0; i < LOOKS.size(); ++i) {
            const RowLook& look = LOOKS[i];
            const QString id = QString::number(i);
            page.set_status(id, look.status, look.status_color, look.fraction);
            page.set_last(id, look.last, look.last_color);
            // Rows are expected to start marked, so only the unmarked samples need a toggle.
            if (!look.marked)
                page.rows().value(id)->toggle_check();
            page.rows().value(id)->setAttribute(Qt::WA_UnderMouse, look.hovered);
            page.rows().value(id)->setDown(look.down);
        }
        page.set_message(QStringLiteral("Backup concluído: 6 de 9 robôs; 1 incompleto, 1 falha"), backup_colors::AMBER);
        page.set_hint(QStringLiteral("Espaço marca ou desmarca · Enter abre a pasta · duplo clique abre a pasta"));
        // Halves go to the even number: at 0.75 the width 352.5 becomes 352, while at 1.5 it is
        // exactly 705.
        page.resize(rounding::half_even(470 * scale), rounding::half_even(760 * scale));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it needs a known background before the page is
        // drawn on it.
        image.fill(Qt::white);
        page.render(&image);
        image = image.convertToFormat(QImage::Format_ARGB32);

        // Every row lies in the list as laid out, none cut off, and shows its
        // own painting through the page's style sheet.
        for (int i = 0; i < LOOKS.size(); ++i) {
            const BackupRow* row = page.rows().value(QString::number(i));
            QVERIFY2(!row->visibleRegion().isEmpty(), qPrintable(row->name()));
            QCOMPARE(row->height(), rounding::half_even(56 * scale));
            // Steps in from the corner so that the sample misses the edge of the box: 3 pixels at
            // 0.75, 6 at 1.5.
            const QPointF box_inside = row->check_rect().topLeft() + QPointF(4 * scale, 4 * scale);
            const QColor box = pixel(image, row->mapTo(&page, box_inside));
            QVERIFY2(near(box, LOOKS[i].marked ? MARK : QColor(Qt::white), 2), qPrintable(row->name()));
        }
        // Nothing in the test selects a row, so this also expects the first one to be current from
        // the start.
        const BackupRow* current = page.rows().value(QStringLiteral("0"));
        const QPointF outline(1 + 1.25 * scale, current->height() / 2.0);  // mid-way through the outline
        QVERIFY(near(pixel(image, current->mapTo(&page, outline)), SELECT_BORDER, 2));

        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        // Two decimals give each scale its own file, from backup_page_0.75.png to
        // backup_page_1.50.png.
        const QString file = PREVIEW_DIR + QStringLiteral("/backup_page_%1.png").arg(scale, 0, 'f', 2);
        QVERIFY2(image.save(file), qPrintable(file));
    }
};

QTEST_MAIN(TestBackupPageImage)
#include "test_backup_page_image.moc"
