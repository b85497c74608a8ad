// The settings dialog's connection test: the robot in the form, as shown, is
// tested over FTP on the thread pool and the report fills the result box.

#include "ui/dialogs/settings_dialog.h"

#include "app/util/text.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Listing lines shown; the rest are dropped.
constexpr qsizetype LISTING_SHOWN = 200;

QString size_text(const std::optional<qint64>& size)
{
    return size ? QString::number(*size) : QStringLiteral("?");
}

// The controller's words (its greeting, replies, folder and file names) with
// their control characters as marks; the lines of a multi-line greeting or
// reply, which the client joins with line feeds, stay lines.
QString shown(const QString& words)
{
    QStringList lines = words.split(u'\n');
    for (QString& line : lines)
        line = text::listing_line(line);
    return lines.join(u'\n');
}

}  // namespace

void SettingsDialog::_test_connection()
{
    if (current_ < 0 || current_ >= cfg_.robots.size())
        return;  // the button is disabled without a robot
    // The form as it is now; later edits do not reach a running test.
    const std::pair<RobotConfig, QString> target = _form_robot();
    const RobotConfig& robot = target.first;
    test_out_->setPlainText(QStringLiteral("Conectando em %1:%2…").arg(robot.host).arg(robot.port));
    run_async(
        this, [target] { return diagnose(target.first, target.second); },
        [this, id = robot.id](const ConnectionReport& rep) { _tested(rep, id); },
        [this](const background::JobError& err) { _test_failed(err); });
}

void SettingsDialog::_tested(const ConnectionReport& rep, const QString& robot_id)
{
    const QString sys_id = rep.sys_id.value_or(QString());
    QStringList lines{
        QStringLiteral("Banner: ") + shown(rep.banner),
        QStringLiteral("Sys_id: ") + (sys_id.isEmpty() ? QStringLiteral("—") : sys_id),
        QStringLiteral("Diretório atual: ") + shown(rep.pwd),
        QString(),
        QStringLiteral("Listagem:"),
    };
    for (const QString& line : rep.listing.first(std::min(rep.listing.size(), LISTING_SHOWN)))
        lines.append(QStringLiteral("  ") + shown(line));
    lines.append(QString());

    if (!rep.matches.isEmpty()) {
        lines.append(QStringLiteral("Arquivos que batem com o padrão:"));
        for (const auto& [name, size] : rep.matches)
            lines.append(QStringLiteral("  %1  (%2 bytes)").arg(shown(name), size_text(size)));
        lines.append(QStringLiteral("Arquivo monitorado: ") + shown(rep.chosen.value_or(QString())));
        lines.append(QStringLiteral("Leitura parcial (REST): ")
                     + (rep.rest_supported.value_or(false) ? QStringLiteral("sim")
                                                           : QStringLiteral("não — baixa o arquivo inteiro")));
    } else {
        lines.append(QStringLiteral("Nenhum arquivo bate com o padrão configurado."));
        if (!sys_id.isEmpty()) {
            const QString suggestion = QStringLiteral("history_") + sys_id + QStringLiteral(".log");
            // Only into the form of the robot tested, never into another robot's.
            const bool same_robot = current_ >= 0 && current_ < cfg_.robots.size()
                && cfg_.robots.at(current_).id == robot_id;
            if (same_robot) {
                file_pattern_->setText(suggestion);
                lines.append(QStringLiteral("Sugestão pelo Sys_id: ") + suggestion
                             + QStringLiteral(" (preenchido no campo 'Arquivo')."));
            } else {
                lines.append(QStringLiteral("Sugestão pelo Sys_id: ") + suggestion);
            }
        }
    }
    test_out_->setPlainText(lines.join(u'\n'));
}

void SettingsDialog::_test_failed(const background::JobError& err)
{
    test_out_->setPlainText(QStringLiteral("Falhou: ") + err.kind + QStringLiteral(": ") + shown(err.message));
}
