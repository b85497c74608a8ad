// Screenshots of both presentations, the pendant skin and the window format,
// at scales 0.7, 1.0 and 1.3, with robots, alarms and a running program, and
// of the About box, a question and a text field's menu with Qt's own texts in
// Portuguese, into build/window_preview for a person to look at. Runs on an
// offscreen desktop large enough for the largest skin.
#include "app/robot/robot_status.h"
#include "app/util/rounding.h"
#include "support/offscreen_screens.h"
#include "support/running_program.h"
#include "support/shown_text.h"
#include "support/widget_probe.h"
#include "support/window_rig.h"
#include "ui/look/qt_translation.h"
#include "ui/pendant/estop_lamp.h"
#include "ui/pendant/skin.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/main_window.h"
#include "ui/window/window_shell.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolBar>
#include <QTranslator>

#include <memory>

namespace {

// The build directory macro has to be a string literal: it is joined to the path as the code
// compiles, not at run time.
const QString PREVIEW_DIR = QStringLiteral(VYR_BUILD_DIR "/window_preview");
const QString SKIN_FILE = QStringLiteral(VYR_BUILD_DIR "/assets/tp_skin.png");
const QString R1 = QStringLiteral("aaaa0001");
const QString R2 = QStringLiteral("bbbb0002");
const QString R3 = QStringLiteral("cccc0003");

// The percentage goes in as a whole number and the window turns it into its factor, 70 giving 0.7.
// The robot shown is R1, the one that report() gives a program and the emergency.
AppConfig fleet_of_three(int percent)
{
    AppConfig cfg;
    cfg.robots = {WindowRig::quiet_robot(R1, QStringLiteral("Solda 1"), QStringLiteral("10.0.0.11")),
                  WindowRig::quiet_robot(R2, QStringLiteral("Solda 2"), QStringLiteral("10.0.0.12")),
                  WindowRig::quiet_robot(R3, QStringLiteral("Paletizador"), QStringLiteral("10.0.0.13"))};
    cfg.shown_robot = R1;
    cfg.ui_scale = percent;
    cfg.estop_auto_off_minutes = 0;  // the lamp lit from the log stays lit
    return cfg;
}

// The robots as the workers would have reported them.
void report(WindowRig& rig, MainWindow& w)
{
    // The ids must match those in the configuration. The emergency comes last among R1's events
    // and is what the lit lamp in the skin picture rests on.
    w._on_events(R1, rig.stored(R1, {WindowRig::mode_event(R1, QStringLiteral("AUTO-R"), "2024-05-02 09:00:00"),
                                     WindowRig::event(R1, "Colisão detectada no eixo 3", "FALHA", "2024-05-02 10:02:40"),
                                     WindowRig::event(R1, "Emergência acionada na célula", "FALHA",
                                                      "2024-05-02 10:04:11")}));
    w._on_events(R2, rig.stored(R2, {WindowRig::event(R2, "Porta da célula aberta", "FALHA", "2024-05-02 09:20:00")}));
    // Three different cases for the robot list: online with a detail text, online with an empty
    // one, and offline with a reason.
    w._on_status(R1, robot_status::ONLINE, QStringLiteral("history_1.log (48 210 bytes)"));
    w._on_status(R2, robot_status::ONLINE, QString());
    w._on_status(R3, robot_status::OFFLINE, QStringLiteral("3 falhas seguidas"));
    w._on_polled(R1, QStringLiteral("10:04:12"), 0.4);
    Snapshot snap = running_program(QStringList{QStringLiteral("PROGRAM pick PROG_ARM = 1"), QStringLiteral("BEGIN"),
                                                QStringLiteral("  MOVE TO pnt0001j"),
                                                QStringLiteral("  wait_sig(I12_PART_OK, ON)"),
                                                QStringLiteral("END pick")},
                                    4);
    w._on_program(R1, snap);
    // Comes after all the reports, so that the tick runs on the complete state.
    w._tick();
}

// The texts of a box's buttons.
QStringList button_texts(const QMessageBox& box)
{
    QStringList texts;
    for (const QAbstractButton* button : box.buttons())
        texts.append(button->text());
    return texts;
}

// Saves a picture of the modal box under `name` once it is open, notes its
// buttons' texts and closes it with the button of `role`.
void save_box_when_shown(const QString& name, QStringList* buttons, QMessageBox::ButtonRole role)
{
    // The lambda runs after this function has returned, so the name and the role are captured by
    // copy. The list behind `buttons` must still exist when the box opens.
    when_box_shown([name, buttons, role](QMessageBox* box) {
        const QString path = PREVIEW_DIR + u'/' + name;
        QVERIFY2(box->grab().save(path), qPrintable(path));
        *buttons = button_texts(*box);
        // The texts are already noted at this point, since the click closes the box. The first
        // button of the role is pressed and the return ends the search; the failure below is
        // reached only when none has it.
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == role)
                return button->click();
        }
        QFAIL("no button of that role");
    });
}

// One fixed decimal keeps the names uniform: scale 1 gives "tp_1.0.png", not "tp_1.png".
QString file_name(const QString& format, double scale)
{
    return PREVIEW_DIR + QStringLiteral("/%1_%2.png").arg(format).arg(scale, 0, 'f', 1);
}

}  // namespace

class TestMainWindowPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Saving an image does not create missing directories. If this check fails, Qt Test runs none
    // of the test functions.
    void initTestCase() { QVERIFY(QDir().mkpath(PREVIEW_DIR)); }

    void both_presentations_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("scale");
        QTest::newRow("0.7") << 70 << 0.7;
        QTest::newRow("1.0") << 100 << 1.0;
        QTest::newRow("1.3") << 130 << 1.3;
    }

    void both_presentations()
    {
        QFETCH(int, percent);
        QFETCH(double, scale);

        WindowRig rig;
        MainWindow& w = rig.open(fleet_of_three(percent));
        // The skin is put in place before start(), so the first picture already has it. A null
        // source would mean that the image file was not loaded.
        w.skin = tp::Skin(SKIN_FILE);
        QVERIFY(!w.skin.source().isNull());
        report(rig, w);
        w.screen->set_mode(tp::SPLIT);
        w.start();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.s, scale);

        const QImage skin = w.grab().toImage();
        // Ties go to the even number: at 0.7 the width 682.5 becomes 682 and the height is 546; at
        // 1.3 the width 1267.5 becomes 1268 and the height 1014.
        QCOMPARE(skin.size(), QSize(rounding::half_even(975 * scale), rounding::half_even(780 * scale)));
        // The body is painted around the screen, and the lamp is lit red.
        QVERIFY(!fully_transparent(skin.copy(0, 0, skin.width(), w.screen->y())));
        QCOMPARE(w.lamp->state(), tp::EStopLamp::ON);
        QVERIFY2(skin.save(file_name(QStringLiteral("tp"), scale)), qPrintable(file_name("tp", scale)));

        // The same window object changes its presentation, so the second picture shows the robots,
        // alarms and program already reported, with nothing fed in again.
        w.set_display_mode(true);
        QVERIFY(QTest::qWaitForWindowExposed(w.shell));
        w.shell->resize(rounding::half_even(1100 * scale), rounding::half_even(760 * scale));
        // Lets the resize and the layout it causes take effect before the picture is taken.
        QCoreApplication::processEvents();
        const QImage window = w.shell->grab().toImage();
        QCOMPARE(w.shell->toolbar()->iconSize(), QSize(rounding::scaled_margin(24, scale), rounding::scaled_margin(24, scale)));
        QVERIFY(w.screen->isVisible());
        QVERIFY2(window.save(file_name(QStringLiteral("window"), scale)), qPrintable(file_name("window", scale)));
    }

    // Qt's own texts as the program loads them at start: in Portuguese.
    void qt_texts_in_portuguese()
    {
        // Installed before the window and boxes exist, because their texts are fetched as they are
        // built. The pointer is declared first and so destroyed last; destroying a QTranslator
        // takes it out of the application.
        const std::unique_ptr<QTranslator> translator(install_qt_translation());
        QVERIFY(translator);
        WindowRig rig;
        MainWindow& w = rig.open(fleet_of_three(100));
        w.start();
        const RealBoxes real;

        QStringList buttons;
        // Prepared before show_about(), since the box is open only while that call runs. The
        // button list is filled by the time it returns.
        save_box_when_shown(QStringLiteral("about.png"), &buttons, QMessageBox::AcceptRole);
        w.show_about();
        QCOMPARE(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Licenças…")}));

        // Answering with the No button must make confirm_quit() return false. The new texts
        // replace those of the About box in the same list.
        save_box_when_shown(QStringLiteral("question.png"), &buttons, QMessageBox::NoRole);
        QVERIFY(!w.confirm_quit(&w));
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Sim"), QStringLiteral("&Não")}));

        QLineEdit* field = w.screen->search();
        // With text selected, the entries for cutting, copying and deleting have something to act
        // on and are not greyed out in the picture.
        field->setText(QStringLiteral("Colisão"));
        field->selectAll();
        // The caller owns this menu. Being declared after the rig, it is deleted before the field
        // it belongs to.
        const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        QCOMPARE(entry_texts(*menu), (QStringList{"&Desfazer", "&Refazer", "Recor&tar", "&Copiar", "C&olar", "Excluir",
                                     "Selecionar tudo"}));
        // popup() returns at once, where exec() would block until the menu closed and leave no
        // chance to take the picture.
        menu->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        const QString path = PREVIEW_DIR + QStringLiteral("/text_menu.png");
        QVERIFY2(menu->grab().save(path), qPrintable(path));
    }
};

// The largest sizes used are 1268 x 1014 for the skin and 1430 x 988 for the window format, both
// at scale 1.3, so they fit this desktop.
OFFSCREEN_SCREENS_TEST_MAIN(TestMainWindowPreview, QRect(0, 0, 2560, 1600))
#include "test_main_window_preview.moc"
