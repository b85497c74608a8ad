#include "app/util/rounding.h"
#include "support/running_program.h"
#include "support/widget_probe.h"
#include "ui/look/theme.h"
#include "ui/pages/backup_page.h"
#include "ui/screen/tp_screen.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tp;

// Renders the pendant screen in each of its modes at three scales, with a
// few robots, events and a running program, into PNG files for a person to
// look at (build/screen_preview).
namespace {

const QString PREVIEW_DIR = QStringLiteral(VYR_BUILD_DIR "/screen_preview");
// The pendant's display area at scale 1.
const QSize SCREEN_AREA(776, 422);
const QColor HOLD_CELL(QStringLiteral("#f0b30f"));
const QColor ALARM_ICON(QStringLiteral("#d63a32"));
const QColor WAIT_BAR(QStringLiteral("#fff4c2"));
const QString LONG_NAME = QStringLiteral("Solda a ponto da célula 14, manipulador das portas traseiras");

EventPtr make_event(const QString& robot, const QString& severity, const QString& code, const QString& text,
                    const QString& ts, bool acked = false)
{
    auto ev = std::make_shared<Event>();
    ev->robot_id = robot;
    ev->severity = severity;
    ev->code = code;
    ev->category = QStringLiteral("SYS");
    ev->text = text;
    ev->log_ts = ts;
    ev->received_at = ts;
    ev->raw = ts + QStringLiteral(" 77.") + code + QStringLiteral(" SYS : ") + text;
    ev->acked = acked;
    return ev;
}

QList<EventPtr> events()
{
    return {
        make_event("r1", "FALHA", "28965/04", "Emergência acionada na célula", "2024-05-02 10:04:11"),
        make_event("r1", "FALHA", "28970/05", "Colisão detectada no eixo 3", "2024-05-02 10:02:40"),
        make_event("r1", "AVISO", "30000/02", "Bateria do encoder fraca", "2024-05-02 09:58:02", true),
        make_event("r1", "INFO", "11111/00", "Programa iniciado", "2024-05-02 09:30:00", true),
        make_event("r2", "FALHA", "28965/04", "Emergência acionada", "2024-05-02 09:20:00"),
        make_event("r1", "FALHA", "28973/04", "Porta da célula aberta", "2024-05-02 09:10:00", true),
    };
}

Snapshot held_program()
{
    Snapshot snap = running_program(
        QStringList{
            QStringLiteral("PROGRAM pick PROG_ARM = 1"),
            QStringLiteral("VAR pnt0001j : JOINTPOS FOR ARM[1]"),
            QStringLiteral("BEGIN"),
            QStringLiteral("  MOVE TO pnt0001j"),
            QStringLiteral("  -- espera a peça"),
            QStringLiteral("  wait_sig(I12_PART_OK, ON)"),
            QStringLiteral("  MOVE LINEAR TO pnt0002p"),
            QStringLiteral("END pick"),
        },
        6);
    snap.state = QStringLiteral("Held");
    snap.compiled = QStringLiteral("02-05-24 08:55");
    snap.text_source = QStringLiteral("VD:/mem/PICK.pdl");
    snap.arms = {1, 2};
    return snap;
}

// The screen filling a host that carries the pendant style sheet.
class Preview {
public:
    // `name`: the name of the robot on screen.
    explicit Preview(double s, const QString& name = QStringLiteral("Solda 1"))
        : model(RobotNames{}), screen(new TPScreen(&model, [name] { return names(name); }))
    {
        host.setStyleSheet(tp_style(s));
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(screen);
        host.resize(rounding::scaled(SCREEN_AREA.width(), s), rounding::scaled(SCREEN_AREA.height(), s));

        model.set_events(events());
        screen->apply_scale(s);
        screen->set_robots({{"r1", name, "10.0.0.11", true},
                            {"r2", "Solda 2", "10.0.0.12", true},
                            {"r3", "Paletizador", "10.0.0.13", false}},
                           QStringLiteral("r1"));
        screen->set_robot_badge("r1", "alarm", 2, "2 falhas pendentes", "Online", "#16a34a");
        screen->set_robot_badge("r2", "alarm", 1, "1 falha pendente", "Online", "#16a34a");
        screen->set_robot_badge("r3", "offline", 0, "Offline", "Offline", "#dc2626");
        screen->set_robot(name, "Online", "#16a34a", "Última leitura sem erros");
        screen->set_read("10:04:12");
        screen->set_snapshot(held_program());
        screen->set_messages(model.unacked_faults(QStringLiteral("r1")), model.latest(QStringLiteral("r1")));
        screen->flash(QStringLiteral("2 falha(s) reconhecida(s) automaticamente"), 3600 * 1000);
        screen->backup_page()->set_robots({{"r1", name, "10.0.0.11"}, {"r2", "Solda 2", "10.0.0.12"}});
        screen->backup_page()->set_status("r1", "Baixando 4/12 · 37%", backup_colors::BLUE, 0.37);
        screen->backup_page()->set_last("r2", "Último: 2024-05-01 18:00 (completo)", backup_colors::GREEN);
        host.show();
    }

    static RobotNames names(const QString& name)
    {
        return {{"r1", name}, {"r2", "Solda 2"}, {"r3", "Paletizador"}};
    }

    // The colour of a point of a part, in an image of the whole host.
    QColor at(const QImage& image, const QWidget* part, const QPoint& inside) const
    {
        return image.pixelColor(part->mapTo(&host, inside));
    }

    EventsModel model;
    QWidget host;
    TPScreen* screen;
};

QString file_name(const QString& mode)
{
    QString name = mode.toLower();
    name.replace(QStringLiteral(" + "), QStringLiteral("_"));
    name.replace(QStringLiteral("ô"), QStringLiteral("o"));
    return name;
}

}  // namespace

class TestTpScreenPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void renders_every_mode_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("0.7") << 0.7;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.3") << 1.3;
    }

    void renders_every_mode()
    {
        QFETCH(double, scale);
        Preview preview(scale);
        QVERIFY(QTest::qWaitForWindowExposed(&preview.host));
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        TPScreen* screen = preview.screen;

        for (const QString& mode : {PROGRAM, ALARMS, SPLIT, MENU, ROBOTS_PAGE, BACKUP_PAGE}) {
            screen->set_mode(mode);
            if (mode == ALARMS)
                screen->tabs()->setCurrentIndex(1);  // the history, every event
            QCoreApplication::processEvents();
            const QImage image = preview.host.grab().toImage();

            // The style sheet colours the header by what the screen was handed.
            QVERIFY(near(preview.at(image, screen->cell_state(), QPoint(3, 3)), HOLD_CELL));
            QVERIFY(near(preview.at(image, screen->msg_icon(), QPoint(3, 3)), ALARM_ICON));
            if (mode == PROGRAM || mode == SPLIT) {
                QLabel* bar = screen->wait_bar();
                QVERIFY(bar->isVisible());
                QVERIFY(near(preview.at(image, bar, QPoint(bar->width() - 3, bar->height() - 3)), WAIT_BAR));
            }
            // Every part fits the display area: the softkeys are inside it.
            QVERIFY(screen->softkeys()->geometry().bottom() < preview.host.height());

            const QString file = PREVIEW_DIR + QStringLiteral("/screen_%1_%2.png")
                                                   .arg(file_name(mode))
                                                   .arg(scale, 0, 'f', 1);
            QVERIFY2(image.save(file), qPrintable(file));
        }
    }

    void renders_a_long_robot_name_data() { renders_every_mode_data(); }

    // The header, the tabs, the robots page and the backup page with a
    // robot name of 60 characters and a long alarm text.
    void renders_a_long_robot_name()
    {
        QFETCH(double, scale);
        Preview preview(scale, LONG_NAME);
        preview.screen->set_messages(
            {make_event("r1", "FALHA", "28965/04",
                        "Emergência acionada na célula porque a porta de acesso do lado esquerdo foi aberta durante "
                        "o ciclo automático",
                        "2024-05-02 10:04:11"),
             make_event("r1", "FALHA", "28970/05", "Colisão detectada no eixo 3", "2024-05-02 10:02:40")},
            nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(&preview.host));
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        TPScreen* screen = preview.screen;

        for (const QString& mode : {PROGRAM, ROBOTS_PAGE, BACKUP_PAGE}) {
            screen->set_mode(mode);
            QCoreApplication::processEvents();
            const QImage image = preview.host.grab().toImage();
            // The screen keeps to the display area.
            QCOMPARE(preview.host.size(), QSize(rounding::scaled(SCREEN_AREA.width(), scale),
                                                rounding::scaled(SCREEN_AREA.height(), scale)));

            const QString file = PREVIEW_DIR + QStringLiteral("/screen_long_name_%1_%2.png")
                                                   .arg(file_name(mode))
                                                   .arg(scale, 0, 'f', 1);
            QVERIFY2(image.save(file), qPrintable(file));
        }
    }

    void renders_the_message_icons_data() { renders_every_mode_data(); }

    // The header's message icon and line for each kind of message, one
    // under the other.
    void renders_the_message_icons()
    {
        QFETCH(double, scale);
        Preview preview(scale);
        QVERIFY(QTest::qWaitForWindowExposed(&preview.host));
        QVERIFY(QDir().mkpath(PREVIEW_DIR));
        TPScreen* screen = preview.screen;
        const QList<std::pair<QList<EventPtr>, EventPtr>> messages{
            {{events().at(0)}, nullptr},
            {{}, events().at(2)},
            {{}, events().at(3)},
            {{}, nullptr},
        };
        const QRect head(QPoint(0, 0), QSize(preview.host.width(), screen->msg_line()->geometry().bottom() + 1));
        QImage sheet(head.width(), head.height() * int(messages.size()), QImage::Format_ARGB32);
        QPainter painter(&sheet);
        for (int i = 0; i < messages.size(); ++i) {
            screen->set_messages(messages.at(i).first, messages.at(i).second);
            QCoreApplication::processEvents();
            painter.drawImage(0, i * head.height(), preview.host.grab(head).toImage());
        }
        painter.end();
        const QString file = PREVIEW_DIR + QStringLiteral("/screen_messages_%1.png").arg(scale, 0, 'f', 1);
        QVERIFY2(sheet.save(file), qPrintable(file));
    }
};

QTEST_MAIN(TestTpScreenPreview)
#include "test_tp_screen_preview.moc"
