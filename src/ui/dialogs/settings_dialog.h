#pragma once

#include "app/core/config.h"
#include "app/events/parser.h"
#include "app/ftp/ftp_source.h"
#include "ui/look/background.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class Store;

namespace settings {

// Tooltip of the automatic backup period.
inline const QString BACKUP_EVERY_TIP = QStringLiteral(
    "Com o app aberto (ou na bandeja), refaz o backup dos robôs cujo último\n"
    "backup completo ficou mais velho que isso. Robô sem conexão é tentado\n"
    "de novo a cada hora.");

// Every numeric field of the dialog: the range first, then the value (shown
// at the nearer bound when outside), then the suffix, which carries its own
// leading space.
QSpinBox* _spin(int lo, int hi, int value, const QString& suffix = {});

// A robot's entry in the robot list: "name  (host)", "sem IP" for no host,
// "  — desligado" after a robot not monitored; `name`, when given and not
// empty, in place of the record's name.
QString _list_label(const RobotConfig& robot, const std::optional<QString>& name = std::nullopt);

// The robot's stored FTP password in plain text; empty when it has none or
// it cannot be read back.
QString _saved_password(const RobotConfig& robot);

}  // namespace settings

// "Configurações": edits a copy of the configuration in four tabs (robots,
// fault filter, backup, general). Accepted only by a save that found nothing
// to refuse; cfg() is then the edited copy, the passwords typed meanwhile
// already protected into it. The dialog never writes config.json.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Runs the network scan on the working copy (which records the range
    // scanned) and gives the robots chosen there, none when it was closed.
    using ScanRunner = std::function<QList<RobotConfig>(AppConfig& cfg, QWidget* parent)>;

    // `store`, when given, adds the count of stored events (made in the
    // background: the store must outlive the dialog's background jobs) and
    // the CSV export; `on_updates`, when given, a button that checks for a new
    // version at once.
    explicit SettingsDialog(const AppConfig& cfg, QWidget* parent = nullptr, Store* store = nullptr,
                            std::function<void()> on_updates = {});

    const AppConfig& cfg() const { return cfg_; }
    // Index in cfg().robots of the robot in the form; -1 for none.
    int current() const { return current_; }
    // Robot id -> password typed during this opening, until the save protects it.
    const QHash<QString, QString>& passwords() const { return passwords_; }

    // Replaces the scan dialog (for tests); an empty runner restores it.
    void set_scan_runner(ScanRunner runner) { scan_runner_ = std::move(runner); }

    // Robot list and form.
    void _fill_robot_list(const std::optional<QString>& select_id = std::nullopt, int row = 0);
    void _show_empty_form();
    void _update_form_state();
    void _select_robot(int row);
    void _store_form();
    // The list entry of the robot in the form, with the name `text` and the
    // address as typed so far.
    void _rename_item(const QString& text);
    // The form as a record, with the password to use for it: the one typed
    // in the field, else the one typed earlier for this robot, else the
    // stored one read back. Requires a robot in the form.
    std::pair<RobotConfig, QString> _form_robot() const;

    // Robot list editing.
    void _add_robot();
    void _remove_robot();
    void _remove_all_robots();
    void _scan();

    // Connection test of the robot in the form; the report of the robot
    // with `robot_id` fills the suggested file name only while that robot
    // is still the one in the form.
    void _test_connection();
    void _tested(const ConnectionReport& rep, const QString& robot_id);
    void _test_failed(const background::JobError& err);

    // Fault filter.
    void _add_rule(const SeverityRule& rule);
    QList<SeverityRule> _read_rules() const;
    // Checks the code page and the e-stop patterns, then builds the parser;
    // ValueError with the text to show for the first problem.
    LineParser _build_parser() const;
    void _preview();

    // General options and export.
    void _update_export_info(const QString& extra = {});
    void _export_csv();

    void _choose_backup_dir();

    // Validates, protects the typed passwords, copies the options into
    // cfg() and accepts; at the first problem shows it and stays open.
    void _save();

    QListWidget* robot_list() const { return robot_list_; }
    QPushButton* remove_btn() const { return remove_btn_; }
    QPushButton* remove_all_btn() const { return remove_all_btn_; }
    QLineEdit* name() const { return name_; }
    QCheckBox* enabled() const { return enabled_; }
    QLineEdit* host() const { return host_; }
    QSpinBox* port() const { return port_; }
    QLineEdit* user() const { return user_; }
    QLineEdit* password() const { return password_; }
    QLineEdit* remote_dir() const { return remote_dir_; }
    QLineEdit* file_pattern() const { return file_pattern_; }
    QSpinBox* poll() const { return poll_; }
    QSpinBox* timeout() const { return timeout_; }
    QSpinBox* program_seconds() const { return program_seconds_; }
    QPushButton* test_btn() const { return test_btn_; }
    QPlainTextEdit* test_out() const { return test_out_; }
    const QList<QWidget*>& _form_widgets() const { return form_widgets_; }

    QLineEdit* line_regex() const { return line_regex_; }
    QLineEdit* ts_regex() const { return ts_regex_; }
    QLineEdit* code_regex() const { return code_regex_; }
    QComboBox* encoding() const { return encoding_; }
    QLineEdit* ignore_regex() const { return ignore_regex_; }
    QComboBox* default_sev() const { return default_sev_; }
    QLineEdit* estop_on() const { return estop_on_; }
    QLineEdit* estop_off() const { return estop_off_; }
    QSpinBox* estop_minutes() const { return estop_minutes_; }
    QTableWidget* rules() const { return rules_; }
    QPlainTextEdit* sample() const { return sample_; }
    QPlainTextEdit* preview_out() const { return preview_out_; }

    QSpinBox* offline_after() const { return offline_after_; }
    QSpinBox* history_lines() const { return history_lines_; }
    QCheckBox* raise_window() const { return raise_window_; }
    QComboBox* ui_scale() const { return ui_scale_; }
    QCheckBox* on_top() const { return on_top_; }
    QCheckBox* update_check() const { return update_check_; }
    QPushButton* export_btn() const { return export_btn_; }  // null without a store
    QLabel* export_info() const { return export_info_; }     // null without a store

    QLineEdit* backup_dir() const { return backup_dir_; }
    QSpinBox* backup_keep() const { return backup_keep_; }
    QSpinBox* backup_parallel() const { return backup_parallel_; }
    QComboBox* backup_every() const { return backup_every_; }

private:
    QWidget* _robot_tab();
    QWidget* _filter_tab();
    QWidget* _backup_tab();
    QWidget* _general_tab();
    QFormLayout* build_robot_form();

    // The form written over the record in it; no password involved.
    RobotConfig form_record() const;
    // Shows "Não foi possível\n" and the error in a warning box.
    void show_failure(const QString& title, const std::exception& error);
    // The same words for the failure of a job run in the background.
    static QString failure_text_of(const background::JobError& error);
    // The robot that blocks saving, as its index and the text to show.
    std::optional<std::pair<int, QString>> robot_problem() const;
    void copy_options();

    std::function<void()> on_updates_;
    Store* store_ = nullptr;
    AppConfig cfg_;
    int current_ = -1;
    QHash<QString, QString> passwords_;
    ScanRunner scan_runner_;

    QListWidget* robot_list_ = nullptr;
    QPushButton* remove_btn_ = nullptr;
    QPushButton* remove_all_btn_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* remote_dir_ = nullptr;
    QLineEdit* file_pattern_ = nullptr;
    QSpinBox* poll_ = nullptr;
    QSpinBox* timeout_ = nullptr;
    QSpinBox* program_seconds_ = nullptr;
    QPushButton* test_btn_ = nullptr;
    QPlainTextEdit* test_out_ = nullptr;
    QList<QWidget*> form_widgets_;

    QLineEdit* line_regex_ = nullptr;
    QLineEdit* ts_regex_ = nullptr;
    QLineEdit* code_regex_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QLineEdit* ignore_regex_ = nullptr;
    QComboBox* default_sev_ = nullptr;
    QLineEdit* estop_on_ = nullptr;
    QLineEdit* estop_off_ = nullptr;
    QSpinBox* estop_minutes_ = nullptr;
    QTableWidget* rules_ = nullptr;
    QPlainTextEdit* sample_ = nullptr;
    QPlainTextEdit* preview_out_ = nullptr;

    QSpinBox* offline_after_ = nullptr;
    QSpinBox* history_lines_ = nullptr;
    QCheckBox* raise_window_ = nullptr;
    QComboBox* ui_scale_ = nullptr;
    QCheckBox* on_top_ = nullptr;
    QCheckBox* update_check_ = nullptr;
    QPushButton* export_btn_ = nullptr;
    QLabel* export_info_ = nullptr;
    int export_count_serial_ = 0;  // tells the latest count from any earlier one still under way

    QLineEdit* backup_dir_ = nullptr;
    QSpinBox* backup_keep_ = nullptr;
    QSpinBox* backup_parallel_ = nullptr;
    QComboBox* backup_every_ = nullptr;
};
