// The settings dialog's frame: construction, the spin-box factory and the save.
// The tabs live in settings_*_tab.cpp, the connection test in
// settings_connection_test.cpp.

#include "ui/dialogs/settings_dialog.h"

#include "app/core/crypto.h"
#include "app/util/errors.h"
#include "app/util/text.h"
#include "ui/dialogs/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <map>
#include <stdexcept>

namespace {

QString failure_text(const std::exception& error)
{
    return QStringLiteral("Não foi possível\n") + reason_of(error);
}

}  // namespace

namespace settings {

QSpinBox* _spin(int lo, int hi, int value, const QString& suffix)
{
    auto* spin = new QSpinBox;
    spin->setRange(lo, hi);  // before the value, which it clamps
    spin->setValue(value);
    spin->setSuffix(suffix);
    return spin;
}

}  // namespace settings

SettingsDialog::SettingsDialog(const AppConfig& cfg, QWidget* parent, Store* store, std::function<void()> on_updates)
    : QDialog(parent), on_updates_(std::move(on_updates)), store_(store), cfg_(cfg)
{
    setWindowTitle(QStringLiteral("Configurações"));

    // The robot tab fills its list from cfg_, current_ and passwords_, all set above.
    auto* tabs = new QTabWidget(this);
    tabs->addTab(_robot_tab(), QStringLiteral("Robô"));
    tabs->addTab(_filter_tab(), QStringLiteral("Filtro de falhas"));
    tabs->addTab(_backup_tab(), QStringLiteral("Backup"));
    tabs->addTab(_general_tab(), QStringLiteral("Geral"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Salvar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::_save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // Taller when a page needs more than the usual size to show whole.
    resize(QSize(820, 620).expandedTo(minimumSizeHint()));

    if (store_)
        _update_export_info();
}

void SettingsDialog::show_failure(const QString& title, const std::exception& error)
{
    message_box::warning(this, title, failure_text(error));
}

QString SettingsDialog::failure_text_of(const background::JobError& error)
{
    try {
        std::rethrow_exception(error.exception);
    } catch (const std::exception& e) {
        return failure_text(e);
    } catch (...) {
        return failure_text(std::runtime_error(error.message.toStdString()));
    }
}

std::optional<std::pair<int, QString>> SettingsDialog::robot_problem() const
{
    // (host, port) -> name of the first robot with that address.
    std::map<std::pair<QString, int>, QString> seen;
    for (int i = 0; i < cfg_.robots.size(); ++i) {
        const RobotConfig& robot = cfg_.robots.at(i);
        const std::pair<QString, int> address{robot.host, robot.port};
        QString problem;
        if (robot.host.isEmpty())
            problem = QStringLiteral("Informe o IP do controlador.");
        else if (const auto earlier = seen.find(address); earlier != seen.end())
            problem = QStringLiteral("Mesmo IP de ") + earlier->second + u'.';
        if (!problem.isEmpty())
            return std::pair{i, robot.name + QStringLiteral(": ") + problem};
        seen.emplace(address, robot.name);
    }
    return std::nullopt;
}

void SettingsDialog::copy_options()
{
    cfg_.timestamp_regex = ts_regex_->text();
    cfg_.code_regex = code_regex_->text();
    cfg_.line_regex = line_regex_->text();
    cfg_.log_encoding = text::strip(encoding_->currentText());
    cfg_.ignore_regex = ignore_regex_->text();
    cfg_.rules = _read_rules();
    cfg_.default_severity = default_sev_->currentText();
    cfg_.offline_after_failures = offline_after_->value();
    cfg_.initial_history_lines = history_lines_->value();
    cfg_.raise_window_on_fault = raise_window_->isChecked();
    cfg_.estop_on_regex = estop_on_->text();
    cfg_.estop_off_regex = estop_off_->text();
    cfg_.estop_auto_off_minutes = estop_minutes_->value();
    cfg_.ui_scale = ui_scale_->currentData().toInt();
    cfg_.always_on_top = on_top_->isChecked();
    cfg_.update_check = update_check_->isChecked();
    cfg_.backup_dir = text::strip(backup_dir_->text());
    cfg_.backup_keep = backup_keep_->value();
    cfg_.backup_parallel = backup_parallel_->value();
    cfg_.backup_every_hours = backup_every_->currentData().toInt();
}

void SettingsDialog::_save()
{
    // The filter first: a refused filter leaves every record as it was.
    try {
        _build_parser();
    } catch (const ValueError& e) {
        message_box::warning(this, QStringLiteral("Filtro inválido"), e.message());
        return;
    } catch (const std::exception& e) {
        show_failure(QStringLiteral("Filtro inválido"), e);
        return;
    }

    _store_form();
    if (const auto problem = robot_problem()) {
        robot_list_->setCurrentRow(problem->first);  // the form shows the robot named in the box
        message_box::warning(this, windowTitle(), problem->second);
        return;
    }

    // Every typed password is protected before any record changes, so a
    // refusal of the platform leaves the stored passwords as they were.
    QList<std::pair<int, QString>> protected_forms;
    try {
        for (int i = 0; i < cfg_.robots.size(); ++i) {
            const auto typed = passwords_.constFind(cfg_.robots.at(i).id);
            if (typed != passwords_.cend())
                protected_forms.append({i, protect(*typed)});
        }
    } catch (const std::exception& e) {
        show_failure(windowTitle(), e);
        return;
    }
    for (const auto& [index, stored] : protected_forms)
        cfg_.robots[index].password_enc = stored;

    copy_options();
    accept();
}
