#include "ui/window/startup.h"

#include "app/core/app_constants.h"
#include "app/core/clock.h"
#include "app/core/kept_copy.h"
#include "app/events/history_file.h"
#include "app/events/sqlite.h"
#include "app/events/store.h"
#include "app/util/errors.h"
#include "ui/dialogs/message_box.h"
#include "ui/window/history_preparation.h"
#include "ui/window/window_errors.h"

#include <iostream>

namespace startup {
namespace {

// SQLite's files beside a database that belong to it: those of WAL mode and
// the rollback journal a file not in it may have left. SQLite itself takes
// them in when the last connection closes; they stay where another program
// still has the file open. Left beside a new events.db, a write-ahead log
// would have its pages applied to the new history.
const QStringList BELONGING_FILES = SIDE_FILES + QStringList{QStringLiteral("-journal")};

void to_stderr(const QString& text)
{
    std::cerr << APP_NAME.toStdString() << ": " << text.toStdString() << std::endl;
}

QString listing(const QStringList& names)
{
    return names.join(QStringLiteral(", ")) + u'.';
}

// What the reading did not take as written, and where the file as it was is kept.
QString reading_notice(const ConfigReading& reading, const QString& copy)
{
    QStringList lines;
    lines.append(copy.isEmpty() ? QStringLiteral("O config.json não foi lido inteiro como estava escrito.")
                                : QStringLiteral("O config.json não foi lido inteiro como estava escrito; o arquivo "
                                                 "como estava foi guardado em %1.")
                                      .arg(copy));
    if (!reading.defaulted.isEmpty())
        lines.append(QStringLiteral("Com tipo errado, ficaram com o valor padrão: ") + listing(reading.defaulted));
    if (!reading.dropped.isEmpty())
        lines.append(QStringLiteral("Desconhecidos, foram descartados: ") + listing(reading.dropped));
    if (!reading.new_ids.isEmpty())
        lines.append(QStringLiteral("Com o id de outro robô, receberam um id novo: ") + listing(reading.new_ids));
    return lines.join(u'\n');
}

// A file this user may only read opens for reading alone: the window shows
// the history, and no line is stored until the file can be written, when
// the robots' next polls go on storing.
void tell_if_read_only(const QString& path, QStringList& notices)
{
    if (!sqlite::Connection(path).read_only())
        return;
    notices.append(window_errors::not_done(QStringLiteral("Os eventos novos não estão sendo guardados"),
                                           sqlite::read_only_file(path))
                   + QStringLiteral(" Eles serão guardados assim que o arquivo puder ser gravado."));
}

bool ask_to_start_anew(const sqlite::DatabaseError& error)
{
    if (!message_box::can_be_answered())
        return false;
    const message_box::Answer answer = message_box::show({
        .icon = QMessageBox::Warning,
        .title = APP_NAME,
        .text = window_errors::not_done(QStringLiteral("O histórico de eventos não pôde ser aberto"), error),
        .buttons = QMessageBox::NoButton,
        .custom = {{QStringLiteral("Guardar e começar um histórico novo"), QMessageBox::AcceptRole},
                   {QStringLiteral("Sair"), QMessageBox::RejectRole}},
        .informative = QStringLiteral("O arquivo danificado pode ser guardado ao lado de um novo, com a data e a hora "
                                      "no nome; ele nunca é apagado. Sem um histórico, o VYR Monitor não inicia."),
    });
    return answer.custom == 0;
}

}  // namespace

AppConfig load_settings(QStringList& notices)
{
    ConfigReading reading;
    AppConfig cfg = load_config({}, &reading);
    if (!reading.as_written()) {
        // The save below would lose what the reading did not take: the file
        // as the user wrote it stays beside it, or is not saved over.
        try {
            notices.append(reading_notice(reading, kept_copy::copy_aside(config_path(), clock_source::current().now())));
        } catch (const OSError& e) {
            notices.append(reading_notice(reading, {}));
            notices.append(window_errors::not_done(QStringLiteral("O config.json não foi regravado, pois a cópia "
                                                                  "dele não pôde ser guardada"),
                                                   e));
            return cfg;
        }
    }
    try {
        save_config(cfg);
    } catch (const OSError& e) {
        notices.append(window_errors::settings_not_saved(e)
                       + QStringLiteral(" O config.json ficou como estava."));
    }
    return cfg;
}

void open_events(const QString& path, const AppConfig& cfg, QStringList& notices,
                 const std::function<void(const std::shared_ptr<Store>&)>& build)
{
    bool mended = false;
    for (;;) {
        try {
            build(open_history(path, cfg));
            tell_if_read_only(path, notices);
            return;
        } catch (const sqlite::DatabaseError& e) {
            if (!e.damaged())
                throw;
            // The store went with the failure, and every connection to the
            // file with it. Damage to indexes alone is mended as while
            // running, from the tables; only then is a history set aside.
            if (!mended && mend_history(path)) {
                mended = true;
                continue;
            }
            if (!ask_to_start_anew(e))
                throw;
        }
        break;
    }
    const QString kept = kept_copy::move_aside(path, clock_source::current().now(), BELONGING_FILES);
    notices.append(QStringLiteral("O histórico danificado foi guardado em %1; um histórico novo começou.").arg(kept));
    build(open_history(path, cfg));
    tell_if_read_only(path, notices);
}

void tell_failure(const std::exception& error, const QStringList& notices)
{
    for (const QString& notice : notices)
        to_stderr(notice);
    to_stderr(describe_error(error));
    if (message_box::can_be_answered()) {
        const QStringList told = QStringList{window_errors::not_done(NOT_STARTED, error)} + notices;
        message_box::show({QMessageBox::Critical, nullptr, APP_NAME, told.join(QStringLiteral("\n\n"))});
    }
}

void tell_notices(QWidget* window, const QStringList& notices)
{
    if (notices.isEmpty())
        return;
    for (const QString& notice : notices)
        to_stderr(notice);
    message_box::open({QMessageBox::Warning, window, APP_NAME, notices.join(QStringLiteral("\n\n"))});
}

}  // namespace startup
