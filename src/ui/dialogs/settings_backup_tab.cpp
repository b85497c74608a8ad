// The settings dialog's "Backup" tab: backup folder, retention, parallel
// robots and the automatic backup period.

#include "ui/dialogs/settings_dialog.h"

#include "app/backup/backup.h"
#include "app/util/text.h"
#include "ui/dialogs/file_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <utility>

namespace {

// The automatic backup periods offered: text and hours.
const QList<std::pair<QString, int>> PERIODS = {
    {QStringLiteral("Desligado"), 0},       {QStringLiteral("A cada 8 horas"), 8},
    {QStringLiteral("A cada 12 horas"), 12}, {QStringLiteral("Diário"), 24},
    {QStringLiteral("A cada 2 dias"), 48},   {QStringLiteral("Semanal"), 168},
};

const QString INTRO = QStringLiteral(
    "Cópia completa do UD: de cada robô (programas, configuração, usr, sys…) por FTP. Só leitura: o robô não é "
    "alterado.\nCada backup fica em <pasta>/<robô>/<AAAAMMDD_HHMMSS>; os que não vieram inteiros ganham "
    "\"_incompleto\" no nome.");

}  // namespace

// Runs once, from the constructor, when cfg_ is already set. The widgets start from cfg_ but do
// not write back to it: copy_options() reads them at the save, so a cancelled dialog drops the
// edits.
QWidget* SettingsDialog::_backup_tab()
{
    auto* page = new QWidget;

    auto* intro = new QLabel(INTRO);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);  // the angle brackets show as typed

    backup_dir_ = new QLineEdit(cfg_.backup_dir);
    // The default folder is only a hint. A field left empty is saved as an empty string, not as
    // this path.
    backup_dir_->setPlaceholderText(backup::default_backup_dir());
    auto* choose = new QPushButton(QStringLiteral("Escolher…"));
    connect(choose, &QPushButton::clicked, this, &SettingsDialog::_choose_backup_dir);
    // Made without a parent: form->addRow() below adopts the layout, and its widgets become
    // children of the page.
    auto* folder = new QHBoxLayout;
    folder->addWidget(backup_dir_, 1);
    folder->addWidget(choose);

    backup_keep_ = settings::_spin(0, 999, cfg_.backup_keep, QStringLiteral(" por robô"));
    // Replaces number and suffix at the minimum of the range, here 0, so the text depends on the
    // range starting at 0.
    backup_keep_->setSpecialValueText(QStringLiteral("Todos"));
    backup_keep_->setToolTip(QStringLiteral("Backups completos guardados de cada robô; os mais antigos são apagados\n"
                                            "no fim de cada backup. 0 = guarda todos."));
    backup_parallel_ = settings::_spin(1, 10, cfg_.backup_parallel, QStringLiteral(" robô(s)"));
    backup_parallel_->setToolTip(QStringLiteral("Quantos robôs são copiados ao mesmo tempo"));

    backup_every_ = new QComboBox;
    // The hours travel as item data, which copy_options() reads back with currentData(); the label
    // can be reworded without touching what is saved.
    for (const auto& [label, hours] : PERIODS)
        backup_every_->addItem(label, hours);
    // findData() gives -1 for a period not offered. With 36 hours stored, a seventh entry "A cada
    // 36 horas" is added and period becomes 6, after the six of PERIODS at 0 to 5.
    int period = backup_every_->findData(cfg_.backup_every_hours);
    if (period < 0) {
        // A period set outside this list stays as it is until the user picks another.
        backup_every_->addItem(QStringLiteral("A cada %1 horas").arg(cfg_.backup_every_hours), cfg_.backup_every_hours);
        period = backup_every_->count() - 1;
    }
    backup_every_->setCurrentIndex(period);
    backup_every_->setToolTip(settings::BACKUP_EVERY_TIP);

    auto* form = new QFormLayout(page);
    form->addRow(intro);
    form->addRow(QStringLiteral("Pasta dos backups"), folder);
    form->addRow(QStringLiteral("Guardar"), backup_keep_);
    form->addRow(QStringLiteral("Ao mesmo tempo"), backup_parallel_);
    form->addRow(QStringLiteral("Backup automático"), backup_every_);
    return page;
}

// Changes only the text field; the configuration gets the folder at the save, like one typed by
// hand.
void SettingsDialog::_choose_backup_dir()
{
    // A field holding only spaces counts as empty, so the chooser then opens at the default
    // folder.
    QString start = text::strip(backup_dir_->text());
    if (start.isEmpty())
        start = backup::default_backup_dir();
    const QString chosen = file_dialog::existing_directory(this, QStringLiteral("Pasta dos backups"), start);
    // An empty result means no folder was chosen, and the field keeps what it had.
    if (!chosen.isEmpty())
        backup_dir_->setText(chosen);
}
