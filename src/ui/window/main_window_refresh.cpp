// The refreshers: the only code that writes the monitoring state into the
// screen header, the message line, the lamp, the key switch, the badges, the
// window titles and the icons. Each re-reads the window's tables and pushes
// the whole picture again (the whole of one robot's, for those given a
// robot), so a second call is harmless and a missed one is repaired by the
// next; none does input or output.
#include "ui/window/main_window.h"

#include "app/core/app_constants.h"
#include "app/robot/robot_status.h"
#include "ui/events/event_texts.h"
#include "ui/look/app_icon.h"
#include "ui/look/theme.h"
#include "ui/pendant/estop_lamp.h"
#include "ui/pendant/mode_key.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/window_shell.h"

#include <QApplication>
#include <QLabel>
#include <QSystemTrayIcon>

#include <charconv>

namespace {

// The three icon colours _refresh_tray() picks from; GREY is also the header's colour for a status
// missing from STATUS_LABELS.
const QString RED = QStringLiteral("#dc2626");
const QString GREY = QStringLiteral("#9ca3af");
const QString GREEN = QStringLiteral("#16a34a");

// A robot without an entry reads as connecting with no detail, which is what each one shows just
// after _apply_config() empties the table.
MainWindow::RobotStatus status_or_connecting(const QHash<QString, MainWindow::RobotStatus>& statuses,
                                             const QString& robot_id)
{
    return statuses.value(robot_id, {robot_status::CONNECTING, {}});
}

// The label and colour of a status; one missing from the table shows its own name.
StatusLabel label_of(const QString& status, const QString& fallback_color)
{
    return STATUS_LABELS.value(status, {status, fallback_color});
}

// One decimal and a decimal comma; an exact half goes to the even digit.
QString seconds_text(double seconds)
{
    char buffer[400];  // room for the longest double in fixed notation
    // to_chars ignores the locale and writes no terminating zero, so the text's length comes from
    // written.ptr. 12.34 gives "12,3" and 0.25, an exact half, gives "0,2".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, written.ptr - buffer).replace(u'.', u',');
}

// A tracked robot may have a state that is no longer active, kept for the lamp's account of the
// last emergency, so finding one is not enough.
bool is_active(const EStopTracker& estop, const QString& robot_id)
{
    const EStopState* state = estop.find(robot_id);
    return state && state->active;
}

}  // namespace

void MainWindow::_refresh_status()
{
    const std::optional<QString> rid = _shown_robot();
    if (!rid)
        return;
    const RobotStatus status = status_or_connecting(statuses, *rid);
    const StatusLabel look = label_of(status.status, GREY);
    // On the header's blue an online robot reads in white, not the table's green.
    const QString color = status.status == robot_status::ONLINE ? QStringLiteral("white") : look.color;
    screen->set_robot(find_robot(*rid)->name, look.label, color, status.detail);

    const auto poll = polls.constFind(*rid);
    // Until a first poll is recorded the header shows a dash, and the tooltip leaves the duration
    // out because there is no entry to read it from.
    const QString when = poll == polls.cend() ? QStringLiteral("—") : poll->when;
    screen->set_read(when);
    QString tip = QStringLiteral("Última leitura do log: ") + when;
    if (poll != polls.cend())
        tip += QStringLiteral(" (%1 s)").arg(seconds_text(poll->seconds));
    screen->cell_read()->setToolTip(tip);
}

void MainWindow::_refresh_key()
{
    const std::optional<QString> rid = _shown_robot();
    // With no robot on screen the iterator is set to the end, so one test below covers both that
    // case and a robot whose mode is not known yet.
    const auto mode = rid ? modes.constFind(*rid) : modes.cend();
    if (mode == modes.cend()) {
        key->set_position(QString(), tp::KeySwitch::UNKNOWN_TIP);
        return;
    }
    // A position missing from LABELS still reaches the key as it is; only the tooltip calls it
    // unrecognised.
    const QString label = LABELS.value(mode->position, QStringLiteral("posição não reconhecida"));
    key->set_position(mode->position, QStringLiteral("Modo de operação: ") + mode->mode + QStringLiteral(" — ") + label +
                                          QStringLiteral("\ndesde ") + short_ts(mode->since) +
                                          QStringLiteral(" (última troca registrada no log)"));
}

void MainWindow::_tick()
{
    // Expiry comes first so that the lamp, the badges and the tray icon are all drawn from the
    // state it leaves, within the same tick.
    estop.expire();
    _refresh_estop();
    _refresh_tray();
}

void MainWindow::_refresh_estop()
{
    refresh_lamp();
    _refresh_badges();
}

void MainWindow::refresh_lamp()
{
    const std::optional<QString> rid = _shown_robot();
    const EStopState* st = rid ? estop.find(*rid) : nullptr;
    const bool online = rid && statuses.value(*rid).status == robot_status::ONLINE;

    QStringList others;
    for (const auto& [id, state] : estop.states()) {
        // An empty rid equals no id, so with no robot on screen every active emergency is listed
        // among the others.
        if (!state.active || id == rid)
            continue;
        if (const RobotConfig* robot = find_robot(id))
            others.append(robot->name);
    }

    QString state;
    QStringList lines;
    // An active emergency is tested before the connection: losing contact with the robot must not
    // put out a lamp that is already lit.
    if (st && st->active) {
        state = tp::EStopLamp::ON;
        lines << QStringLiteral("EMERGÊNCIA — ") + robot_name(*rid) + QStringLiteral(": ") + st->trigger +
                     QStringLiteral(" às ") + short_ts(st->since)
              << QStringLiteral("O log do C5G não registra a liberação: a luz apaga quando o robô volta a operar "
                                "ou pelo tempo configurado.");
    } else if (!online) {
        // Reached for any status but online, and also when no robot is on screen: without contact,
        // a dark lamp would wrongly claim there is no emergency.
        state = tp::EStopLamp::UNKNOWN;
        lines << QStringLiteral("Sem comunicação com o robô: estado de emergência desconhecido.");
    } else {
        state = tp::EStopLamp::OFF;
        lines << QStringLiteral("Sem emergência.");
        if (st && !st->since.isEmpty())
            lines << QStringLiteral("Última: ") + short_ts(st->since) + QStringLiteral(", apagou: ") +
                         (st->cleared_by.isEmpty() ? QStringLiteral("—") : st->cleared_by);
    }
    // Added whatever the lamp's own state, since the lamp follows the shown robot alone and would
    // otherwise hide an emergency elsewhere.
    if (!others.isEmpty())
        lines << QStringLiteral("Em emergência também: ") + others.join(QStringLiteral(", "));
    lamp->set_state(state, lines.join(u'\n'));
}

void MainWindow::_refresh_badges()
{
    for (const RobotConfig& robot : cfg.robots)
        refresh_badge(robot);
}

void MainWindow::refresh_badge(const RobotConfig& robot)
{
    const int faults = pending.count(robot.id);
    const bool emergency = is_active(estop, robot.id);
    const RobotStatus status = status_or_connecting(statuses, robot.id);
    const StatusLabel look = label_of(status.status, QStringLiteral("#6b7280"));

    QString kind;
    // Alarm outranks offline: a disconnected robot with 2 pending faults gets the alarm badge, and
    // its connection is told by the tooltip and the label. Connecting and online robots without
    // faults or emergency keep an empty kind.
    if (faults > 0 || emergency)
        kind = QStringLiteral("alarm");
    else if (QStringList{robot_status::OFFLINE, robot_status::AUTH, robot_status::ERROR, robot_status::PAUSED}.contains(
                 status.status))
        kind = QStringLiteral("offline");

    QStringList tip{robot.name + QStringLiteral(" — ") + robot.host,
                    QStringLiteral("Conexão: ") + look.label +
                        (status.detail.isEmpty() ? QString() : QStringLiteral(" (") + status.detail + u')'),
                    QStringLiteral("Falhas ativas: %1").arg(faults)};
    if (emergency)
        tip << QStringLiteral("EMERGÊNCIA acionada");
    screen->set_robot_badge(robot.id, kind, faults, tip.join(u'\n'), look.label, look.color);
}

void MainWindow::_refresh_alarm()
{
    refresh_messages();
    refresh_title();
    _refresh_badges();
    _refresh_tray();
}

void MainWindow::refresh_alarm_of(const QStringList& robot_ids)
{
    const std::optional<QString> rid = _shown_robot();
    // The message line is redrawn when the shown robot is among those changed, or when none is
    // shown, as the model is then asked without a robot.
    if (!rid || robot_ids.contains(*rid))
        refresh_messages();
    // The title and the tray icon depend on totals over the robots, so they follow a change in any
    // of them, on screen or not.
    refresh_title();
    for (const QString& id : robot_ids) {
        if (const RobotConfig* robot = find_robot(id))
            refresh_badge(*robot);
    }
    _refresh_tray();
}

void MainWindow::refresh_messages()
{
    const std::optional<QString> rid = _shown_robot();
    screen->set_messages(model->unacked_faults(rid), model->latest(rid));
}

void MainWindow::refresh_title()
{
    // The count covers every robot, not just the shown one: 3 pending faults put "(3) " before the
    // program's name, and 0 leaves the name alone.
    const int total = pending.total();
    const QString title =
        total > 0 ? QStringLiteral("(%1) ").arg(total) + APP_NAME + QStringLiteral(" — falha no robô") : APP_NAME;
    setWindowTitle(title);
    if (shell)
        shell->setWindowTitle(title);
}

void MainWindow::_refresh_tray()
{
    QString color = GREEN;
    // Red is decided before the connections are looked at, so one pending fault outweighs any
    // number of offline robots. Otherwise a single offline, authentication or error status is
    // enough for grey; a paused robot, though its badge reads offline, leaves the icon green.
    if (pending.total() > 0 || estop.any_active()) {
        color = RED;
    } else {
        for (const RobotStatus& status : statuses) {
            if (status.status == robot_status::OFFLINE || status.status == robot_status::AUTH ||
                status.status == robot_status::ERROR) {
                color = GREY;
                break;
            }
        }
    }
    // The icons are painted again only when their colour changes.
    if (color == icon_color_)
        return;
    icon_color_ = color;
    const QIcon icon = app_icon(color);
    tray->setIcon(icon);
    setWindowIcon(icon);
    if (shell)
        shell->setWindowIcon(icon);
}

void MainWindow::_draw_attention()
{
    if (cfg.raise_window_on_fault)
        show_window();
    // Asked for even when the window is not raised; a duration of 0 keeps the taskbar alert going
    // until the window becomes active.
    QApplication::alert(active_window(), 0);
}
