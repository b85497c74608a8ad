// The settings dialog's "Robô" tab: the robot list, the form of the robot
// selected in it, the typed passwords, and the list editing buttons.

#include "ui/dialogs/settings_dialog.h"

#include "app/core/crypto.h"
#include "app/util/text.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/scan_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString DEFAULT_NAME = QStringLiteral("Robô");
const QString SAVED_PASSWORD_HINT = QStringLiteral("(senha salva — deixe vazio para manter)");
const QString NO_ROBOT_HINT = QStringLiteral("Nenhum robô — use Buscar na rede ou Adicionar");

const QString REMOTE_DIR_TIP = QStringLiteral("Ex.: VD:/file, /VD:/file ou VD:\\file — use 'Testar conexão' para validar");
const QString POLL_TIP = QStringLiteral(
    "Leitura do log de eventos do robô mostrado na tela. Os robôs fora da tela leem a cada\n"
    "60 s (se o servidor web deles responder) e na hora quando aparece falha ou emergência.");
const QString PROGRAM_TIP = QStringLiteral(
    "Intervalo da leitura do programa e da linha em execução (VD:/mem). Só o robô mostrado na tela lê o programa.");

// Runs the scan modally. Anything but acceptance gives an empty list, which _scan takes as nothing
// to do.
QList<RobotConfig> run_scan_dialog(AppConfig& cfg, QWidget* parent)
{
    ScanDialog dialog(cfg, parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.added();
}

// The stripped text, or `fallback` when nothing is left.
QString stripped_or(const QString& typed, const QString& fallback)
{
    const QString stripped = text::strip(typed);
    return stripped.isEmpty() ? fallback : stripped;
}

}  // namespace

namespace settings {

// The line shown for a robot, for example "Robô 2  (sem IP)  — desligado". `name` stands in for
// the record's name while it is being typed; when it is absent or empty the record's own name is
// used.
QString _list_label(const RobotConfig& robot, const std::optional<QString>& name)
{
    QString label = name && !name->isEmpty() ? *name : robot.name;
    label += QStringLiteral("  (") + (robot.host.isEmpty() ? QStringLiteral("sem IP") : robot.host) + u')';
    if (!robot.enabled)
        label += QStringLiteral("  — desligado");
    return label;
}

QString _saved_password(const RobotConfig& robot)
{
    try {
        return unprotect(robot.password_enc);
    } catch (const std::exception&) {
        return {};  // unreadable counts as none; the stored form stays untouched
    }
}

}  // namespace settings

// Lays out the page and wires it. The order matters: build_robot_form creates the fields that
// form_widgets_ and the connections refer to, and the list is filled last.
QWidget* SettingsDialog::_robot_tab()
{
    auto* page = new QWidget;

    robot_list_ = new QListWidget;
    robot_list_->setMaximumWidth(220);
    auto* scan_btn = new QPushButton(QStringLiteral("Buscar na rede…"));
    auto* add_btn = new QPushButton(QStringLiteral("Adicionar"));
    remove_btn_ = new QPushButton(QStringLiteral("Remover"));
    remove_all_btn_ = new QPushButton(QStringLiteral("Remover todos…"));
    remove_all_btn_->setToolTip(QStringLiteral("Tira todos os robôs da lista (vale ao Salvar)"));

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Robôs (em ordem de nome, como nas abas)")));
    left->addWidget(robot_list_, 1);
    left->addWidget(scan_btn);
    left->addWidget(add_btn);
    left->addWidget(remove_btn_);
    left->addWidget(remove_all_btn_);

    test_btn_ = new QPushButton(QStringLiteral("Testar conexão"));
    auto* test_row = new QHBoxLayout;
    test_row->addWidget(test_btn_);
    test_row->addStretch(1);
    test_out_ = new QPlainTextEdit;
    test_out_->setObjectName(QStringLiteral("mono"));
    test_out_->setReadOnly(true);
    test_out_->setPlaceholderText(QStringLiteral("Resultado do teste aparece aqui."));

    auto* right = new QVBoxLayout;
    right->addLayout(build_robot_form());
    right->addLayout(test_row);
    right->addWidget(test_out_, 1);

    auto* columns = new QHBoxLayout(page);
    columns->addLayout(left);
    columns->addLayout(right, 1);

    // The widgets that are switched off together when there is no robot. The scan and add buttons
    // are left out, so that an empty list can still be filled.
    form_widgets_ = {name_, enabled_, host_, port_, user_, password_, remote_dir_,
                     file_pattern_, poll_, timeout_, program_seconds_, test_btn_};

    connect(robot_list_, &QListWidget::currentRowChanged, this, &SettingsDialog::_select_robot);
    // textEdited reports typing and not setText, so loading another robot into the form does not
    // relabel the list.
    connect(name_, &QLineEdit::textEdited, this, &SettingsDialog::_rename_item);
    // The label shows name and address together, so an edited address rebuilds it with the name as
    // it stands in the field.
    connect(host_, &QLineEdit::textEdited, this, [this] { _rename_item(name_->text()); });
    connect(scan_btn, &QPushButton::clicked, this, &SettingsDialog::_scan);
    connect(add_btn, &QPushButton::clicked, this, &SettingsDialog::_add_robot);
    connect(remove_btn_, &QPushButton::clicked, this, &SettingsDialog::_remove_robot);
    connect(remove_all_btn_, &QPushButton::clicked, this, &SettingsDialog::_remove_all_robots);
    connect(test_btn_, &QPushButton::clicked, this, &SettingsDialog::_test_connection);

    // Comes last because it loads the first robot, or the empty state, into the widgets made
    // above.
    _fill_robot_list();
    return page;
}

// Creates the fields with ranges and starting values; _select_robot puts in the values of a robot.
// The layout is returned without a page and gets one from the caller.
QFormLayout* SettingsDialog::build_robot_form()
{
    name_ = new QLineEdit;
    enabled_ = new QCheckBox(QStringLiteral("Monitorar este robô"));
    host_ = new QLineEdit;
    port_ = settings::_spin(1, 65535, 21);
    user_ = new QLineEdit;
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    remote_dir_ = new QLineEdit;
    remote_dir_->setToolTip(REMOTE_DIR_TIP);
    file_pattern_ = new QLineEdit;
    poll_ = settings::_spin(2, 3600, 15, QStringLiteral(" s"));
    poll_->setToolTip(POLL_TIP);
    timeout_ = settings::_spin(2, 120, 10, QStringLiteral(" s"));
    program_seconds_ = settings::_spin(0, 60, 3, QStringLiteral(" s"));
    // A spin box shows this text at its minimum, so 0 reads as "desligada" instead of "0 s".
    program_seconds_->setSpecialValueText(QStringLiteral("desligada"));
    program_seconds_->setToolTip(PROGRAM_TIP);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Nome"), name_);
    form->addRow(QString(), enabled_);
    form->addRow(QStringLiteral("IP do controlador"), host_);
    form->addRow(QStringLiteral("Porta FTP"), port_);
    form->addRow(QStringLiteral("Usuário FTP"), user_);
    form->addRow(QStringLiteral("Senha FTP"), password_);
    form->addRow(QStringLiteral("Diretório remoto"), remote_dir_);
    form->addRow(QStringLiteral("Arquivo (padrão)"), file_pattern_);
    form->addRow(QStringLiteral("Intervalo de leitura"), poll_);
    form->addRow(QStringLiteral("Timeout"), timeout_);
    form->addRow(QStringLiteral("Leitura do programa"), program_seconds_);
    return form;
}

// Rebuilds the list from cfg_ and loads one robot into the form. `select_id`, when found, wins
// over `row`. Edits still in the form are dropped, so a caller that wants to keep them calls
// _store_form first.
void SettingsDialog::_fill_robot_list(const std::optional<QString>& select_id, int row)
{
    current_ = -1;  // the form is bound to no record: loading below stores nothing
    sort_robots(cfg_);
    // Sorting may have moved the records, so a robot is looked up by id rather than by the row it
    // had before.
    if (select_id) {
        for (int i = 0; i < cfg_.robots.size(); ++i) {
            if (cfg_.robots.at(i).id == *select_id)
                row = i;
        }
    }
    {
        // clear() and setCurrentRow() would emit currentRowChanged and load the form in the middle
        // of the rebuild. With the signals held back, the form is loaded once, by the call after
        // this block.
        const QSignalBlocker quiet(robot_list_);
        robot_list_->clear();
        for (const RobotConfig& robot : cfg_.robots)
            robot_list_->addItem(settings::_list_label(robot));
        // Keeps the row inside the list: after the last of three robots is removed, row 2 becomes
        // min(2, 1) = 1. With no robots the result is 0, which _select_robot turns away because 0
        // is not below the size.
        row = std::max(0, std::min(row, int(cfg_.robots.size()) - 1));
        robot_list_->setCurrentRow(row);
    }
    _select_robot(row);
}

// Moves the form from one robot to another, saving the old one on the way. It is reached from the
// list's signal and from _fill_robot_list.
void SettingsDialog::_select_robot(int row)
{
    // current_ still names the robot being left, so its edits must be stored before the fields are
    // overwritten.
    _store_form();
    // Done before the early return, so that an empty list also disables and clears the form.
    _update_form_state();
    if (row < 0 || row >= cfg_.robots.size())
        return;
    // From here on the form belongs to this row, and _store_form will write the fields back to it.
    current_ = row;
    const RobotConfig& robot = cfg_.robots.at(row);
    name_->setText(robot.name);
    enabled_->setChecked(robot.enabled);
    host_->setText(robot.host);
    port_->setValue(robot.port);
    user_->setText(robot.user);
    remote_dir_->setText(robot.remote_dir);
    file_pattern_->setText(robot.file_pattern);
    poll_->setValue(robot.poll_seconds);
    timeout_->setValue(robot.timeout_seconds);
    program_seconds_->setValue(robot.program_seconds);
    // Only a password typed in this opening comes back; the stored one is never read into the field.
    password_->setText(passwords_.value(robot.id));
    // The hint tells the user that a password is stored without showing it.
    password_->setPlaceholderText(robot.password_enc.isEmpty() ? QString() : SAVED_PASSWORD_HINT);
    // The test result on display belongs to the robot just left.
    test_out_->clear();
}

// Follows whether there are robots at all, not which one is selected.
void SettingsDialog::_update_form_state()
{
    const bool has = !cfg_.robots.isEmpty();
    for (QWidget* widget : form_widgets_)
        widget->setEnabled(has);
    remove_btn_->setEnabled(has);
    remove_all_btn_->setEnabled(has);
    // Takes away the hint that _show_empty_form left in the name field.
    if (has)
        name_->setPlaceholderText(QString());
    else
        _show_empty_form();
}

// Clears the text fields; the spin boxes keep their last numbers, disabled. None of this reaches a
// record, because current_ is -1 when the list is empty.
void SettingsDialog::_show_empty_form()
{
    for (QLineEdit* field : {name_, host_, user_, password_, remote_dir_, file_pattern_})
        field->clear();
    password_->setPlaceholderText(QString());
    name_->setPlaceholderText(NO_ROBOT_HINT);
    test_out_->clear();
}

// The selected robot as the form shows it, without changing cfg_. current_ must be a valid row. A
// typed password is not part of the record; it is kept in passwords_.
RobotConfig SettingsDialog::form_record() const
{
    RobotConfig robot = cfg_.robots.at(current_);  // id, stored password, tab and arm carry over
    robot.name = stripped_or(name_->text(), DEFAULT_NAME);
    robot.enabled = enabled_->isChecked();
    robot.host = text::strip(host_->text());
    robot.port = port_->value();
    robot.user = text::strip(user_->text());
    robot.remote_dir = text::strip(remote_dir_->text());
    // A blank pattern becomes the default one, while a blank address is kept and shown as "sem
    // IP".
    robot.file_pattern = stripped_or(file_pattern_->text(), DEFAULT_FILE_PATTERN);
    robot.poll_seconds = poll_->value();
    robot.timeout_seconds = timeout_->value();
    robot.program_seconds = program_seconds_->value();
    return robot;
}

// The record plus the password to use with it, in order of preference: the text in the field, one
// typed earlier in this opening, then the stored one decrypted. The result is empty when none of
// them gives a password. Needs a valid current_.
std::pair<RobotConfig, QString> SettingsDialog::_form_robot() const
{
    RobotConfig robot = form_record();
    QString password = password_->text();
    if (password.isEmpty())
        password = passwords_.value(robot.id);
    if (password.isEmpty())
        password = settings::_saved_password(cfg_.robots.at(current_));
    return {std::move(robot), std::move(password)};
}

// Writes the form back to its robot. With current_ at -1 it does nothing, which is how the other
// methods discard the form's edits.
void SettingsDialog::_store_form()
{
    if (current_ < 0 || current_ >= cfg_.robots.size())
        return;
    const RobotConfig robot = form_record();
    cfg_.robots[current_] = robot;
    // Keyed by id because rows shift with sorting and removal. An empty field means keep, as its
    // hint says, so it removes nothing that was typed before.
    if (!password_->text().isEmpty())
        passwords_.insert(robot.id, password_->text());
    // The list was filled in the order of cfg_.robots, so the same index serves both.
    if (QListWidgetItem* item = robot_list_->item(current_))
        item->setText(settings::_list_label(robot));
}

// Updates just the label while the user types. The record changes later, in _store_form, and the
// list is not sorted again until it is next filled.
void SettingsDialog::_rename_item(const QString& text)
{
    // item() gives null for -1, so this also covers a form bound to no robot.
    QListWidgetItem* item = robot_list_->item(current_);
    if (!item || current_ >= cfg_.robots.size())
        return;
    // The name and the address as typed; the disabled suffix as last stored.
    RobotConfig shown = cfg_.robots.at(current_);
    shown.host = text::strip(host_->text());
    // A blank name is shown as "Robô", the same name that form_record would store.
    item->setText(settings::_list_label(shown, stripped_or(text, DEFAULT_NAME)));
}

// Adds a robot with the connection settings of the selected one, so that mostly the address is
// left to type.
void SettingsDialog::_add_robot()
{
    // Stored first, so that the copy has the values on screen and the refill below does not lose
    // them.
    _store_form();
    const RobotConfig model = current_ >= 0 ? cfg_.robots.at(current_) : RobotConfig{};
    RobotConfig robot;  // a fresh id, monitored, shown as a tab, arm 1
    // Numbered from the count: with two robots in the list the new one is "Robô 3". Robots are
    // told apart by id, not by name.
    robot.name = QStringLiteral("Robô %1").arg(cfg_.robots.size() + 1);
    robot.host.clear();
    robot.port = model.port;
    robot.user = model.user;
    robot.password_enc = model.password_enc;
    robot.remote_dir = model.remote_dir;
    robot.file_pattern = model.file_pattern;
    robot.poll_seconds = model.poll_seconds;
    robot.timeout_seconds = model.timeout_seconds;
    robot.program_seconds = model.program_seconds;
    // A password typed but not saved yet goes with the copied user.
    if (const auto typed = passwords_.constFind(model.id); typed != passwords_.cend())
        passwords_.insert(robot.id, *typed);
    cfg_.robots.append(robot);
    // Selected by id, since sorting decides where the new robot lands.
    _fill_robot_list(robot.id);
    host_->setFocus();
}

// Asks first, then drops the selected robot along with any password typed for it.
void SettingsDialog::_remove_robot()
{
    if (current_ < 0)
        return;
    const RobotConfig& robot = cfg_.robots.at(current_);
    const auto answer = message_box::question(
        this, QStringLiteral("Remover robô"),
        QStringLiteral("Remover %1 (%2) da tela?\n\nO histórico gravado continua no banco e sai na exportação CSV.")
            .arg(robot.name, robot.host));
    if (answer != QMessageBox::Yes)
        return;
    // The row is kept to choose the next selection: removing row 1 of four selects row 1 again,
    // now the robot that followed.
    const int row = current_;
    current_ = -1;  // the form's edits go with the robot
    // The id is read from the record, so this must come before the record is removed.
    passwords_.remove(cfg_.robots.at(row).id);
    cfg_.robots.removeAt(row);
    _fill_robot_list(std::nullopt, row);
}

void SettingsDialog::_remove_all_robots()
{
    const qsizetype count = cfg_.robots.size();
    if (count == 0)
        return;
    message_box::Request request{
        QMessageBox::Warning, this, QStringLiteral("Remover todos os robôs"),
        count == 1 ? QStringLiteral("Remover o único robô da lista?")
                   : QStringLiteral("Remover os %1 robôs da lista?").arg(count),
        QMessageBox::NoButton};
    request.custom = {{QStringLiteral("Remover todos"), QMessageBox::DestructiveRole},
                      {QStringLiteral("Cancelar"), QMessageBox::RejectRole}};
    request.informative = QStringLiteral(
        "A remoção só vale ao clicar em Salvar (Cancelar desfaz).\n"
        "O histórico gravado continua no banco e sai na exportação CSV; os backups já feitos não são apagados.");
    if (message_box::show(request).custom != 0)
        return;
    current_ = -1;
    cfg_.robots.clear();
    passwords_.clear();
    // With no robots left this clears and disables the form and both remove buttons.
    _fill_robot_list();
}

void SettingsDialog::_scan()
{
    _store_form();  // the scan takes its login from the robots and marks their addresses
    // A runner handed to the dialog takes the place of the scan window; both receive cfg_ itself,
    // with the form's edits already in it.
    const QList<RobotConfig> added = scan_runner_ ? scan_runner_(cfg_, this) : run_scan_dialog(cfg_, this);
    // Nothing has been rearranged yet, so the form stays bound to its robot.
    if (added.isEmpty())
        return;
    // The rows are about to shift, and the old index could point to another robot. The form was
    // stored above, so nothing is lost.
    current_ = -1;
    // The never-configured robot gives way; one with a password typed here counts as configured.
    QList<RobotConfig> merged;
    for (const RobotConfig& robot : std::as_const(cfg_.robots)) {
        if (!robot.is_placeholder() || passwords_.contains(robot.id))
            merged.append(robot);
    }
    merged += added;
    cfg_.robots = merged;
    // The first robot found is selected by id, because the refill sorts the merged list.
    _fill_robot_list(added.first().id);
}
