/*
 * Checks the look of the application: the light palette and sheet that apply_light_theme()
 * installs, the table of robot status labels, and the pendant sheet that tp_style() builds for a
 * scale. The application theme is set up once, before the first test, and the palette and sheet
 * tests read that shared QApplication state. For the pendant sheet, one literal copy at scale 1 is
 * the reference: it is compared as it stands, then with its sizes swapped through hand-made tables
 * for other scales. A last group puts the sheet on real widgets and reads a pixel back, which
 * proves that the selectors match and not just that the text is right.
 */
#include "ui/look/theme.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <map>

// Makes the colour role usable as a column type: light_palette_data() stores it in a row and
// QFETCH takes it out again by its registered type.
Q_DECLARE_METATYPE(QPalette::ColorRole)

namespace {

// The pendant sheet at scale 1, as the pendant screen's widgets expect it.
const QString SHEET_AT_1 = QStringLiteral(R"(QFrame#screen { background: #e3e8ee; }
QFrame#tpHead { background: #c4d4e4; }
QLabel#msgIcon { background: #2f62c9; color: white; font-size: 11px; font-weight: 700; border: 1px solid #1d3f86; }
QLabel#msgIcon[kind="alarm"] { background: #d63a32; border-color: #8f1d18; }
QLabel#msgIcon[kind="info"] { background: #2f9a3a; border-color: #1c6524; }
QLabel#msgIcon[kind="none"] { background: #8aa3bd; border-color: #5d7690; font-size: 20px; }
QLabel#cell { background: #a9c1d9; color: white; font-size: 12px; font-weight: 700; padding: 2px 4px; border-right: 1px solid #8fa9c3; }
QLabel#cell[state="hold"] { background: #f0b30f; color: white; }
QLabel#cell[state="run"] { background: #a9c1d9; }
QLabel#cell[role="arm"] { background: #2f6fb0; }
QLabel#cell[role="arm"]:hover { background: #3b82c9; }
QLabel#msgLine { background: #2445b8; color: white; font-size: 13px; font-weight: 600; padding: 2px 6px; }
QLabel#msgLine[kind="alarm"] { background: #d63a32; }
QLabel#msgLine[kind="info"] { background: #2f8a2f; }
QLabel#msgLine[kind="none"] { background: #9fb4ca; }
QToolButton#winBtn { background: #8fa9c3; color: white; border: none; font-size: 15px; font-weight: 700; padding: 0px 6px; }
QToolButton#winBtn:hover { background: #6f8cab; }
QToolButton#winBtn[role="close"]:hover { background: #d63a32; }
QFrame#robotBar { background: #c4d4e4; border-bottom: 1px solid #8fa9c3; }
QToolButton#robotTab { background: #a9c1d9; color: white; font-size: 12px; font-weight: 700; padding: 2px 10px; border: 1px solid #8fa9c3; border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px; }
QToolButton#robotTab:hover { background: #8fa9c3; }
QToolButton#robotTab:checked { background: #e3e8ee; color: #111827; }
QToolButton#robotTab[kind="alarm"] { background: #d63a32; border-color: #8f1d18; color: white; }
QToolButton#robotTab[kind="alarm"]:checked { background: #fde2e1; color: #9b1c1c; }
QToolButton#robotTab[kind="offline"] { background: #9aa6b2; color: #eef0f3; }
QToolButton#robotTab[kind="offline"]:checked { background: #e3e8ee; color: #6b7280; }
QToolButton#robotArrow { background: #8fa9c3; color: white; font-size: 12px; font-weight: 700; padding: 2px 6px; border: 1px solid #6f8cab; border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px; }
QToolButton#robotArrow:hover { background: #6f8cab; }
QToolButton#robotArrow:disabled { background: #b9cbdc; color: #dbe5ef; border-color: #a9bdd1; }
QToolButton#robotArrow[kind="alarm"] { background: #d63a32; border-color: #8f1d18; }
QFrame#ctx { background: #e3e8ee; border-bottom: 1px solid #b8c4d1; }
QFrame#ctx QLabel { color: #4b5563; font-size: 11px; }
QFrame#ctx QLabel#flash { color: #b45309; font-weight: 700; }
QPlainTextEdit#code { background: #e3e8ee; color: #111827; border: none; font-family: Consolas, 'DejaVu Sans Mono', monospace; font-size: 13px; selection-background-color: #9cc3f5; }
QLabel#waitBar { background: #fff4c2; color: #6b4e00; font-size: 13px; font-weight: 700; padding: 4px 8px; border-top: 2px solid #e6b800; }
QWidget#alarmsPage { background: #e3e8ee; }
QTabBar#alarmTabs::tab { background: #d6dee8; color: #374151; font-size: 13px; padding: 3px 12px; border: 1px solid #b8c4d1; border-bottom: none; margin-right: 2px; }
QTabBar#alarmTabs::tab:selected { background: white; color: #111827; }
QWidget#alarmsPage QLineEdit { font-size: 12px; padding: 1px 4px; }
QWidget#alarmsPage QLabel#count { color: #4b5563; font-size: 12px; }
QFrame#screen QTableView { background: white; border: 1px solid #8fa9c3; font-size: 12px; gridline-color: #e5e7eb; selection-background-color: #cfe3ff; selection-color: black; }
QFrame#screen QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f7fb, stop:1 #c9d6e6); color: #1f2937; font-size: 12px; font-weight: 700; padding: 2px; border: none; border-right: 1px solid #9fb4ca; border-bottom: 1px solid #6f8cab; }
QFrame#screen QSplitter::handle { background: #8fa9c3; height: 3px; }
QWidget#menuPage { background: #e9eff4; }
QWidget#menuHead { background: #e9eff4; border-bottom: 2px solid #8fa9c3; }
QLabel#menuTitle { color: #1f2937; font-size: 15px; font-weight: 700; padding: 0px 8px; }
QLabel#menuGroupTitle { color: #5d7690; font-size: 13px; padding: 4px 16px 0px; }
QFrame#menuGroup, QWidget#menuGroup { background: #f3f6f9; border: 1px solid #8fa9c3; border-radius: 3px; margin: 0px 8px; }
QScrollArea#menuScroll { background: #e9eff4; }
QLabel#menuHint { color: #6b7280; font-size: 11px; padding: 3px 10px; }
QFrame#softkeys { background: #e3e8ee; }
QPushButton#softkey { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfcfd, stop:1 #dfe5ec); color: #1f2937; font-size: 12px; border: 1px solid #9aa6b2; border-radius: 6px; padding: 4px 2px; }
QPushButton#softkey:pressed { background: #c9d6e6; }
QPushButton#softkey:disabled { color: #b6bec8; border-color: #c8d0d8; background: #e9edf2; }
)");

using Sizes = std::map<int, int>;  // size at scale 1 -> size at the scale under test

// The scale-1 sheet with every font size and other length replaced through the
// given tables; fixed zeros stay as they are.
QString rescaled(const Sizes& fonts, const Sizes& lengths)
{
    // Group 1 is filled only when the number directly follows "font-size: ", and group 2 holds the
    // digits. So "font-size: 11px" is a font size, while "padding: 2px 4px" gives two matches with
    // an empty group 1. Numbers without "px", such as font weights and gradient stops, do not
    // match and are copied unchanged.
    static const QRegularExpression size(QStringLiteral(R"((font-size: )?\b(\d+)px)"));
    QString sheet;
    qsizetype copied = 0;
    // Copies the sheet piece by piece, with "copied" marking the end of the last replaced size.
    // The text before a number is taken up to group 2 and not up to the start of the match, so
    // "font-size: " survives. The match ends after "px", which is why the unit is written again.
    for (const QRegularExpressionMatch& m : size.globalMatch(SHEET_AT_1)) {
        const int base = m.captured(2).toInt();
        const Sizes& table = m.capturedLength(1) ? fonts : lengths;
        // The tables hold no entry for 0, so "padding: 0px 6px" needs this exception. For other
        // sizes at() throws on a missing key: a size that is new to SHEET_AT_1 must get an entry
        // in the fonts or lengths table of every scaled row.
        const int value = base == 0 ? 0 : table.at(base);
        sheet += SHEET_AT_1.mid(copied, m.capturedStart(2) - copied) + QString::number(value) + QStringLiteral("px");
        copied = m.capturedEnd();
    }
    // Adds what follows the last size; without it the expected sheet would end at the last "px".
    return sheet + SHEET_AT_1.mid(copied);
}

// Renders the widget off screen, so it need not be shown. The centre is worked out from the image
// and not from the widget's size, because on a high-density display the grabbed image has more
// pixels than the widget has units.
QColor middle_pixel(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Qt does not re-evaluate a selector such as [kind="alarm"] when a dynamic property changes.
// Unpolishing and polishing makes the style match its rules again; without the two calls the
// widget could keep the colours of its former kind.
void set_kind(QWidget& widget, const char* kind)
{
    widget.setProperty("kind", QString::fromLatin1(kind));
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
}

}  // namespace

// QTest runs initTestCase() first and then the slots in the order of declaration. A slot whose
// name ends in _data fills the table for the slot without that ending, which runs once per row.
class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A dark palette stands in for a dark operating-system setting.
        QPalette dark;
        // Sets the colour for the active, inactive and disabled groups at once. The rows for these
        // six roles in light_palette() can therefore pass only if the theme replaced all three.
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Text, QPalette::WindowText,
                                               QPalette::Button, QPalette::ButtonText})
            dark.setColor(role, QColor(QStringLiteral("#202020")));
        QApplication::setPalette(dark);
        QApplication::setStyle(QStringLiteral("Fusion"));
        // Has to come after the dark palette and the style, since the tests look at what the theme
        // leaves behind on top of both.
        apply_light_theme(*qApp);
    }

    // "color" is expected for the active and inactive groups, "disabled" for the disabled one. The
    // two differ for window text, text and button text, which turn grey (#9ca3af); the other roles
    // keep their colour when disabled.
    void light_palette_data()
    {
        QTest::addColumn<QPalette::ColorRole>("role");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("disabled");
        QTest::newRow("window") << QPalette::Window << "#f5f6f8" << "#f5f6f8";
        QTest::newRow("window text") << QPalette::WindowText << "#111827" << "#9ca3af";
        QTest::newRow("base") << QPalette::Base << "#ffffff" << "#ffffff";
        QTest::newRow("alternate base") << QPalette::AlternateBase << "#f3f4f6" << "#f3f4f6";
        QTest::newRow("text") << QPalette::Text << "#111827" << "#9ca3af";
        QTest::newRow("button") << QPalette::Button << "#eef0f3" << "#eef0f3";
        QTest::newRow("button text") << QPalette::ButtonText << "#111827" << "#9ca3af";
        QTest::newRow("tool tip base") << QPalette::ToolTipBase << "#ffffe1" << "#ffffe1";
        QTest::newRow("tool tip text") << QPalette::ToolTipText << "#111827" << "#111827";
        QTest::newRow("highlight") << QPalette::Highlight << "#2563eb" << "#2563eb";
        QTest::newRow("highlighted text") << QPalette::HighlightedText << "#ffffff" << "#ffffff";
        QTest::newRow("placeholder") << QPalette::PlaceholderText << "#6b7280" << "#6b7280";
        QTest::newRow("link") << QPalette::Link << "#2563eb" << "#2563eb";
        QTest::newRow("bright text") << QPalette::BrightText << "#b91c1c" << "#b91c1c";
    }

    void light_palette()
    {
        QFETCH(QPalette::ColorRole, role);
        QFETCH(QString, color);
        QFETCH(QString, disabled);
        // The application and a fresh widget of each kind see the same colours.
        QLineEdit edit;
        QPushButton button;
        QLabel label;
        // Widget palettes are checked besides the application's own because Qt can keep separate
        // palettes per widget class, so a widget may show other colours than
        // QApplication::palette() reports.
        for (const QPalette& palette : {QApplication::palette(), edit.palette(), button.palette(), label.palette()}) {
            QCOMPARE(palette.color(QPalette::Active, role), QColor(color));
            QCOMPARE(palette.color(QPalette::Inactive, role), QColor(color));
            QCOMPARE(palette.color(QPalette::Disabled, role), QColor(disabled));
        }
    }

    // Compares with the constant from the header, not with a copy, so editing STYLE needs no
    // change here; the test proves that the theme installs it whole and unaltered.
    void application_sheet() { QCOMPARE(qApp->styleSheet(), STYLE); }

    // Texts and colours are written out, so a change to a label shown to the user has to be made
    // here too. The labels with characters outside ASCII go through fromUtf8().
    void status_labels_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("color");
        QTest::newRow("connecting") << robot_status::CONNECTING << QString::fromUtf8("Conectando\u2026") << "#9ca3af";
        QTest::newRow("online") << robot_status::ONLINE << "Online" << "#16a34a";
        QTest::newRow("retrying") << robot_status::RETRYING << "Reconectando" << "#f59e0b";
        QTest::newRow("offline") << robot_status::OFFLINE << "Offline" << "#dc2626";
        QTest::newRow("auth") << robot_status::AUTH << "Login recusado" << "#dc2626";
        QTest::newRow("no file") << robot_status::NOFILE << QString::fromUtf8("Log não encontrado") << "#f59e0b";
        QTest::newRow("error") << robot_status::ERROR << "Erro" << "#dc2626";
        QTest::newRow("paused") << robot_status::PAUSED << "Pausado" << "#6b7280";
    }

    void status_labels()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, color);
        // The size check catches an entry that no row names, so a new status needs a row above and
        // a higher count here. contains() comes before value() because value() returns a default
        // label for a missing key, which would hide the real cause of the failure.
        QCOMPARE(STATUS_LABELS.size(), 8);
        QVERIFY(STATUS_LABELS.contains(status));
        QCOMPARE(STATUS_LABELS.value(status), (StatusLabel{label, color}));
    }

    // Compares character by character, including rule order and the final line break. The scaled
    // tests build their expectation from the same text, so when this one fails, look here first.
    void pendant_sheet_at_base_size() { QCOMPARE(tp_style(1.0), SHEET_AT_1); }

    // The keys of "fonts" and "lengths" are the sizes found in SHEET_AT_1. They are separate
    // tables because the same base can end differently: at 0.5, 12 becomes 9 as a font size but 6
    // as a padding.
    void pendant_sheet_scaled_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<Sizes>("fonts");
        QTest::addColumn<Sizes>("lengths");
        // Worked out by hand: halves go to the even neighbour, fonts stay at 9px
        // or more and other lengths at 1px or more.
        QTest::newRow("0.5") << 0.5 << Sizes{{11, 9}, {12, 9}, {13, 9}, {15, 9}, {20, 10}}
                             << Sizes{{1, 1}, {2, 1}, {3, 2}, {4, 2}, {6, 3}, {8, 4}, {10, 5}, {12, 6}, {16, 8}};
        // 15 × 0.7 = 10.5 goes to the even 10, and 13 × 0.7 = 9.1 rounds to 9 by itself, while 11
        // × 0.7 = 7.7 rounds to 8 and is lifted to 9.
        QTest::newRow("0.7") << 0.7 << Sizes{{11, 9}, {12, 9}, {13, 9}, {15, 10}, {20, 14}}
                             << Sizes{{1, 1}, {2, 1}, {3, 2}, {4, 3}, {6, 4}, {8, 6}, {10, 7}, {12, 8}, {16, 11}};
        // The ties here fall both ways: 2 gives 2.5 and then 2, 6 gives 7.5 and then 8, 10 gives
        // 12.5 and then 12.
        QTest::newRow("1.25") << 1.25 << Sizes{{11, 14}, {12, 15}, {13, 16}, {15, 19}, {20, 25}}
                              << Sizes{{1, 1}, {2, 2}, {3, 4}, {4, 5}, {6, 8}, {8, 10}, {10, 12}, {12, 15}, {16, 20}};
        // Rounding halves upwards would fail this row: 11 gives 16.5 and must become 16, and 3
        // gives 4.5 and must become 4. 13 gives 19.5 and becomes 20 either way.
        QTest::newRow("1.5") << 1.5 << Sizes{{11, 16}, {12, 18}, {13, 20}, {15, 22}, {20, 30}}
                             << Sizes{{1, 2}, {2, 3}, {3, 4}, {4, 6}, {6, 9}, {8, 12}, {10, 15}, {12, 18}, {16, 24}};
    }

    void pendant_sheet_scaled()
    {
        QFETCH(double, scale);
        QFETCH(Sizes, fonts);
        QFETCH(Sizes, lengths);
        // The whole text is compared, so colours, font weights and gradient coordinates must come
        // through the scaling untouched.
        QCOMPARE(tp_style(scale), rescaled(fonts, lengths));
    }

    // An empty or unknown kind matches none of the [kind=...] rules and has to fall back to the
    // base colour. "checked" matters for tabs alone. A checked alarm tab matches the :checked
    // rule, the alarm rule and the rule with both, and the last must win as the most specific.
    void pendant_sheet_reaches_the_widgets_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("background");
        QTest::newRow("tab") << "robotTab" << "" << false << "#a9c1d9";
        QTest::newRow("tab checked") << "robotTab" << "" << true << "#e3e8ee";
        QTest::newRow("tab alarm") << "robotTab" << "alarm" << false << "#d63a32";
        QTest::newRow("tab alarm checked") << "robotTab" << "alarm" << true << "#fde2e1";
        QTest::newRow("tab offline checked") << "robotTab" << "offline" << true << "#e3e8ee";
        QTest::newRow("tab of unknown kind") << "robotTab" << "warning" << false << "#a9c1d9";
        QTest::newRow("message line") << "msgLine" << "" << false << "#2445b8";
        QTest::newRow("message line alarm") << "msgLine" << "alarm" << false << "#d63a32";
        QTest::newRow("message line warning") << "msgLine" << "warning" << false << "#2445b8";
        QTest::newRow("message icon none") << "msgIcon" << "none" << false << "#8aa3bd";
    }

    void pendant_sheet_reaches_the_widgets()
    {
        QFETCH(QString, object);
        QFETCH(QString, kind);
        QFETCH(bool, checked);
        QFETCH(QString, background);
        QFrame screen;
        // The sheet is set on the parent and reaches the child by inheritance. A scale other than
        // 1 shows that the scaled text still parses as a style sheet.
        screen.setStyleSheet(tp_style(1.25));
        QWidget* widget = nullptr;
        // The robotTab rules name QToolButton and the others used here name QLabel, so the widget
        // has to be of the matching class. In both cases the local frame is the parent and deletes
        // it.
        if (object == QLatin1String("robotTab")) {
            auto* tab = new QToolButton(&screen);
            // Must precede setChecked(), which has no effect on a button that is not checkable.
            tab->setCheckable(true);
            tab->setChecked(checked);
            widget = tab;
        } else {
            widget = new QLabel(QStringLiteral("   "), &screen);
        }
        // The name is set before set_kind(), whose polishing then matches the #name and [kind=...]
        // parts of the selectors together. At 80 by 30 the pixel that is read lies at the middle,
        // away from borders and rounded corners.
        widget->setObjectName(object);
        widget->resize(80, 30);
        set_kind(*widget, kind.toLatin1().constData());
        QCOMPARE(middle_pixel(*widget), QColor(background));
    }
};

// Supplies main() with a QApplication, which the palettes and widgets above need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
