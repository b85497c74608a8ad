#pragma once

#include "app/robot/robot_status.h"

#include <QColor>
#include <QHash>
#include <QString>

class QApplication;

// The program's fixed look outside the pendant screen, the colours other
// widgets take from it, and the pendant screen's scaled style sheet.

// The application style sheet: fixed pixel sizes, not scaled.
inline const QString STYLE = QStringLiteral(
    "QMainWindow, QDialog { background: #f5f6f8; }\n"
    "QTableView { background: white; gridline-color: #eceff3; selection-background-color: #cfe3ff; "
    "selection-color: black; }\n"
    "QHeaderView::section { background: #eef0f3; padding: 4px; border: none; border-right: 1px solid #dde1e6; "
    "font-weight: 600; }\n"
    "QPlainTextEdit#mono { font-family: Consolas, 'Courier New', monospace; font-size: 12px; }\n");

// A light palette and STYLE on the whole application, whatever the operating
// system's colour setting. Called once, after the widget style is chosen and
// before any window is built.
void apply_light_theme(QApplication& app);

// What the user sees for a robot's connection status: a label and a colour
// ("#" and six lower-case hexadecimal digits).
struct StatusLabel {
    QString label;
    QString color;

    friend bool operator==(const StatusLabel&, const StatusLabel&) = default;
};

inline const QHash<QString, StatusLabel> STATUS_LABELS = {
    {robot_status::CONNECTING, {QStringLiteral("Conectando…"), QStringLiteral("#9ca3af")}},
    {robot_status::ONLINE, {QStringLiteral("Online"), QStringLiteral("#16a34a")}},
    {robot_status::RETRYING, {QStringLiteral("Reconectando"), QStringLiteral("#f59e0b")}},
    {robot_status::OFFLINE, {QStringLiteral("Offline"), QStringLiteral("#dc2626")}},
    {robot_status::AUTH, {QStringLiteral("Login recusado"), QStringLiteral("#dc2626")}},
    {robot_status::NOFILE, {QStringLiteral("Log não encontrado"), QStringLiteral("#f59e0b")}},
    {robot_status::ERROR, {QStringLiteral("Erro"), QStringLiteral("#dc2626")}},
    {robot_status::PAUSED, {QStringLiteral("Pausado"), QStringLiteral("#6b7280")}},
};

// Event list rows: faults ("FALHA") and warnings ("AVISO") by their colours;
// other rows read from the log's history in a muted text colour.
inline const QColor FAULT_BG{QStringLiteral("#fde2e1")};
inline const QColor FAULT_FG{QStringLiteral("#9b1c1c")};
inline const QColor WARN_BG{QStringLiteral("#fff4d6")};
inline const QColor WARN_FG{QStringLiteral("#7a5300")};
inline const QColor HISTORY_FG{QStringLiteral("#6b7280")};

// The pendant screen's style sheet at scale s: colours, weights and gradients
// fixed; font sizes max(9, round(v x s)) px and other lengths
// max(1, round(v x s)) px, halves rounding to even.
QString tp_style(double s);
