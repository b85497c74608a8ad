/*
 * Sets the look of the whole application and produces the pendant screen's style sheet.
 * apply_light_theme works once on the application object: it fills a palette from a role table,
 * greys the disabled text, then installs the palette and the unscaled STYLE sheet. tp_style is
 * independent of that step: it reads the constant TP_SHEET template, replaces the size markers for
 * one scale and returns a new string, leaving the caller to install it. The two share no changing
 * state, so tp_style can be called again whenever the scale changes.
 */
#include "ui/look/theme.h"

#include "app/util/rounding.h"

#include <QApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QStyleHints>

#include <algorithm>
#include <utility>

namespace {

// Text and background roles belong together here: changing a background such as Base or Highlight
// means checking the contrast of Text or HighlightedText on it. Roles that are not listed are not
// set by apply_light_theme.
const std::pair<QPalette::ColorRole, const char*> LIGHT_PALETTE[] = {
    {QPalette::Window, "#f5f6f8"},
    {QPalette::WindowText, "#111827"},
    {QPalette::Base, "#ffffff"},
    {QPalette::AlternateBase, "#f3f4f6"},
    {QPalette::Text, "#111827"},
    {QPalette::Button, "#eef0f3"},
    {QPalette::ButtonText, "#111827"},
    {QPalette::ToolTipBase, "#ffffe1"},
    {QPalette::ToolTipText, "#111827"},
    {QPalette::Highlight, "#2563eb"},
    {QPalette::HighlightedText, "#ffffff"},
    {QPalette::PlaceholderText, "#6b7280"},
    {QPalette::Link, "#2563eb"},
    {QPalette::BrightText, "#b91c1c"},
};

// One grey for the three foreground roles that apply_light_theme overrides in the Disabled group;
// their backgrounds keep the colours of LIGHT_PALETTE.
const QColor DISABLED_TEXT{QStringLiteral("#9ca3af")};

// The pendant sheet with its scaled sizes written px(v) for fonts and d(v) for
// every other length, v being the size at scale 1. "0px" stays fixed.
const QString TP_SHEET = QStringLiteral(R"(QFrame#screen { background: #e3e8ee; }
QFrame#tpHead { background: #c4d4e4; }
QLabel#msgIcon { background: #2f62c9; color: white; font-size: px(11); font-weight: 700; border: d(1) solid #1d3f86; }
QLabel#msgIcon[kind="alarm"] { background: #d63a32; border-color: #8f1d18; }
QLabel#msgIcon[kind="info"] { background: #2f9a3a; border-color: #1c6524; }
QLabel#msgIcon[kind="none"] { background: #8aa3bd; border-color: #5d7690; font-size: px(20); }
QLabel#cell { background: #a9c1d9; color: white; font-size: px(12); font-weight: 700; padding: d(2) d(4); border-right: d(1) solid #8fa9c3; }
QLabel#cell[state="hold"] { background: #f0b30f; color: white; }
QLabel#cell[state="run"] { background: #a9c1d9; }
QLabel#cell[role="arm"] { background: #2f6fb0; }
QLabel#cell[role="arm"]:hover { background: #3b82c9; }
QLabel#msgLine { background: #2445b8; color: white; font-size: px(13); font-weight: 600; padding: d(2) d(6); }
QLabel#msgLine[kind="alarm"] { background: #d63a32; }
QLabel#msgLine[kind="info"] { background: #2f8a2f; }
QLabel#msgLine[kind="none"] { background: #9fb4ca; }
QToolButton#winBtn { background: #8fa9c3; color: white; border: none; font-size: px(15); font-weight: 700; padding: 0px d(6); }
QToolButton#winBtn:hover { background: #6f8cab; }
QToolButton#winBtn[role="close"]:hover { background: #d63a32; }
QFrame#robotBar { background: #c4d4e4; border-bottom: d(1) solid #8fa9c3; }
QToolButton#robotTab { background: #a9c1d9; color: white; font-size: px(12); font-weight: 700; padding: d(2) d(10); border: d(1) solid #8fa9c3; border-bottom: none; border-top-left-radius: d(4); border-top-right-radius: d(4); }
QToolButton#robotTab:hover { background: #8fa9c3; }
QToolButton#robotTab:checked { background: #e3e8ee; color: #111827; }
QToolButton#robotTab[kind="alarm"] { background: #d63a32; border-color: #8f1d18; color: white; }
QToolButton#robotTab[kind="alarm"]:checked { background: #fde2e1; color: #9b1c1c; }
QToolButton#robotTab[kind="offline"] { background: #9aa6b2; color: #eef0f3; }
QToolButton#robotTab[kind="offline"]:checked { background: #e3e8ee; color: #6b7280; }
QToolButton#robotArrow { background: #8fa9c3; color: white; font-size: px(12); font-weight: 700; padding: d(2) d(6); border: d(1) solid #6f8cab; border-bottom: none; border-top-left-radius: d(4); border-top-right-radius: d(4); }
QToolButton#robotArrow:hover { background: #6f8cab; }
QToolButton#robotArrow:disabled { background: #b9cbdc; color: #dbe5ef; border-color: #a9bdd1; }
QToolButton#robotArrow[kind="alarm"] { background: #d63a32; border-color: #8f1d18; }
QFrame#ctx { background: #e3e8ee; border-bottom: d(1) solid #b8c4d1; }
QFrame#ctx QLabel { color: #4b5563; font-size: px(11); }
QFrame#ctx QLabel#flash { color: #b45309; font-weight: 700; }
QPlainTextEdit#code { background: #e3e8ee; color: #111827; border: none; font-family: Consolas, 'DejaVu Sans Mono', monospace; font-size: px(13); selection-background-color: #9cc3f5; }
QLabel#waitBar { background: #fff4c2; color: #6b4e00; font-size: px(13); font-weight: 700; padding: d(4) d(8); border-top: d(2) solid #e6b800; }
QWidget#alarmsPage { background: #e3e8ee; }
QTabBar#alarmTabs::tab { background: #d6dee8; color: #374151; font-size: px(13); padding: d(3) d(12); border: d(1) solid #b8c4d1; border-bottom: none; margin-right: d(2); }
QTabBar#alarmTabs::tab:selected { background: white; color: #111827; }
QWidget#alarmsPage QLineEdit { font-size: px(12); padding: d(1) d(4); }
QWidget#alarmsPage QLabel#count { color: #4b5563; font-size: px(12); }
QFrame#screen QTableView { background: white; border: d(1) solid #8fa9c3; font-size: px(12); gridline-color: #e5e7eb; selection-background-color: #cfe3ff; selection-color: black; }
QFrame#screen QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f7fb, stop:1 #c9d6e6); color: #1f2937; font-size: px(12); font-weight: 700; padding: d(2); border: none; border-right: d(1) solid #9fb4ca; border-bottom: d(1) solid #6f8cab; }
QFrame#screen QSplitter::handle { background: #8fa9c3; height: d(3); }
QWidget#menuPage { background: #e9eff4; }
QWidget#menuHead { background: #e9eff4; border-bottom: d(2) solid #8fa9c3; }
QLabel#menuTitle { color: #1f2937; font-size: px(15); font-weight: 700; padding: 0px d(8); }
QLabel#menuGroupTitle { color: #5d7690; font-size: px(13); padding: d(4) d(16) 0px; }
QFrame#menuGroup, QWidget#menuGroup { background: #f3f6f9; border: d(1) solid #8fa9c3; border-radius: d(3); margin: 0px d(8); }
QScrollArea#menuScroll { background: #e9eff4; }
QLabel#menuHint { color: #6b7280; font-size: px(11); padding: d(3) d(10); }
QFrame#softkeys { background: #e3e8ee; }
QPushButton#softkey { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfcfd, stop:1 #dfe5ec); color: #1f2937; font-size: px(12); border: d(1) solid #9aa6b2; border-radius: d(6); padding: d(4) d(2); }
QPushButton#softkey:pressed { background: #c9d6e6; }
QPushButton#softkey:disabled { color: #b6bec8; border-color: #c8d0d8; background: #e9edf2; }
)");

}  // namespace

void apply_light_theme(QApplication& app)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The setter exists from Qt 6.8 on, hence the guard. With an older Qt the light look rests on
    // the palette and the style sheet alone.
    QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Light);
#endif
    QPalette palette;
    // setColor without a group writes the Active, Inactive and Disabled groups together. This loop
    // must therefore run before the next one, or it would overwrite the disabled greys.
    for (const auto& [role, color] : LIGHT_PALETTE)
        palette.setColor(role, QColor(QString::fromLatin1(color)));
    // Without this override disabled labels, fields and buttons would keep the same near-black
    // text as enabled ones.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, DISABLED_TEXT);
    app.setPalette(palette);
    app.setStyleSheet(STYLE);
}

// Walks the template once from left to right, copying the text between markers unchanged and
// writing a pixel size for each marker. At s = 1.5, px(13) is 19.5 and becomes 20px, while px(11)
// is 16.5 and becomes 16px, the even neighbour. At s = 0.5, px(12) would be 6 but the font floor
// makes it 9px, and d(1) stays a visible 1px line.
QString tp_style(double s)
{
    // Group 1 is the kind of size and group 2 its value. Only whole numbers match: a marker such
    // as d(2.5) would stay in the sheet as it is and be invalid there. A plain "0px" has no
    // bracket after it, so it passes through. The expression is static so that it is built only on
    // the first call.
    static const QRegularExpression scaled_size(QStringLiteral(R"(\b(px|d)\((\d+)\))"));
    QString sheet;
    // Index in TP_SHEET just after the last marker handled; everything before it is already in the
    // result.
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& m : scaled_size.globalMatch(TP_SHEET)) {
        const bool font = m.capturedView(1) == u"px";
        const double base = m.capturedView(2).toDouble();
        // Fonts stop shrinking at 9 px to stay readable. Other lengths go through scaled_margin
        // instead, so that thin borders don't round away to nothing.
        const int value = font ? std::max(9, rounding::scaled(base, s)) : rounding::scaled_margin(base, s);
        // The views point into TP_SHEET itself, which is constant and outlives the loop, so only
        // the append copies text.
        sheet += QStringView(TP_SHEET).sliced(copied, m.capturedStart() - copied);
        sheet += QString::number(value) + QStringLiteral("px");
        copied = m.capturedEnd();
    }
    // The rest after the last marker. Without it the sheet would lose its end, including the
    // closing brace of the last rule.
    sheet += QStringView(TP_SHEET).sliced(copied);
    return sheet;
}
