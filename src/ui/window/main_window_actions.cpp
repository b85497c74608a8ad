// The window's actions: backups on demand and on schedule with their
// reports, the daily release check and its notices, the update dialog, the
// CSV export of the history, the About and notices boxes, the maker's page
// and the help window.
#include "ui/window/main_window.h"

#include "app/backup/backup_queue.h"
#include "app/core/app_constants.h"
#include "app/core/clock.h"
#include "app/core/crypto.h"
#include "app/events/export.h"
#include "app/events/store.h"
#include "app/robot/connection_state.h"
#include "app/update/updater.h"
#include "app/util/rounding.h"
#include "app/util/text.h"
#include "ui/dialogs/desktop_links.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/update_dialog.h"
#include "ui/look/app_icon.h"
#include "ui/look/background.h"
#include "ui/pendant/logo_link.h"
#include "ui/screen/tp_screen.h"
#include "ui/window/help_dialog.h"
#include "ui/window/window_errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <numeric>

namespace {

namespace colors = tp::backup_colors;

const QString EXPORT_TITLE = QStringLiteral("Exportar histórico");
const QString UPDATE_TITLE = QStringLiteral("Atualizar");
// A robot whose automatic backup could not start is tried again after this long.
constexpr double AUTO_RETRY_SECONDS = 3600;
// Paths listed at most under each title of a details box.
constexpr int LISTED_PATHS = 20;

// Turns the commas of grouped_decimal into the dots used in Portuguese, so 12,345 reads 12.345.
// The other texts in this file take their larger counts through here or through counted().
QString count_text(std::int64_t count)
{
    return grouped_decimal(count).replace(u',', u'.');
}

// A count with its noun in the number it asks for: "1 arquivo", "0 arquivos".
QString counted(std::int64_t count, const QString& one, const QString& many)
{
    // Only exactly 1 takes the singular; the number goes through count_text, so 1250 gives "1.250
    // arquivos".
    return count_text(count) + u' ' + (count == 1 ? one : many);
}

QString percent(double fraction)
{
    // The clamp keeps a fraction outside 0 to 1 from showing as a negative figure or one above
    // 100%: 1.2 gives "100%". Rounding comes after scaling, so 0.996 already reads "100%" before a
    // run is over.
    return QStringLiteral("%1%").arg(rounding::half_even(std::clamp(fraction, 0.0, 1.0) * 100));
}

QString progress_text(const backup::Progress& p)
{
    // While folders are being listed there is no percentage, just the files counted in
    // files_total. Phases other than the three tested here fall through to the connecting text at
    // the end.
    if (p.phase == backup::LISTING)
        return QStringLiteral("Lendo pastas… ") + counted(p.files_total, QStringLiteral("arquivo"), QStringLiteral("arquivos"));
    if (p.phase == backup::DOWNLOADING)
        return QStringLiteral("Baixando %1/%2 · %3").arg(p.files_done).arg(p.files_total).arg(percent(p.fraction()));
    if (p.phase == backup::DONE)
        return QStringLiteral("Concluindo…");
    return QStringLiteral("Conectando…");
}

QString stamp_text(const QDateTime& when)
{
    return when.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// A details box's list under its title, cut short past LISTED_PATHS lines.
// The controller named the items and worded its refusals: their control
// characters show as marks.
void append_listed(QStringList& lines, const QString& title, const QStringList& paths)
{
    // An empty list adds nothing, not even its title, so callers can pass both of their lists
    // without checking them first.
    if (paths.isEmpty())
        return;
    lines << title;
    // mid() copes with a list shorter than the limit. With 23 paths, 20 are listed and the closing
    // line says "… e mais 3".
    for (const QString& path : paths.mid(0, LISTED_PATHS))
        lines << QStringLiteral("  ") + text::listing_line(path);
    if (paths.size() > LISTED_PATHS)
        lines << QStringLiteral("  … e mais %1").arg(paths.size() - LISTED_PATHS);
}

QString holds_text(std::int64_t files, qint64 bytes)
{
    return counted(files, QStringLiteral("arquivo"), QStringLiteral("arquivos")) + QStringLiteral(", ")
        + backup::human_size(bytes);
}

// What the stored copies of a robot hold; "calculando…" in place of the
// measures until they are made.
QStringList stored_lines(const std::optional<backup::StoredBackups>& measured)
{
    // Each return of this function gives two lines, so the details box keeps its layout when the
    // placeholders give way to the measures.
    const QString measuring = QStringLiteral("calculando…");
    if (!measured)
        return {QStringLiteral("Backups guardados: ") + measuring, QStringLiteral("Último completo: ") + measuring};
    // Both values go in through a single arg() call, which fills the markers in one pass; a
    // percent sign inside a value could not be taken for a marker.
    QString count = QStringLiteral("Backups guardados: %1 (%2)")
                        .arg(count_text(measured->count),
                             counted(measured->complete, QStringLiteral("completo"), QStringLiteral("completos")));
    // With no copies stored the file count and size are left out, and the line ends at the number
    // of backups.
    if (measured->count > 0)
        count += QStringLiteral(", ") + holds_text(measured->files, measured->bytes);
    // Copies may exist without a complete one among them, so this is tested apart from the count
    // above.
    if (!measured->newest_complete)
        return {count, QStringLiteral("Nenhum backup completo ainda")};
    const QDateTime when = measured->newest_complete->when;
    return {count, QStringLiteral("Último completo: %1 (%2), %3")
                       .arg(stamp_text(when), main_window::_ago(when),
                            holds_text(measured->newest_files, measured->newest_bytes))};
}

}  // namespace

namespace main_window {

// Gives a rough age by integer division, which drops the remainder: 59 s is "agora há pouco", 5400
// s is "há 1 h" and 172799 s is still "há 1 dia". A time ahead of the clock gives negative seconds
// and also lands in the first case, so a clock set back shows no negative age.
QString _ago(const QDateTime& when)
{
    const qint64 seconds = when.secsTo(clock_source::current().now());
    if (seconds < 60)
        return QStringLiteral("agora há pouco");
    if (seconds < 3600)
        return QStringLiteral("há %1 min").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("há %1 h").arg(seconds / 3600);
    return QStringLiteral("há ") + counted(seconds / 86400, QStringLiteral("dia"), QStringLiteral("dias"));
}

// Gives the line and the colour for one robot's result. _on_backup_done uses both for the robot's
// row, and show_backup_details takes the text alone.
std::pair<QString, QString> _result_text(const backup::BackupResult& res)
{
    // The reason may quote the controller's reply: its control characters
    // show as marks.
    const QString error = text::listing_line(res.error);
    const QString seconds = QString::number(rounding::half_even(res.seconds));
    if (res.status == backup::OK)
        return {QStringLiteral("✔ %1 em %2 s").arg(holds_text(res.files, res.bytes), seconds), colors::GREEN};
    if (res.status == backup::INCOMPLETE_STATUS) {
        // The most telling reason wins: the number of files that did not come, then the error
        // text, then a pointer to the details. With 120 files copied and 3 failed the line reads
        // "⚠ incompleto: 120 arquivos, 3 não vieram", even if an error text is present too.
        QString why = QStringLiteral("ver Detalhes");
        if (!res.failed.isEmpty())
            why = QStringLiteral("%1 não vieram").arg(count_text(res.failed.size()));
        else if (!error.isEmpty())
            why = text::continuing(error);
        return {QStringLiteral("⚠ incompleto: ") + counted(res.files, QStringLiteral("arquivo"), QStringLiteral("arquivos"))
                    + QStringLiteral(", ") + why,
                colors::AMBER};
    }
    if (res.status == backup::CANCELLED)
        return {QStringLiteral("Cancelado"), colors::GRAY};
    // Catches every status not handled above, so an unexpected one shows as a failure rather than
    // as a success.
    return {QStringLiteral("✖ ") + (error.isEmpty() ? QStringLiteral("falhou") : error), colors::RED};
}

bool update_check_due(const AppConfig& cfg, const QDate& today, bool packaged, bool installed)
{
    // The last check is compared as ISO text, the form _auto_check_updates stores. Any different
    // value counts as due, a later date included, so a clock that was once set ahead does not hold
    // checks back.
    return packaged && installed && cfg.update_check && cfg.update_checked != today.toString(Qt::ISODate);
}

}  // namespace main_window

// ---- help, About, notices, the maker's page ----

void MainWindow::show_help()
{
    // The help window is made on the first call and kept, so later calls show the same one.
    // Raising and activating it brings it forward when it is already open behind another window.
    if (!_help) {
        _help = new HelpDialog();
        _help->setWindowIcon(app_icon(QStringLiteral("#16a34a")));
    }
    _help->show();
    _help->raise();
    _help->activateWindow();
}

void MainWindow::show_about()
{
    message_box::Request about;
    about.parent = active_window();
    about.title = QStringLiteral("Sobre o ") + APP_NAME;
    about.icon_pixmap = app_pixmap(64, QStringLiteral("#16a34a"));
    // The text is shown as HTML, so each inserted value is escaped; a "&" or "<" in one of them
    // would otherwise be read as markup.
    about.text = QStringLiteral("<b>%1</b> — versão %2<br><br>"
                                "Acompanha o log de falhas dos controladores C5G pela rede e mostra os alarmes "
                                "de cada robô numa tela de TP.<br><br>"
                                "Veltrano — <a href=\"%3\">%4</a>")
                     .arg(APP_NAME.toHtmlEscaped(), VERSION.toHtmlEscaped(), SITE.toHtmlEscaped(),
                          tp::address_label(SITE).toHtmlEscaped());
    // The program's own text: formatted, with the maker's site as a link.
    about.text_format = Qt::RichText;
    about.informative = DISCLAIMER;
    // The result names a custom button by its place in this list, so 0 below means the licences
    // button. Adding another button ahead of it would shift that number.
    about.custom = {{QStringLiteral("Licenças…"), QMessageBox::ActionRole}};
    if (message_box::show(about).custom == 0)
        show_licenses();
}

void MainWindow::show_licenses()
{
    message_box::Request notices;
    notices.parent = active_window();
    notices.title = QStringLiteral("Licenças de terceiros");
    notices.text = QStringLiteral("%1 usa estas bibliotecas:\n\n"
                                  "• Qt 6 (The Qt Company), sob a LGPL versão 3\n"
                                  "• SQLite, de domínio público\n"
                                  "• OpenSSL, sob a Apache License 2.0")
                       .arg(APP_NAME);
    notices.informative = QStringLiteral("Os textos das licenças estão na pasta:\n") + licenses_dir();
    notices.custom = {{QStringLiteral("Abrir pasta"), QMessageBox::ActionRole}};
    if (message_box::show(notices).custom == 0)
        open_folder(licenses_dir(), notices.title);
}

void MainWindow::open_folder(const QString& folder, const QString& title)
{
    // fromLocalFile builds a proper file URL from the path, spaces included. Nothing is said on
    // success; on failure the warning carries the caller's title, so it appears to come from the
    // box or page that asked.
    if (!desktop_open(QUrl::fromLocalFile(folder)))
        message_box::warning(active_window(), title,
                             QStringLiteral("Não foi possível abrir a pasta:\n") + QDir::toNativeSeparators(folder));
}

void MainWindow::open_site()
{
    desktop_links::open(active_window(), APP_NAME, QUrl(SITE), desktop_open);
}

// ---- releases ----

void MainWindow::_auto_check_updates()
{
    if (_shut || !main_window::update_check_due(cfg, clock_source::current().now().date(), updater::packaged(),
                                                updater::installed()))
        return;
    // The day is marked and saved before the request goes out, not when it succeeds. Restarting
    // the program on the same day therefore does not ask again, whatever became of the first
    // request.
    cfg.update_checked = clock_source::current().now().date().toString(Qt::ISODate);
    _save_config();
    // A failed check is dropped: the next day tries again.
    run_async(
        this, [] { return updater::fetch_release(); },
        [this](const updater::Release& release) { _on_release(release); }, [](const background::JobError&) {});
}

void MainWindow::_on_release(const updater::Release& release)
{
    // The reply arrives some time after the request, so the window may have begun shutting down
    // meanwhile. A release that is not newer ends here without a word.
    if (_shut || !release.is_newer())
        return;
    // The release is kept in the window beyond this call, since the notices below last just 15
    // seconds (15000 ms) and carry only its version.
    _new_release = release;
    // The way to the update differs with the mode: in window mode the notice names the menu,
    // otherwise the Setup page or the tray icon.
    const QString where = window_mode ? QStringLiteral("Ajuda → Verificar atualizações")
                                      : QStringLiteral("Setup → Geral ou ícone da bandeja");
    screen->flash(QStringLiteral("Versão ") + release.version + QStringLiteral(" do ") + APP_NAME +
                      QStringLiteral(" disponível: ") + where,
                  15000);
    tray->showMessage(APP_NAME,
                      QStringLiteral("Versão ") + release.version +
                          QStringLiteral(" disponível. Clique para ver as novidades."),
                      QSystemTrayIcon::Information, 15000);
}

void MainWindow::show_updates(const std::optional<updater::Release>& release)
{
    if (_shut)
        return;
    // The chosen installer is copied out of the dialog, whose inner scope ends before
    // install_update runs. The update dialog is thus gone before a question or warning box opens.
    // Without a chosen installer nothing more happens.
    std::optional<QString> installer;
    {
        UpdateDialog dialog(active_window(), release);
        dialog.exec();
        installer = dialog.installer();
    }
    if (installer)
        install_update(*installer);
}

void MainWindow::install_update(const QString& installer)
{
    // The question comes up only while a backup runs, and any answer but Yes, closing the box
    // included, leaves both the backup and the program as they are.
    if (backups->running() &&
        message_box::question(active_window(), UPDATE_TITLE,
                              QStringLiteral("Há backup em andamento. Interromper o backup e atualizar agora?")) !=
            QMessageBox::Yes)
        return;
    try {
        // Quitting hangs on this call succeeding: if it throws, the user gets a warning and the
        // program stays open. After success the quit is queued with a zero timer, so it runs from
        // the event loop once this function has returned to its callers.
        updater::run_installer(installer);
    } catch (const std::exception& e) {
        message_box::warning(active_window(), UPDATE_TITLE,
                             QStringLiteral("Não foi possível abrir o instalador:\n") + window_errors::message_of(e));
        return;
    }
    // The installer replaces the running program: quit without asking.
    QTimer::singleShot(0, this, &MainWindow::quit_app);
}

// ---- the history as CSV ----

void MainWindow::export_history()
{
    const QString proposal = QStringLiteral("c5g_eventos_%1.csv")
                                 .arg(clock_source::current().now().toString(QStringLiteral("yyyyMMdd_HHmm")));
    const QString path =
        file_dialog::save_file_name(active_window(), EXPORT_TITLE, proposal, QStringLiteral("CSV (*.csv)"));
    // An empty path means the user cancelled the file dialog, which is not an error and needs no
    // message.
    if (path.isEmpty())
        return;
    try {
        // The history is handed over as a cursor, not as a list built here. Reading and writing
        // both happen inside this try block, so an exception from either ends in the same warning
        // and the success message is skipped.
        EventCursor events = store->all_events();
        const std::int64_t written = export_csv(events, path, _robot_names());
        screen->flash(count_text(written) + QStringLiteral(" evento(s) exportado(s)"), 6000);
    } catch (const std::exception& e) {
        message_box::warning(active_window(), EXPORT_TITLE,
                             QStringLiteral("Não foi possível gravar o arquivo:\n") + window_errors::message_of(e));
    }
}

// ---- backups ----

void MainWindow::open_backup()
{
    // The window is shown first, so the page change is visible even when the call comes while the
    // window is hidden.
    show_window();
    screen->set_mode(tp::BACKUP_PAGE);
}

// Returns true only when the queue has accepted the run. The checks go from cheap to costly, and
// the page's rows and running state are changed only after that acceptance, so a refused start
// leaves no robot marked as queued.
bool MainWindow::start_backup(const QStringList& robot_ids, bool automatic)
{
    if (_shut)
        return false;
    if (backups->running()) {
        _backup_message(QStringLiteral("Já há um backup em andamento."), colors::AMBER);
        return false;
    }
    QList<std::pair<RobotConfig, QString>> robots;
    // The loop goes over the candidates and not over the ids asked for. The run thus follows the
    // candidates' order, ids that match no candidate are ignored, and an id given twice does not
    // add its robot twice.
    for (const RobotConfig& robot : _backup_candidates()) {
        if (!robot_ids.contains(robot.id))
            continue;
        QString password;
        // A password that cannot be decrypted affects this robot alone: it stays in the run with
        // the password left unset, and the others go on as usual.
        try {
            password = unprotect(robot.password_enc);
        } catch (const std::exception& e) {
            // The controller then refuses the login, which the result tells.
            window_errors::to_stderr(QStringLiteral("robô %1, senha do backup").arg(robot.id), e);
        }
        robots.append({robot, password});
    }
    if (robots.isEmpty()) {
        _backup_message(QStringLiteral("Marque pelo menos um robô para o backup."), colors::AMBER);
        return false;
    }
    const QString root = backup::backup_root(cfg);
    // The root folder is made ready before the queue starts, so a bad path is reported once for
    // the whole run instead of once for each robot.
    if (!backup::make_root(root)) {
        const QString text = QStringLiteral("Não foi possível criar a pasta de backup:\n") + root;
        _backup_message(text, colors::RED);
        // An automatic run tells only the page: it comes back every few minutes.
        if (!automatic)
            message_box::warning(active_window(), QStringLiteral("Backup"), text);
        return false;
    }
    if (!backups->start(robots, root, cfg.backup_keep, cfg.backup_parallel, automatic))
        return false;
    // Every robot of the run gets a fraction of 0 at once. The badge divides by the number of
    // entries, so robots still waiting must be in the map or the average would come out too high.
    for (const auto& [robot, password] : robots) {
        backup_fraction.insert(robot.id, 0.0);
        screen->backup_page()->set_status(robot.id, QStringLiteral("Na fila…"), colors::BLUE, 0.0);
    }
    screen->set_backup_running(true);
    _backup_message(automatic ? QStringLiteral("Backup automático em andamento…")
                              : QStringLiteral("Backup em andamento…"),
                    colors::BLUE);
    _backup_badge();
    return true;
}

void MainWindow::_backup_message(const QString& text, const QString& color)
{
    screen->backup_page()->set_message(text, color);
}

void MainWindow::_on_backup_progress(const QString& robot_id, const backup::Progress& p)
{
    // The stored fraction feeds the badge's average, while the row below is given the same figure
    // directly; both are refreshed on each report.
    backup_fraction.insert(robot_id, p.fraction());
    screen->backup_page()->set_status(robot_id, progress_text(p), colors::BLUE, p.fraction());
    _backup_badge();
}

void MainWindow::_on_backup_done(const QString& robot_id, const backup::BackupResult& res)
{
    backup_results.insert(robot_id, res);
    // A robot counts as finished here whatever its status, failed and cancelled included;
    // otherwise the badge could not approach 100% in a run with a failure.
    backup_fraction.insert(robot_id, 1.0);
    const auto [text, color] = main_window::_result_text(res);
    screen->backup_page()->set_status(robot_id, text, color);
    // The line about the latest copy is read again from the robot's folder rather than taken from
    // the result, so it tells what is actually stored there.
    _refresh_backup_last(robot_id);
    _backup_badge();
}

// Sums up the run in one line, naming only the outcomes that occurred. Of 5 robots with 3
// complete, 1 incomplete and 1 cancelled it says "Backup: 3 de 5 robôs completos, 1 incompleto, 1
// cancelado".
void MainWindow::_on_backups_finished(const QList<backup::BackupResult>& results, bool automatic)
{
    const auto count = [&](const QString& status) {
        return std::count_if(results.cbegin(), results.cend(),
                             [&](const backup::BackupResult& res) { return res.status == status; });
    };
    const auto complete = count(backup::OK);
    const auto incomplete = count(backup::INCOMPLETE_STATUS);
    const auto failed = count(backup::FAILED);
    const auto cancelled = count(backup::CANCELLED);
    QString text = (automatic ? QStringLiteral("Backup automático: ") : QStringLiteral("Backup: ")) +
                   QStringLiteral("%1 de ").arg(complete)
                   + counted(results.size(), QStringLiteral("robô completo"), QStringLiteral("robôs completos"));
    if (incomplete > 0)
        text += QStringLiteral(", ") + counted(incomplete, QStringLiteral("incompleto"), QStringLiteral("incompletos"));
    if (failed > 0)
        text += QStringLiteral(", %1 com falha").arg(failed);
    if (cancelled > 0)
        text += QStringLiteral(", ") + counted(cancelled, QStringLiteral("cancelado"), QStringLiteral("cancelados"));
    // The order decides the colour: a single failure makes the line red whatever else happened,
    // green needs all complete, and gray needs all cancelled. Other mixtures, such as 3 complete
    // and 1 cancelled, are amber.
    const QString color = failed > 0 ? colors::RED
                          : complete == results.size() ? colors::GREEN
                          : cancelled == results.size() ? colors::GRAY
                                                        : colors::AMBER;

    // Must come before _backup_badge() below: with the map empty the badge text is empty, even if
    // the queue still reports itself as running at this point.
    backup_fraction.clear();
    screen->set_backup_running(false);
    _backup_message(text, color);
    _backup_badge();
    // An automatic run is announced from the tray in any case. One started by hand is announced
    // there only when the active window is hidden, as the page already shows the message.
    if (!_shut && (automatic || !active_window()->isVisible()))
        tray->showMessage(APP_NAME, text, QSystemTrayIcon::Information, 8000);
}

void MainWindow::_backup_badge()
{
    // The desktop's backup tile shows how far a run has come.
    QString text;
    // The test for an empty map also guards the division below. Robots weigh the same whatever
    // their size: fractions of 1.0, 0.5 and 0.0 give "50%".
    if (backups->running() && !backup_fraction.isEmpty()) {
        const double sum = std::accumulate(backup_fraction.cbegin(), backup_fraction.cend(), 0.0);
        text = percent(sum / backup_fraction.size());
    }
    screen->desktop()->set_badge(tp::BACKUP, text);
}

void MainWindow::_refresh_backup_page()
{
    QList<tp::BackupRobot> rows;
    for (const RobotConfig& robot : _backup_candidates())
        rows.append({robot.id, robot.name, robot.host});
    // The rows are set first, because the loop below then fills in each robot's latest copy by its
    // id.
    screen->backup_page()->set_robots(rows);
    // The root is worked out once and passed along, so all rows and the hint below speak of the
    // same folder.
    const QString root = backup::backup_root(cfg);
    for (const tp::BackupRobot& row : rows)
        _refresh_backup_last(row.id, root);
    // A limit of zero or less means that all copies are kept, and the hint says so instead of
    // showing the number.
    const QString keep = cfg.backup_keep > 0 ? QStringLiteral("guarda ")
                                                   + counted(cfg.backup_keep, QStringLiteral("backup"), QStringLiteral("backups"))
                                                   + QStringLiteral(" por robô")
                                             : QStringLiteral("guarda todos os backups");
    const QString automatic = cfg.backup_every_hours > 0
                                  ? QStringLiteral("automático a cada %1 h").arg(cfg.backup_every_hours)
                                  : QStringLiteral("automático desligado");
    screen->backup_page()->set_hint(QStringLiteral("Pasta: ") + QDir::toNativeSeparators(root) +
                                    QStringLiteral(" · ") + keep + QStringLiteral(" · ") + automatic);
}

void MainWindow::_refresh_backup_last(const QString& robot_id, const std::optional<QString>& root)
{
    // The robot may no longer be in the configuration, for instance when its result arrives after
    // it was removed; then there is no row to update.
    const RobotConfig* robot = find_robot(robot_id);
    if (!robot)
        return;
    // Callers that have the root at hand pass it; the others, such as _on_backup_done, leave it
    // out and the configured one is used.
    const std::optional<backup::BackupInfo> last =
        backup::last_backup(backup::robot_folder(root.value_or(backup::backup_root(cfg)), *robot));
    if (!last) {
        screen->backup_page()->set_last(robot_id, QStringLiteral("Nenhum backup ainda"), colors::GRAY);
        return;
    }
    // The latest copy is shown even when it is incomplete, in amber, so this line can differ from
    // the details box, which names the latest complete one.
    const QString kind = last->complete ? QStringLiteral("completo") : QStringLiteral("incompleto");
    screen->backup_page()->set_last(robot_id,
                                    QStringLiteral("Último: %1, %2 (%3)")
                                        .arg(stamp_text(last->when), kind, main_window::_ago(last->when)),
                                    last->complete ? colors::GREEN : colors::AMBER);
}

void MainWindow::open_backup_folder(const QString& robot_id)
{
    const QString root = backup::backup_root(cfg);
    QString folder = root;
    if (const RobotConfig* robot = find_robot(robot_id)) {
        const QString own = backup::robot_folder(root, *robot);
        // A robot that has no folder yet falls back to the root, and so does an id that matches no
        // robot, so the user still gets a folder to look at.
        if (QFileInfo(own).isDir())
            folder = own;
    }
    open_folder(folder, QStringLiteral("Backup"));
}

void MainWindow::show_backup_details(const QString& robot_id)
{
    const RobotConfig* robot = find_robot(robot_id);
    if (!robot)
        return;
    const QString folder = backup::robot_folder(backup::backup_root(cfg), *robot);
    const QString head = QStringLiteral("Pasta: ") + QDir::toNativeSeparators(folder);
    QStringList tail;
    // Results are held in memory only, so this part is absent for a robot not backed up since the
    // program started. The measures of the stored copies do not depend on it.
    if (backup_results.contains(robot_id)) {
        const backup::BackupResult& res = backup_results[robot_id];
        tail << QString() << QStringLiteral("Último resultado desde que o programa abriu: ") +
                                 main_window::_result_text(res).first;
        append_listed(tail, QStringLiteral("Não vieram:"), res.failed);
        append_listed(tail, QStringLiteral("Copiados com outro nome:"), res.renamed);
    }
    // Head and tail are captured by value because copies of this function live on in the callbacks
    // below, after show_backup_details has returned. Only the middle part changes between the
    // first text and the final one.
    const auto text = [head, tail](const QStringList& stored) { return (QStringList{head} + stored + tail).join(u'\n'); };

    // Every stored copy is walked, on a share perhaps: the box opens at once
    // and the measures take their place when they are made. A box closed
    // before then drops them.
    message_box::Request request;
    request.parent = active_window();
    request.title = QStringLiteral("Backup — ") + robot->name;
    request.text = text(stored_lines(std::nullopt));
    QMessageBox* box = message_box::open(request);
    // The box is the context of the job and not the window, which ties the callbacks to the life
    // of the box whose text they change. The work itself uses just its own copy of the folder
    // path.
    run_async(
        box, [folder] { return backup::measure_stored(folder); },
        [box, text](const backup::StoredBackups& measured) { box->setText(text(stored_lines(measured))); },
        [box, text](const background::JobError& error) {
            box->setText(text({QStringLiteral("Backups guardados: não foi possível medir (") + error.message + u')'}));
        });
}

void MainWindow::_auto_backup()
{
    // Being paused stops only the automatic runs; start_backup does not look at it. Checking for a
    // running backup here also avoids marking robots as tried, and writing a message on the page,
    // when no run could start.
    if (_shut || paused || cfg.backup_every_hours <= 0 || backups->running())
        return;
    const QDateTime now = clock_source::current().now();
    // Two clocks are at work: the age of the copies is judged by the date and time, while the wait
    // between attempts uses the monotonic clock, which a change of the system time does not move.
    const double monotonic = clock_source::current().monotonic();
    // Hours become seconds, 24 giving 86400. The conversion to 64 bits comes before the
    // multiplication, so a large setting does not overflow an int.
    const qint64 period = qint64(cfg.backup_every_hours) * 3600;
    const QString root = backup::backup_root(cfg);
    QStringList due;
    for (const RobotConfig& robot : _backup_candidates()) {
        if (!robot.enabled)
            continue;
        // A robot tried at 1000 s is passed over until 4600 s, when the difference is no longer
        // below 3600. One not tried since the program started has no entry and goes straight to
        // the due check.
        if (_auto_tried.contains(robot.id) && monotonic - _auto_tried.value(robot.id) < AUTO_RETRY_SECONDS)
            continue;
        if (backup::due_for_backup(root, robot, now, period))
            due.append(robot.id);
    }
    if (due.isEmpty())
        return;
    // The attempt is noted before the start and whatever its outcome. If the folder cannot be
    // created, or the backup fails and the robot stays due, the next try waits for the full delay
    // instead of coming at the next call.
    for (const QString& id : due)
        _auto_tried.insert(id, monotonic);
    start_backup(due, true);
}
