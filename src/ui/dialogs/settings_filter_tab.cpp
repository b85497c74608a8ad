// The settings dialog's "Filtro de falhas" tab: line patterns, code page,
// severity rules and e-stop patterns, their validation into a parser, and the
// classification preview of pasted log lines.

#include "ui/dialogs/settings_dialog.h"

#include "app/robot/estop.h"
#include "app/util/codepage.h"
#include "app/util/errors.h"
#include "app/util/text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Suggestions only: the box that lists them is editable, and _build_parser() decides whether a
// typed name is accepted.
const QStringList ENCODINGS = {QStringLiteral("cp850"), QStringLiteral("cp437"), QStringLiteral("cp1252"),
                               QStringLiteral("latin-1"), QStringLiteral("utf-8")};

// The robot id the preview's events and e-stop lamp belong to.
const QString PREVIEW_ROBOT = QStringLiteral("preview");

// The edit has no parent here; the layout it is added to gives it one. An empty tip means no
// tooltip.
QLineEdit* pattern_edit(const QString& pattern, const QString& tip = {})
{
    auto* edit = new QLineEdit(pattern);
    edit->setToolTip(tip);
    return edit;
}

QPlainTextEdit* mono_box()
{
    auto* box = new QPlainTextEdit;
    box->setObjectName(QStringLiteral("mono"));
    return box;
}

QComboBox* severity_choice(const QString& severity)
{
    auto* choice = new QComboBox;
    choice->addItems(SEVERITIES);
    choice->setCurrentText(severity);  // a name outside the list leaves the first item
    return choice;
}

// Rows as tall as their severity box, and room for the default rules at
// least, so that the page never shows a rule cut in half however little
// height its other boxes leave.
void fit_rows(QTableWidget& table)
{
    // Never shown, only measured: it holds the same items as the boxes in the rows, so its height
    // is theirs. The grid line takes one pixel of a row, hence the extra 1.
    QComboBox probe;
    probe.addItems(SEVERITIES);
    const int row = probe.sizeHint().height() + (table.showGrid() ? 1 : 0);
    // Must come before the default size, which the header would otherwise raise to its minimum.
    // The minimum is only ever lowered, never raised, by this line.
    table.verticalHeader()->setMinimumSectionSize(std::min(row, table.verticalHeader()->minimumSectionSize()));
    table.verticalHeader()->setDefaultSectionSize(row);
    // Frame above and below, header, then one row for each default rule. With a frame of 1, a
    // header of 24, rows of 25 and 8 rules, that would be 2 + 24 + 200 = 226 pixels.
    table.setMinimumHeight(2 * table.frameWidth() + table.horizontalHeader()->sizeHint().height()
                           + int(default_rules().size()) * row);
}

// Sample lines and their classification: three lines at least, so the rules
// above keep their room within the dialog's first size.
void keep_three_lines(QPlainTextEdit& box)
{
    // The margin is fractional in Qt; rounding it up keeps the third line from losing a pixel.
    // With a line spacing of 16, a frame of 1 and a margin of 4, the minimum is 48 + 2 * 5 = 58.
    const int margin = int(std::ceil(box.document()->documentMargin()));
    box.setMinimumHeight(3 * box.fontMetrics().lineSpacing() + 2 * (box.frameWidth() + margin));
}

// One line of the preview for a classified event.
QString classified_line(const Event& event, const QString& marker)
{
    // Short severities are padded to five characters so the closing brackets line up; "FALHA"
    // fills the width exactly, and a longer name is not cut.
    return u'[' + event.severity.leftJustified(5) + QStringLiteral("] data=") + text::quoted_literal(event.log_ts)
        + QStringLiteral(" código=") + text::quoted_literal(event.code) + QStringLiteral(" tipo=")
        + text::quoted_literal(event.category) + QStringLiteral(" texto=") + text::quoted_literal(event.text) + marker;
}

// What monitoring would make of each sample line: ignored, classified, and
// whether it lights or puts out the e-stop lamp (the lamp carries from line to line).
QString preview_text(const LineParser& parser, EStopTracker& tracker, const QString& sample)
{
    QStringList out;
    // The sample comes from toRawText(), which parts blocks with U+2029 instead of a line feed, so
    // the splitting has to recognise that character too.
    for (const QString& line : text::split_lines(sample)) {
        // Before the blank test: a blank line the pattern matches shows as ignored.
        if (parser.is_ignored(line)) {
            // An ignored line never reaches the tracker, so it cannot change the lamp even if it
            // matches an e-stop pattern.
            out.append(QStringLiteral("[IGNORADA] ") + text::strip(line));
            continue;
        }
        if (text::is_blank(line))
            continue;
        const Event event = parser.parse(PREVIEW_ROBOT, line);
        // Read before feed(): taken afterwards, it would equal the new state and a lamp going out
        // would never be noticed.
        const bool was = tracker.state(PREVIEW_ROBOT).active;
        // Tests the line itself, not a change of state, so a line matching the "on" pattern is
        // marked even when the lamp is already lit. The tracker may have no such pattern, hence
        // the first check.
        const bool lights = tracker.on_re() && tracker.on_re()->found_in(event.raw);
        tracker.feed({event});
        QString marker;
        // Lighting is tested first: a line that matches both patterns gets the lighting marker.
        if (lights)
            marker = QStringLiteral("  << ACENDE EMERGÊNCIA");
        else if (was && !tracker.state(PREVIEW_ROBOT).active)
            marker = QStringLiteral("  << APAGA EMERGÊNCIA");
        out.append(classified_line(event, marker));
    }
    // Reached with nothing when the sample is empty or has only blank lines that the ignore
    // pattern does not match.
    return out.isEmpty() ? QStringLiteral("Nenhuma linha para classificar.") : out.join(u'\n');
}

}  // namespace

// Fills the page from cfg_ and keeps the widgets as members, since _build_parser(), _preview() and
// copy_options() read the filter from them. Nothing typed here reaches cfg_ before the save.
QWidget* SettingsDialog::_filter_tab()
{
    auto* page = new QWidget;

    line_regex_ = pattern_edit(cfg_.line_regex,
                               QStringLiteral("Grupos: ts, code, cat, text (e opcional seq). Se a linha não casar, "
                                              "usa os regex de data/hora e código abaixo."));
    ts_regex_ = pattern_edit(cfg_.timestamp_regex);
    code_regex_ = pattern_edit(cfg_.code_regex);
    encoding_ = new QComboBox;
    encoding_->setEditable(true);
    encoding_->addItems(ENCODINGS);
    encoding_->setCurrentText(cfg_.log_encoding);  // shown as stored, also when not an item
    encoding_->setToolTip(QStringLiteral("Página de código do arquivo. O C5G grava em cp850 (DOS)."));
    ignore_regex_ = pattern_edit(cfg_.ignore_regex,
                                 QStringLiteral("Linhas que não são eventos (ex.: cabeçalho '-- File gerado' que o C5G "
                                                "monta a cada leitura). Não aparecem nem são gravadas."));
    default_sev_ = severity_choice(cfg_.default_severity);
    estop_on_ = pattern_edit(cfg_.estop_on_regex, QStringLiteral("Linha que acende a luz de emergência do TP."));
    estop_off_ = pattern_edit(cfg_.estop_off_regex,
                              QStringLiteral("O log do C5G não registra a liberação da emergência. A luz apaga com a "
                                             "primeira linha seguinte que casar aqui (robô de novo em operação)."));
    // Up to 1440 minutes, which is 24 hours; 0, the minimum, shows the special text instead of a
    // number.
    estop_minutes_ = settings::_spin(0, 1440, cfg_.estop_auto_off_minutes, QStringLiteral(" min"));
    estop_minutes_->setSpecialValueText(QStringLiteral("nunca (só pelo regex)"));
    estop_minutes_->setToolTip(QStringLiteral("Apaga a luz depois deste tempo, mesmo sem linha de liberação."));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Regex da linha (C5G)"), line_regex_);
    form->addRow(QStringLiteral("Regex data/hora"), ts_regex_);
    form->addRow(QStringLiteral("Regex código"), code_regex_);
    form->addRow(QStringLiteral("Codificação do log"), encoding_);
    form->addRow(QStringLiteral("Ignorar linhas (regex)"), ignore_regex_);
    form->addRow(QStringLiteral("Severidade padrão"), default_sev_);
    form->addRow(QStringLiteral("Emergência: acende com"), estop_on_);
    form->addRow(QStringLiteral("Emergência: apaga com"), estop_off_);
    form->addRow(QStringLiteral("Emergência: apaga após"), estop_minutes_);

    rules_ = new QTableWidget(0, 2);
    rules_->setHorizontalHeaderLabels({QStringLiteral("Severidade"), QStringLiteral("Regex (1ª regra que casar vence)")});
    rules_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    rules_->verticalHeader()->hide();
    fit_rows(*rules_);
    // The table must exist by now, as _add_rule() writes into rules_. Stored order is kept because
    // the first matching rule wins; as_const keeps the loop from detaching the shared list.
    for (const SeverityRule& rule : std::as_const(cfg_.rules))
        _add_rule(rule);

    auto* add_rule = new QPushButton(QStringLiteral("Adicionar regra"));
    auto* remove_rule = new QPushButton(QStringLiteral("Remover selecionada"));
    auto* preview = new QPushButton(QStringLiteral("Pré-visualizar classificação"));
    // The new row goes to the bottom with an empty pattern, and _read_rules() leaves it out until
    // one is typed.
    connect(add_rule, &QPushButton::clicked, this, [this] { _add_rule({QStringLiteral("FALHA"), QString()}); });
    // With no current cell the row is -1 and the click does nothing. Removing a row also deletes
    // its item and severity box.
    connect(remove_rule, &QPushButton::clicked, this, [this] {
        if (const int row = rules_->currentRow(); row >= 0)
            rules_->removeRow(row);
    });
    connect(preview, &QPushButton::clicked, this, &SettingsDialog::_preview);

    sample_ = mono_box();
    sample_->setPlaceholderText(QStringLiteral("Cole aqui linhas do log (no Histórico: selecione eventos e Ctrl+C)…"));
    preview_out_ = mono_box();
    preview_out_->setReadOnly(true);
    keep_three_lines(*sample_);
    keep_three_lines(*preview_out_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_rule);
    buttons->addWidget(remove_rule);
    buttons->addStretch(1);
    buttons->addWidget(preview);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Regras de severidade")));
    // The table and the two text boxes have equal stretch, so spare height is shared evenly among
    // them, above their minimum heights.
    layout->addWidget(rules_, 2);
    layout->addLayout(buttons);
    layout->addWidget(sample_, 2);
    layout->addWidget(preview_out_, 2);
    return page;
}

// Appends a row whose severity lives in a cell widget and whose pattern lives in an item;
// _read_rules() relies on this split. The row has to be inserted first, since the table can only
// take cells that exist. The table owns both afterwards.
void SettingsDialog::_add_rule(const SeverityRule& rule)
{
    const int row = rules_->rowCount();
    rules_->insertRow(row);
    rules_->setCellWidget(row, 0, severity_choice(rule.severity));
    rules_->setItem(row, 1, new QTableWidgetItem(rule.pattern));
}

// Gives the rules top to bottom, the order in which they are tried. Both _build_parser() and
// copy_options() use it, so the rules checked at a save are the ones stored.
QList<SeverityRule> SettingsDialog::_read_rules() const
{
    QList<SeverityRule> rules;
    for (int row = 0; row < rules_->rowCount(); ++row) {
        const QTableWidgetItem* item = rules_->item(row, 1);
        // A cell may have no item, which counts as an empty pattern. Surrounding spaces are not
        // part of a pattern.
        const QString pattern = item ? text::strip(item->text()) : QString();
        if (pattern.isEmpty())
            continue;  // the row stays on screen
        // Without a severity box in the cell the rule falls back to the first severity rather than
        // being dropped.
        const auto* choice = qobject_cast<const QComboBox*>(rules_->cellWidget(row, 0));
        rules.append({choice ? choice->currentText() : SEVERITIES.first(), pattern});
    }
    return rules;
}

// Reads the widgets, not cfg_, so the preview and the save judge the filter as typed. _save()
// calls it before changing any record and stops if it throws.
LineParser SettingsDialog::_build_parser() const
{
    // Stripped just as copy_options() does it, so the name checked here is the name saved.
    const QString encoding = text::strip(encoding_->currentText());
    if (!codepage::is_known(encoding))
        throw ValueError(QStringLiteral("Codificação desconhecida: '%1'").arg(encoding));
    try {
        // Built only to have both patterns checked, then discarded; the parser itself takes no
        // e-stop patterns.
        const EStopTracker check(estop_on_->text(), estop_off_->text());
    } catch (const ValueError& e) {
        // Thrown again with a prefix so that the message tells which group of fields is at fault.
        throw ValueError(QStringLiteral("Regex da emergência inválida: ") + e.message());
    }
    // Errors from this constructor reach the caller unchanged, with no prefix added.
    return LineParser(ts_regex_->text(), code_regex_->text(), _read_rules(), default_sev_->currentText(),
                      line_regex_->text(), ignore_regex_->text());
}

// Tries the filter on the pasted lines without saving anything.
void SettingsDialog::_preview()
{
    try {
        const LineParser parser = _build_parser();
        // A fresh tracker for each preview, so no lamp state carries over from the last one. Its
        // patterns have just passed the check in _build_parser().
        EStopTracker tracker(estop_on_->text(), estop_off_->text());
        // The raw text: toPlainText() would turn no-break spaces into spaces.
        preview_out_->setPlainText(preview_text(parser, tracker, sample_->document()->toRawText()));
    } catch (const ValueError& e) {
        // A filter problem takes the place of the earlier result in the output box; other failures
        // open a warning box and leave that result standing.
        preview_out_->setPlainText(e.message());
    } catch (const std::exception& e) {
        show_failure(QStringLiteral("Filtro inválido"), e);
    }
}
