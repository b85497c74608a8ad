/*
 * Runs a network scan from a dialog and turns the rows the user ticks into new robot
 * configurations. _start checks the range and passes the fields to _scan, which starts the
 * scanner; its signals then fill the tree, the status line and the buttons until _scan_finished.
 * _add copies a template robot for each ticked row into added_ and accepts the dialog. The
 * configuration is held by reference: the robot list is only read here, but the scan range is
 * written back as soon as a valid search begins, even if the dialog is cancelled later.
 */
#include "ui/dialogs/scan_dialog.h"

#include "app/core/build_settings.h"
#include "app/core/crypto.h"
#include "app/util/errors.h"
#include "ui/dialogs/message_box.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString TITLE = QStringLiteral("Buscar robôs na rede");

// The switch has no default, so that a compiler can warn when a new state is left out; NoAnswer
// shares the final return.
QString ftp_text(scan::FtpState state)
{
    switch (state) {
    case scan::FtpState::LoggedIn:
        return QStringLiteral("OK");
    case scan::FtpState::LoginRefused:
        return QStringLiteral("Recusado");
    case scan::FtpState::NoAnswer:
        break;
    }
    return QStringLiteral("Sem resposta");
}

// Being configured already outweighs the FTP state, so a known robot that refuses the login still
// reads as being on the screen.
QString note_text(const scan::Found& found, bool configured)
{
    if (configured)
        return QStringLiteral("Já está na tela");
    switch (found.ftp) {
    case scan::FtpState::LoggedIn:
        return QStringLiteral("Pode adicionar");
    case scan::FtpState::LoginRefused:
        return QStringLiteral("Login recusado");
    case scan::FtpState::NoAnswer:
        break;
    }
    return QStringLiteral("FTP não respondeu");
}

// The checkable flag is the one record of whether a row may be added. _show_found sets or clears
// it, and counting, ticking and adding all ask it here.
bool offered(const QTreeWidgetItem* item)
{
    return item->flags().testFlag(Qt::ItemIsUserCheckable);
}

QPushButton* plain_button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // Push buttons in a QDialog are auto-default, and one with the focus would take over the Enter
    // key. Turning that off leaves Enter to the search button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

bool IpItem::operator<(const QTreeWidgetItem& other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : ScanDialog::COL_IP;
    if (column != ScanDialog::COL_IP)
        return QTreeWidgetItem::operator<(other);
    return scan::ip_key(text(ScanDialog::COL_IP)) < scan::ip_key(other.text(ScanDialog::COL_IP));
}

ScanDialog::ScanDialog(AppConfig& cfg, QWidget* parent, scan::Probe probe)
    : QDialog(parent), cfg_(cfg)
{
    // The first robot that is not a placeholder becomes the template for the login fields and for
    // the robots added. It is kept as an index into cfg_.robots, so that list must not be
    // reordered or shortened while the dialog lives.
    const auto configured_robot = std::find_if(cfg_.robots.cbegin(), cfg_.robots.cend(),
                                               [](const RobotConfig& robot) { return !robot.is_placeholder(); });
    if (configured_robot != cfg_.robots.cend())
        template_index_ = configured_robot - cfg_.robots.cbegin();

    setWindowTitle(TITLE);
    setModal(true);
    resize(820, 520);

    tree_ = new QTreeWidget(this);
    tree_->setHeaderLabels({QStringLiteral("IP"), QStringLiteral("Nome"), QStringLiteral("Sys_id"),
                            QStringLiteral("FTP"), QStringLiteral("Situação")});
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->header()->resizeSection(COL_IP, 140);
    tree_->header()->resizeSection(COL_NAME, 200);
    tree_->header()->resizeSection(COL_SYS, 150);
    tree_->header()->resizeSection(COL_FTP, 110);
    tree_->setSortingEnabled(true);
    tree_->sortByColumn(COL_IP, Qt::AscendingOrder);

    status_ = new QLabel(QStringLiteral("Confira a faixa de IPs e o login FTP e clique em Buscar."), this);

    auto* layout = new QVBoxLayout(this);
    // The rows create the fields and buttons that fill_range, fill_login, the connection to start_
    // and set_scanning use further down, so they have to be built first.
    layout->addWidget(build_settings_row());
    layout->addWidget(tree_, 1);
    layout->addWidget(status_);
    layout->addWidget(build_buttons_row());

    fill_range();
    fill_login();

    scanner_ = new scan::Scanner(std::move(probe), this);
    // Queued delivery runs these slots from the event loop of the dialog's thread. Even a result
    // emitted while the scanner is starting therefore arrives after _scan has cleared the tree and
    // reset the counts.
    connect(scanner_, &scan::Scanner::found, this, &ScanDialog::_show_found, Qt::QueuedConnection);
    connect(scanner_, &scan::Scanner::progress, this, &ScanDialog::_show_progress, Qt::QueuedConnection);
    connect(scanner_, &scan::Scanner::finished, this, &ScanDialog::_scan_finished, Qt::QueuedConnection);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, &ScanDialog::_toggle_item);
    // textEdited fires for the user's typing and not for setText, so filling in the stored range
    // does not alter its end.
    connect(start_, &QLineEdit::textEdited, this, &ScanDialog::_sync_end);
    set_scanning(false);
}

ScanDialog::~ScanDialog()
{
    // Probes still running end in the background; nothing of theirs reaches this dialog.
    scanner_->dispose();
}

QWidget* ScanDialog::build_settings_row()
{
    auto* row = new QWidget(this);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);

    start_ = new QLineEdit(row);
    end_ = new QLineEdit(row);
    port_ = new QSpinBox(row);
    port_->setRange(1, 65535);
    user_ = new QLineEdit(row);
    password_ = new QLineEdit(row);
    password_->setEchoMode(QLineEdit::Password);

    scan_button_ = new QPushButton(QStringLiteral("Buscar"), row);
    scan_button_->setDefault(true);
    stop_button_ = plain_button(QStringLiteral("Parar"), row);
    connect(scan_button_, &QPushButton::clicked, this, &ScanDialog::_start);
    connect(stop_button_, &QPushButton::clicked, this, &ScanDialog::_halt);

    grid->addWidget(new QLabel(QStringLiteral("IP inicial:"), row), 0, 0);
    grid->addWidget(start_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("IP final:"), row), 0, 2);
    grid->addWidget(end_, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Porta FTP:"), row), 0, 4);
    grid->addWidget(port_, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("Usuário FTP:"), row), 1, 0);
    grid->addWidget(user_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Senha FTP:"), row), 1, 2);
    grid->addWidget(password_, 1, 3);
    grid->addWidget(scan_button_, 1, 4);
    grid->addWidget(stop_button_, 1, 5);
    return row;
}

QWidget* ScanDialog::build_buttons_row()
{
    auto* row = new QWidget(this);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* check_all = plain_button(QStringLiteral("Marcar todos"), row);
    auto* uncheck_all = plain_button(QStringLiteral("Desmarcar"), row);
    auto* add = plain_button(QStringLiteral("Adicionar selecionados à tela"), row);
    auto* close = plain_button(QStringLiteral("Fechar"), row);
    connect(check_all, &QPushButton::clicked, this, [this] { _check_all(true); });
    connect(uncheck_all, &QPushButton::clicked, this, [this] { _check_all(false); });
    connect(add, &QPushButton::clicked, this, &ScanDialog::_add);
    connect(close, &QPushButton::clicked, this, &ScanDialog::reject);
    buttons->addWidget(check_all);
    buttons->addWidget(uncheck_all);
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(close);
    return row;
}

void ScanDialog::fill_range()
{
    const std::array<QString, 2> range = cfg_.scan_range ? *cfg_.scan_range : scan::default_range();
    start_->setText(range[0]);
    end_->setText(range[1]);
}

// Takes the login from the template robot and falls back to the defaults where it has no user or
// no stored password. A stored password that cannot be read leaves the field empty instead of
// showing the default.
void ScanDialog::fill_login()
{
    const RobotConfig& model = template_robot();
    port_->setValue(model.port);
    user_->setText(model.user.isEmpty() ? DEFAULT_USER : model.user);
    QString password = DEFAULT_PASSWORD;
    if (!model.password_enc.isEmpty()) {
        try {
            password = unprotect(model.password_enc);
        } catch (const std::exception&) {
            password.clear();  // the user types it
        }
    }
    password_->setText(password);
}

// The reference points into cfg_.robots or to the dialog's own default. A negative index means
// that no configured robot was found.
const RobotConfig& ScanDialog::template_robot() const
{
    return template_index_ < 0 ? default_template_ : cfg_.robots.at(template_index_);
}

// Both accept and reject end in done, so halting here stops a running search whichever way the
// dialog is closed.
void ScanDialog::done(int result)
{
    scanner_->halt();
    QDialog::done(result);
}

QList<QTreeWidgetItem*> ScanDialog::_items() const
{
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        items.append(tree_->topLevelItem(i));
    return items;
}

void ScanDialog::_sync_end(const QString& text)
{
    const QStringList start = text.trimmed().split(u'.');
    if (start.size() != 4)
        return;
    const QStringList end = end_->text().trimmed().split(u'.');
    // The end keeps its own host part; without one it follows the start's.
    const QString last = end.size() == 4 && !end.at(3).isEmpty() ? end.at(3) : start.at(3);
    end_->setText(QStringList{start.at(0), start.at(1), start.at(2), last}.join(u'.'));
}

void ScanDialog::_start()
{
    if (scanner_->running())
        return;
    QStringList ips;
    try {
        ips = scan::ip_range(start_->text(), end_->text());
    } catch (const ValueError& e) {
        message_box::warning(this, windowTitle(), e.message());
        return;
    }
    // Stored only once ip_range has accepted both ends, so a mistyped range does not replace the
    // last good one.
    cfg_.scan_range = std::array<QString, 2>{start_->text().trimmed(), end_->text().trimmed()};
    // The user name is trimmed but the password is passed as typed, since blanks may belong to it.
    _scan(ips, user_->text().trimmed(), password_->text(), port_->value(), true);
}

void ScanDialog::_scan(const QStringList& ips, const QString& user, const QString& password, int port,
                       bool find_name)
{
    scan::ProbeSettings settings;
    settings.user = user;
    settings.password = password;
    settings.ftp_port = port;
    settings.find_name = find_name;
    // The old results are cleared only after the scanner has accepted the new search; a refused
    // start leaves the rows and counts as they were.
    if (!scanner_->start(ips, settings))
        return;
    tree_->clear();
    done_ = 0;
    total_ = int(ips.size());
    set_scanning(true);
    status_->setText(QStringLiteral("Buscando em %1 endereço(s)…").arg(total_));
}

// A robot counts as configured only when both host and port match, so the same address on another
// FTP port can still be offered. Placeholders are skipped.
bool ScanDialog::configured(const QString& ip) const
{
    return std::any_of(cfg_.robots.cbegin(), cfg_.robots.cend(), [&](const RobotConfig& robot) {
        return !robot.is_placeholder() && robot.host == ip && robot.port == port_->value();
    });
}

void ScanDialog::_show_found(const scan::Found& found)
{
    const bool known = configured(found.ip);
    auto* item = new IpItem(QStringList{found.ip, found.name, found.sys_id, ftp_text(found.ftp), note_text(found, known)});
    // The whole result travels with the row, so _add reads it back from here instead of from the
    // translated column texts.
    item->setData(COL_IP, Qt::UserRole, QVariant::fromValue(found));
    if (found.can_add() && !known) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(COL_IP, Qt::Checked);
    } else {
        // A new QTreeWidgetItem is checkable by default, so the flag has to be cleared explicitly
        // or offered would accept this row.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setDisabled(true);
    }
    // The tree is sorted, so the row lands in its place on insertion; its texts and flags are
    // complete by then.
    tree_->addTopLevelItem(item);
}

void ScanDialog::_show_progress(int probed, int total)
{
    done_ = probed;
    total_ = total;
    status_->setText(QStringLiteral("Verificando… %1 de %2 endereços; %3 controlador(es) encontrado(s).")
                         .arg(probed)
                         .arg(total)
                         .arg(tree_->topLevelItemCount()));
}

void ScanDialog::_scan_finished()
{
    set_scanning(false);
    const QList<QTreeWidgetItem*> rows = _items();
    const auto new_ones = std::count_if(rows.cbegin(), rows.cend(), offered);
    // Fewer addresses probed than planned means the search was halted: 40 of 254 reports an
    // interruption, 254 of 254 a completed search. The counts are those of the last progress
    // signal.
    if (done_ < total_) {
        status_->setText(QStringLiteral("Busca interrompida em %1 de %2 endereços: %3 controlador(es) encontrado(s).")
                             .arg(done_)
                             .arg(total_)
                             .arg(rows.size()));
    } else {
        status_->setText(QStringLiteral("Busca concluída: %1 controlador(es) encontrado(s), %2 para adicionar.")
                             .arg(rows.size())
                             .arg(new_ones));
    }
}

void ScanDialog::_halt()
{
    scanner_->halt();
    // Only the stop button changes here. The search button stays disabled until _scan_finished, so
    // a new search cannot be asked for while the old one winds down.
    stop_button_->setEnabled(false);
    status_->setText(QStringLiteral("Parando a busca…"));
}

void ScanDialog::set_scanning(bool scanning)
{
    scan_button_->setEnabled(!scanning);
    stop_button_->setEnabled(scanning);
}

void ScanDialog::_check_all(bool checked)
{
    for (QTreeWidgetItem* item : _items()) {
        if (offered(item))
            item->setCheckState(COL_IP, checked ? Qt::Checked : Qt::Unchecked);
    }
}

// The column is ignored, so a double click anywhere in an offered row flips its tick.
void ScanDialog::_toggle_item(QTreeWidgetItem* item, int)
{
    if (item && offered(item))
        item->setCheckState(COL_IP, item->checkState(COL_IP) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void ScanDialog::_add()
{
    QList<scan::Found> chosen;
    for (const QTreeWidgetItem* item : _items()) {
        if (offered(item) && item->checkState(COL_IP) == Qt::Checked)
            chosen.append(item->data(COL_IP, Qt::UserRole).value<scan::Found>());
    }
    if (chosen.isEmpty()) {
        message_box::information(this, windowTitle(), QStringLiteral("Marque pelo menos um robô para adicionar."));
        return;
    }
    QString password_enc;
    try {
        // Protected once, before any robot is built: all the new robots share the result, and a
        // failure leaves the dialog open with nothing added.
        password_enc = protect(password_->text());
    } catch (const std::exception& e) {
        message_box::warning(this, windowTitle(), QStringLiteral("Não foi possível\n") + QString::fromUtf8(e.what()));
        return;
    }
    // The tree may be sorted by another column, so the choice is put back in address order before
    // the robots are created.
    std::stable_sort(chosen.begin(), chosen.end(), [](const scan::Found& a, const scan::Found& b) {
        return scan::ip_key(a.ip) < scan::ip_key(b.ip);
    });
    for (const scan::Found& found : chosen) {
        // A copy of the template, so settings not assigned below carry over from it. The id must
        // be new for each robot, or the copies would share the template's.
        RobotConfig robot = template_robot();
        robot.id = new_robot_id();
        // The name falls back from the found name to the sys_id and then to the address, so a
        // controller that gave neither is listed under its IP.
        robot.name = !found.name.isEmpty() ? found.name : !found.sys_id.isEmpty() ? found.sys_id : found.ip;
        robot.host = found.ip;
        robot.port = port_->value();
        robot.user = user_->text().trimmed();
        robot.password_enc = password_enc;
        robot.enabled = true;
        robot.arm = 1;
        added_.append(robot);
    }
    // Comes after the loop, so that added_ is complete when the caller sees the dialog accepted.
    accept();
}
