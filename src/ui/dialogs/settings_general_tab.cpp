// The settings dialog's "Geral" tab: general options, the check for a new
// version, and the CSV export of the stored history.

#include "ui/dialogs/settings_dialog.h"

#include "app/core/clock.h"
#include "app/events/export.h"
#include "app/events/store.h"
#include "app/robot/connection_state.h"
#include "app/util/errors.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/dialogs/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

const QString EXPORT_TITLE = QStringLiteral("Exportar histórico");

// A count as the user reads it: 1234567 -> "1.234.567".
QString count_text(std::int64_t count)
{
    return grouped_decimal(count).replace(u',', u'.');
}

// The box is created without a parent; it gets one when the layout holding it is set on the page,
// and the page then owns it.
QCheckBox* check_box(const QString& text, bool checked)
{
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    return box;
}

}  // namespace

// Builds the page from cfg_ and keeps the inputs in members, so that their values can be read
// later. Nothing here writes back to cfg_.
QWidget* SettingsDialog::_general_tab()
{
    auto* page = new QWidget;

    offline_after_ = settings::_spin(1, 100, cfg_.offline_after_failures, QStringLiteral(" ciclos"));
    history_lines_ = settings::_spin(0, 5000, cfg_.initial_history_lines, QStringLiteral(" linhas"));
    raise_window_ = check_box(QStringLiteral("Trazer a janela para a frente quando chegar falha nova"),
                              cfg_.raise_window_on_fault);
    ui_scale_ = new QComboBox;
    // The text is for the user; the number goes along as item data, and the lookup below goes by
    // that number, not by the text.
    for (const int scale : UI_SCALES)
        ui_scale_->addItem(QStringLiteral("%1%").arg(scale), scale);
    // findData gives -1 for a stored scale that is not in UI_SCALES. The 100 % entry is then
    // selected, since an index of -1 would leave the combo box blank.
    const int scale_index = ui_scale_->findData(cfg_.ui_scale);
    ui_scale_->setCurrentIndex(scale_index >= 0 ? scale_index : ui_scale_->findData(100));
    on_top_ = check_box(QStringLiteral("Sempre visível (fica por cima das outras janelas)"), cfg_.always_on_top);
    update_check_ = check_box(QStringLiteral("Procurar versão nova no site da Veltrano uma vez por dia"), cfg_.update_check);
    update_check_->setToolTip(QStringLiteral("Só consulta a versão publicada; nada é instalado sem você mandar."));

    auto* updates = new QHBoxLayout;
    updates->addWidget(update_check_, 1);
    // The callback is optional: without it the row holds just the check box.
    if (on_updates_) {
        auto* check_now = new QPushButton(QStringLiteral("Verificar agora…"));
        connect(check_now, &QPushButton::clicked, this, [this] {
            // An exception must not leave a slot, because Qt does not carry it through the event
            // loop; it is shown to the user here instead.
            try {
                on_updates_();
            } catch (const std::exception& e) {
                show_failure(windowTitle(), e);
            }
        });
        updates->addWidget(check_now);
    }

    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Marcar Offline após"), offline_after_);
    form->addRow(QStringLiteral("Histórico na 1ª leitura"), history_lines_);
    form->addRow(QString(), raise_window_);
    form->addRow(QStringLiteral("Tamanho do TP na tela"), ui_scale_);
    form->addRow(QString(), on_top_);
    form->addRow(QStringLiteral("Atualizações"), updates);

    // Without a store the row is left out and its two widgets are not created. _update_export_info
    // and _export_csv use them and the store unchecked, so both need a dialog that has a store.
    if (store_) {
        export_btn_ = new QPushButton(QStringLiteral("Exportar histórico (CSV)…"));
        export_btn_->setToolTip(QStringLiteral("Todos os eventos gravados, para abrir no Excel"));
        export_info_ = new QLabel;
        export_info_->setWordWrap(true);
        connect(export_btn_, &QPushButton::clicked, this, &SettingsDialog::_export_csv);
        auto* data = new QHBoxLayout;
        data->addWidget(export_btn_);
        data->addWidget(export_info_, 1);
        form->addRow(QStringLiteral("Dados"), data);
    }
    return page;
}

// `extra` goes after the data folder; _export_csv uses it to add a second line with its own
// result.
void SettingsDialog::_update_export_info(const QString& extra)
{
    // Over a long history the count takes a while: it is made in the
    // background, and the line shows "calculando…" in its place until then.
    const QString rest = QStringLiteral(" eventos gravados em ") + data_dir() + extra;
    export_info_->setText(QStringLiteral("calculando…") + rest);
    // Calls can overlap. If count 4 is still running when count 5 starts, the answer to 4 finds
    // the serial at 5 and is dropped, so it cannot replace the newer text.
    const int serial = ++export_count_serial_;
    Store* store = store_;  // the window's, which outlives the background jobs
    // The job captures the store pointer alone, not the dialog, so the background work touches no
    // widget or member.
    run_async(
        this, [store] { return store->count_events(); },
        [this, serial, rest](std::int64_t count) {
            if (serial == export_count_serial_)
                export_info_->setText(count_text(count) + rest);
        },
        [this, serial](const background::JobError& error) {
            if (serial == export_count_serial_)
                export_info_->setText(failure_text_of(error));
        });
}

void SettingsDialog::_export_csv()
{
    // The proposed name carries the time down to the minute, so two exports within one minute
    // propose the same file.
    const QString proposal = QStringLiteral("c5g_eventos_%1.csv")
                                 .arg(clock_source::current().now().toString(QStringLiteral("yyyyMMdd_HHmm")));
    const QString path = file_dialog::save_file_name(this, EXPORT_TITLE, proposal, QStringLiteral("CSV (*.csv)"));
    // An empty path means the user cancelled.
    if (path.isEmpty())
        return;
    // The names as the robots stand now; an unsaved rename in the form is not among them.
    QHash<QString, QString> names;
    for (const RobotConfig& robot : std::as_const(cfg_.robots))
        names.insert(robot.id, robot.name);

    std::int64_t written = 0;
    // Opening the cursor and writing the file share one try, so a failure of either ends the
    // export here. Both handlers return, and the info line below reports an export only once it
    // has completed.
    try {
        EventCursor events = store_->all_events();
        written = export_csv(events, path, names);
    } catch (const OSError& e) {
        message_box::warning(this, EXPORT_TITLE, QStringLiteral("Não foi possível gravar o arquivo:\n") + e.message());
        return;
    } catch (const std::exception& e) {
        show_failure(EXPORT_TITLE, e);
        return;
    }
    _update_export_info(QStringLiteral("\nExportado: ") + count_text(written) + QStringLiteral(" eventos → ") + path);
}
