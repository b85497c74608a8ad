#pragma once

#include "app/core/config.h"
#include "app/scan/scan.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// A row of the results list; in the IP column it sorts by the addresses'
// numeric value (x.y.z.9 before x.y.z.10 and x.y.z.100).
class IpItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

// "Buscar robôs na rede": scans a range of addresses for controllers and
// turns the chosen ones into new robots. It works on the configuration it is
// given, without copying it: each scan started writes its range into
// cfg.scan_range, and nothing else of cfg changes. When the dialog is
// accepted, added() holds the new robots, in address order.
class ScanDialog : public QDialog {
    Q_OBJECT

public:
    // Columns of the results list.
    static constexpr int COL_IP = 0;  // its check box marks a row as chosen; its data holds the row's Found
    static constexpr int COL_NAME = 1;
    static constexpr int COL_SYS = 2;
    static constexpr int COL_FTP = 3;
    static constexpr int COL_NOTE = 4;

    // `probe` examines one address (the real network probe by default).
    explicit ScanDialog(AppConfig& cfg, QWidget* parent = nullptr, scan::Probe probe = scan::probe_address);
    ~ScanDialog() override;

    const QList<RobotConfig>& added() const { return added_; }

    // Stops a running scan, then closes the dialog with `result`.
    void done(int result) override;

    // The rows of the results list, top to bottom as shown.
    QList<QTreeWidgetItem*> _items() const;
    // The robot whose settings new robots copy: the first configured robot
    // that is not a placeholder, else a robot with every default.
    const RobotConfig& template_robot() const;

    QLineEdit* start_edit() const { return start_; }
    QLineEdit* end_edit() const { return end_; }
    QSpinBox* port() const { return port_; }
    QLineEdit* user() const { return user_; }
    QLineEdit* password() const { return password_; }
    QTreeWidget* tree() const { return tree_; }
    QLabel* status() const { return status_; }
    QPushButton* scan_button() const { return scan_button_; }
    QPushButton* stop_button() const { return stop_button_; }
    scan::Scanner* scanner() const { return scanner_; }

public Q_SLOTS:
    // Gives the end address the start's first three parts while the start is edited.
    void _sync_end(const QString& text);
    // Validates the range, writes it into cfg and starts a scan.
    void _start();
    void _scan(const QStringList& ips, const QString& user, const QString& password, int port, bool find_name);
    void _show_found(const scan::Found& found);
    void _show_progress(int probed, int total);
    void _scan_finished();
    void _halt();
    void _check_all(bool checked);
    void _toggle_item(QTreeWidgetItem* item, int _col);
    // "Adicionar selecionados à tela": the checked rows become new robots
    // and the dialog is accepted.
    void _add();

private:
    QWidget* build_settings_row();
    QWidget* build_buttons_row();
    void fill_login();
    void fill_range();
    // Whether a configured robot (not a placeholder) is at this address and the port shown.
    bool configured(const QString& ip) const;
    void set_scanning(bool scanning);

    AppConfig& cfg_;
    const RobotConfig default_template_;
    qsizetype template_index_ = -1;  // in cfg_.robots; -1: default_template_
    QList<RobotConfig> added_;

    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* scan_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* status_ = nullptr;

    scan::Scanner* scanner_ = nullptr;
    int done_ = 0;
    int total_ = 0;
};
