/*
 * Drives SettingsDialog with Qt Test. A test builds an AppConfig, opens a dialog on it, acts
 * through widgets or the underscore methods, and then checks the dialog's working copy in cfg(),
 * the list entries, the typed passwords and the boxes that were asked for. Message boxes and file
 * choosers are recorded rather than shown, and their answers have to be queued before the call
 * that opens them. Connection tests, event counts and exports finish in the background, so their
 * results are awaited with the QTRY macros, which run the event loop. Environment overrides held
 * by the test class keep configuration and data inside one temporary home.
 */
#include "app/backup/backup.h"
#include "app/core/config.h"
#include "app/core/crypto.h"
#include "app/events/store.h"
#include "support/fake_clock.h"
#include "support/file_dialog_recorder.h"
#include "support/held_pool.h"
#include "support/local_ftp_server.h"
#include "support/message_box_recorder.h"
#include "support/scoped_env.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/look/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// Builds a robot with a name, an address and a user; the other fields, the id among them, stay as
// RobotConfig sets them. The user matters to the scan tests: a robot with neither user nor
// password counts as never configured and is dropped when a scan adds others, so those tests
// overwrite it.
RobotConfig robot(const QString& name, const QString& host, int port = 21)
{
    RobotConfig r;
    r.name = name;
    r.host = host;
    r.port = port;
    r.user = QStringLiteral("operador");
    return r;
}

AppConfig config_with(const QList<RobotConfig>& robots)
{
    AppConfig cfg;
    cfg.robots = robots;
    return cfg;
}

// Searches the whole widget tree below parent and returns the first button whose text matches
// exactly, "…" included. Null means no such button, which the frame test uses to prove absence.
// Elsewhere the result is often clicked directly, so a changed caption has to be changed in these
// tests too.
QPushButton* button(const QWidget& parent, const QString& text)
{
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Reads the entries as displayed, in row order. They can differ from cfg().robots for a while,
// because typing a name or an address changes the entry before the form is stored.
QStringList labels(const SettingsDialog& dialog)
{
    QStringList texts;
    for (int i = 0; i < dialog.robot_list()->count(); ++i)
        texts.append(dialog.robot_list()->item(i)->text());
    return texts;
}

QStringList names(const QList<RobotConfig>& robots)
{
    QStringList list;
    for (const RobotConfig& r : robots)
        list.append(r.name);
    return list;
}

// Finds a robot by id, or gives -1. Ids are needed after an addition, since the list is sorted
// again by name and an earlier row number may then point at another robot.
int index_of(const QList<RobotConfig>& robots, const QString& id)
{
    for (int i = 0; i < robots.size(); ++i)
        if (robots.at(i).id == id)
            return i;
    return -1;
}

// Changes the current row as a click would. The dialog then stores the form of the robot being
// left and loads the one selected. Choosing the row that is already current changes nothing, so Qt
// sends no signal and nothing is stored.
void select(SettingsDialog& dialog, int row)
{
    dialog.robot_list()->setCurrentRow(row);
}

// "name|host|port" rows, for tables.
QList<RobotConfig> robots_from(const QStringList& rows)
{
    QList<RobotConfig> list;
    for (const QString& row : rows) {
        // Empty parts are kept by split, so "R2||21" still gives three: the name "R2", an empty
        // host and port 21.
        const QStringList parts = row.split(u'|');
        list.append(robot(parts.at(0), parts.at(1), parts.at(2).toInt()));
    }
    return list;
}

// "SEVERITY:pattern" rows, for tables.
void set_rules(SettingsDialog& dialog, const QStringList& rules)
{
    // Dropping the present rows first keeps the default rules of an AppConfig out of the expected
    // results.
    dialog.rules()->setRowCount(0);
    for (const QString& rule : rules) {
        // Splits at the first colon only, so a pattern may hold colons itself. Blanks stay:
        // "AVISO:  porta  " gives the severity "AVISO" and the pattern "  porta  ", which leaves
        // the trimming to _read_rules.
        const qsizetype colon = rule.indexOf(u':');
        dialog._add_rule({rule.left(colon), rule.mid(colon + 1)});
    }
}

QString lines(const QStringList& list)
{
    return list.join(u'\n');
}

// Blocks until the global pool has no job left, for at most 60 seconds. A finished job has not yet
// changed the dialog: widgets are updated on the GUI thread, which is blocked here, so callers
// follow with a QTRY check that lets the event loop deliver the result.
void wait_for_jobs()
{
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
}

// Creates or replaces a file and checks that the whole content was accepted. The QFile closes when
// the helper returns, so the bytes are on disk before a server or a dialog reads them.
void write_file(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Makes a fault event that differs from its siblings by n alone. Both marks in raw take the same
// number: n = 3 gives "2024-05-02 13:00:00 3.28965/10 SYS : falha 3", so no two events of one
// robot share a raw line.
Event stored_event(const QString& robot_id, int n)
{
    Event e;
    e.robot_id = robot_id;
    e.raw = QStringLiteral("2024-05-02 13:00:00 %1.28965/10 SYS : falha %1").arg(n);
    e.log_ts = QStringLiteral("2024-05-02 13:00:00");
    e.code = QStringLiteral("28965/10");
    e.category = QStringLiteral("SYS");
    e.severity = QStringLiteral("FALHA");
    e.text = QStringLiteral("falha %1").arg(n);
    return e;
}

// Expected placeholder of the password field when the robot has a stored password and nothing was
// typed. Without a stored password the placeholder is empty.
const QString SAVED_HINT = QStringLiteral("(senha salva — deixe vazio para manter)");
const QString B64_SENHA = QStringLiteral("b64:c2VuaGE=");  // "senha" in the former plain form

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test: it fills the table for the slot of the same name, which then runs once per row. The tests
// share one process and one temporary home but build their own dialogs and recorders.
class TestSettingsDialog : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // The overrides must stay declared after home_, because members are built in declaration order
    // and these take their paths from it. They are destroyed in reverse, so the environment is
    // given back before the folder is deleted.
    const ScopedEnv user_home_{"HOME", QFile::encodeName(home_.path())};
    // Protecting a password needs a key file below this folder. The test of a refused protection
    // overrides the same variable again, for a single save.
    const ScopedEnv config_home_{"XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config")))};
    const ScopedEnv data_home_{"VYR_MONITOR_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data")))};

private Q_SLOTS:
    // Runs once before the first test, when the members and so the environment overrides already
    // exist. If a check fails here, Qt Test skips the tests, which keeps them from running without
    // a usable temporary home.
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        reset_data_dir_for_tests();
    }

    // ---- frame ---------------------------------------------------------------

    void the_frame_has_four_tabs_and_two_buttons()
    {
        // The dialog is not shown in this test, so the size checked below is the one its
        // constructor chose.
        const SettingsDialog dialog(AppConfig{});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Configurações"));
        // 820 x 620, or taller when a page needs more to show whole.
        QCOMPARE(dialog.size().width(), 820);
        QVERIFY(dialog.size().height() >= 620);
        const auto* tabs = dialog.findChild<QTabWidget*>();
        QVERIFY(tabs);
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles.append(tabs->tabText(i));
        // The order counts as well as the titles: the test of the default rules opens the filter
        // page by its index, 1.
        QCOMPARE(titles, (QStringList{"Robô", "Filtro de falhas", "Backup", "Geral"}));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(button(dialog, QStringLiteral("Salvar")));
        QVERIFY(button(dialog, QStringLiteral("Cancelar")));
        // Neither a store nor an update entry: no export and no "check now".
        QVERIFY(!dialog.export_btn());
        QVERIFY(!dialog.export_info());
        QVERIFY(!button(dialog, QStringLiteral("Verificar agora…")));
        QCOMPARE(dialog.backup_every()->toolTip(), settings::BACKUP_EVERY_TIP);
        QVERIFY(dialog.backup_every()->isEnabled());
    }

    // The button exists only when the fourth constructor argument is given; the frame test covers
    // its absence. click() runs the connected code before it returns, so the counter can be
    // compared at once.
    void check_now_calls_the_update_entry()
    {
        int calls = 0;
        const SettingsDialog dialog(AppConfig{}, nullptr, nullptr, [&] { ++calls; });
        QPushButton* check_now = button(dialog, QStringLiteral("Verificar agora…"));
        QVERIFY(check_now);
        check_now->click();
        QCOMPARE(calls, 1);
    }

    // The dialog must edit a copy of its own. Robots, passwords, rules, options, a scan, a refused
    // save and a removal of everything are tried in one session, so a path that wrote through to
    // the caller's configuration would show in the comparison at the end.
    void cancel_after_every_kind_of_edit_leaves_the_callers_configuration()
    {
        AppConfig original = config_with({robot("A", "10.0.0.1"), robot("B", "10.0.0.2"), robot("C", "10.0.0.3")});
        original.robots[0].password_enc = B64_SENHA;
        const AppConfig snapshot = original;
        MessageBoxRecorder boxes;
        SettingsDialog dialog(original);
        // The runner takes the place of the scan window. It gets the dialog's working copy and may
        // write to it, as it does here with scan_range, and the robots it returns are merged into
        // the list.
        dialog.set_scan_runner([](AppConfig& cfg, QWidget*) {
            cfg.scan_range = std::array<QString, 2>{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.9")};
            return QList<RobotConfig>{robot("Achado", "10.0.0.7")};
        });

        dialog.host()->setText(QStringLiteral("10.9.9.9"));
        dialog.password()->setText(QStringLiteral("digitada"));
        select(dialog, 1);
        button(dialog, QStringLiteral("Adicionar"))->click();
        // Answers are queued ahead of the box they are meant for, since the call that opens the
        // box returns only after it has been answered.
        boxes.answer(QMessageBox::Yes);
        dialog._remove_robot();
        dialog._add_rule({QStringLiteral("AVISO"), QStringLiteral("novo")});
        dialog.rules()->item(0, 1)->setText(QStringLiteral("mudado"));
        dialog.offline_after()->setValue(9);
        dialog.on_top()->setChecked(true);
        dialog.backup_dir()->setText(QStringLiteral("/srv/backups"));
        dialog._scan();
        // An unclosed group is not a valid regular expression, so the save below stops at the
        // filter check and the dialog stays open for the next edits.
        dialog.ts_regex()->setText(QStringLiteral("("));
        dialog._save();  // refused: the filter
        // Index 0 is the first custom button of the warning, the one that removes the robots;
        // index 1 would cancel.
        boxes.answer_custom(0);
        dialog._remove_all_robots();
        // Proves that the edits did reach the working copy. Without this, an untouched original
        // would say nothing about the two being separate.
        QVERIFY(dialog.cfg().robots.isEmpty());
        QVERIFY(dialog.cfg().scan_range);

        // The spy is what proves the rejection. A dialog that was never closed also reports
        // Rejected as its result, so the result alone could not tell the two apart.
        const QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(original == snapshot);

        // The next opening starts from the caller's configuration again.
        const SettingsDialog again(original);
        QVERIFY(again.cfg() == snapshot);
        QCOMPARE(labels(again), (QStringList{"A  (10.0.0.1)", "B  (10.0.0.2)", "C  (10.0.0.3)"}));
        QCOMPARE(again.offline_after()->value(), snapshot.offline_after_failures);
    }

    // ---- robot list and form -------------------------------------------------

    void the_robot_list_is_in_name_order_with_labels()
    {
        RobotConfig off = robot("Solda", "");
        off.enabled = false;
        // Entries are ordered without regard to case and with numbers compared as numbers: "robô
        // 2" comes before "Robô 10", although a plain text comparison would put the 1 of 10 first.
        // The disabled robot is not moved to the end for being disabled; "Solda" simply sorts
        // last.
        const SettingsDialog dialog(config_with({robot("Robô 10", "10.0.0.10"), off, robot("robô 2", "10.0.0.2")}));
        QCOMPARE(labels(dialog), (QStringList{"robô 2  (10.0.0.2)", "Robô 10  (10.0.0.10)", "Solda  (sem IP)  — desligado"}));
        // The records are sorted along with the entries. The dialog depends on this, as a row of
        // the list is also the index into cfg().robots.
        QCOMPARE(names(dialog.cfg().robots), (QStringList{"robô 2", "Robô 10", "Solda"}));
        QCOMPARE(dialog.current(), 0);
        QCOMPARE(dialog.robot_list()->currentRow(), 0);
        QCOMPARE(dialog.name()->text(), QStringLiteral("robô 2"));
        // The second argument replaces the record's name, which lets an entry follow a name that
        // is still being typed. A null string falls back to the name in the record.
        QCOMPARE(settings::_list_label(off, QStringLiteral("Outro")), QStringLiteral("Outro  (sem IP)  — desligado"));
        QCOMPARE(settings::_list_label(off, QString()), QStringLiteral("Solda  (sem IP)  — desligado"));
    }

    void filling_the_list_selects_by_id_or_by_row_data()
    {
        QTest::addColumn<QString>("select");  // a robot name, "?" for an unknown id, empty for none
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("loaded");
        // The row is brought into range when no id decides: with three robots, 5 becomes 2 and
        // loads "Robô 3", while -1 becomes 0 and loads "Robô 1". An id that is found wins over the
        // row; one that is not found leaves the row in charge.
        QTest::newRow("row past the end") << "" << 5 << "Robô 3";
        QTest::newRow("negative row") << "" << -1 << "Robô 1";
        QTest::newRow("unknown id falls back to the row") << "?" << 1 << "Robô 2";
        QTest::newRow("id wins over the row") << "Robô 3" << 0 << "Robô 3";
    }

    void filling_the_list_selects_by_id_or_by_row()
    {
        QFETCH(QString, select);
        QFETCH(int, row);
        QFETCH(QString, loaded);
        const AppConfig cfg = config_with({robot("Robô 1", "h1"), robot("Robô 2", "h2"), robot("Robô 3", "h3")});
        SettingsDialog dialog(cfg);
        std::optional<QString> id;
        // An id that none of the three robots has, to reach the fallback to the row.
        if (select == u"?")
            id = QStringLiteral("ffffffff");
        else if (!select.isEmpty())
            id = cfg.robots.at(names(cfg.robots).indexOf(select)).id;
        dialog._fill_robot_list(id, row);
        QCOMPARE(dialog.name()->text(), loaded);
        QCOMPARE(dialog.cfg().robots.at(dialog.current()).name, loaded);
        // The selected row, the loaded form and current() have to agree, or a later store would
        // write the form into the wrong record.
        QCOMPARE(dialog.robot_list()->currentRow(), dialog.current());
    }

    // Storing the form changes the entry's text but does not sort, so the row numbers stay valid
    // while the user is editing. The sort belongs to the refill, which is given the id because the
    // robot's row changes there, in this case from 0 to 1.
    void a_renamed_robot_moves_to_its_place_at_the_next_fill()
    {
        SettingsDialog dialog(config_with({robot("Robô 1", "h1"), robot("Robô 2", "h2")}));
        const QString id = dialog.cfg().robots.at(0).id;
        dialog.name()->setText(QStringLiteral("Robô 9"));
        dialog._store_form();
        QCOMPARE(labels(dialog), (QStringList{"Robô 9  (h1)", "Robô 2  (h2)"}));  // keeps its row until a refill
        dialog._fill_robot_list(id);
        QCOMPARE(labels(dialog), (QStringList{"Robô 2  (h2)", "Robô 9  (h1)"}));
        QCOMPARE(dialog.current(), 1);
        QCOMPARE(dialog.name()->text(), QStringLiteral("Robô 9"));
    }

    void a_dialog_without_robots_shows_the_empty_form()
    {
        const SettingsDialog dialog(config_with({}));
        QCOMPARE(dialog.robot_list()->count(), 0);
        QCOMPARE(dialog.current(), -1);
        // The count keeps the loop below from passing on an empty or shortened list of widgets.
        QCOMPARE(dialog._form_widgets().size(), 12);
        for (QWidget* widget : dialog._form_widgets())
            QVERIFY(!widget->isEnabled());
        QVERIFY(!dialog.remove_btn()->isEnabled());
        QVERIFY(!dialog.remove_all_btn()->isEnabled());
        // Adding and scanning stay available with no robots, as they are the ways to get the first
        // one; the placeholder of the name field points to the same two.
        QVERIFY(button(dialog, QStringLiteral("Adicionar"))->isEnabled());
        QVERIFY(button(dialog, QStringLiteral("Buscar na rede…"))->isEnabled());
        QCOMPARE(dialog.name()->placeholderText(), QStringLiteral("Nenhum robô — use Buscar na rede ou Adicionar"));
        QCOMPARE(dialog.port()->text(), QStringLiteral("21"));
        QCOMPARE(dialog.poll()->text(), QStringLiteral("15 s"));
        QCOMPARE(dialog.timeout()->text(), QStringLiteral("10 s"));
        QCOMPARE(dialog.program_seconds()->text(), QStringLiteral("3 s"));
    }

    // Follows the form through its three ways of leaving a robot. A new selection stores the
    // edits, a refill discards those not stored, and a row outside the list stores them but keeps
    // the current robot.
    void leaving_a_robot_stores_its_form()
    {
        SettingsDialog dialog(config_with({robot("A", "10.0.0.1"), robot("B", "10.0.0.2")}));
        dialog.host()->setText(QStringLiteral(" 10.0.0.99 "));
        dialog.test_out()->setPlainText(QStringLiteral("resultado de A"));
        select(dialog, 1);
        // The output belonged to the robot just left, so a change of selection clears it;
        // otherwise A's result would stand beside B's form.
        QVERIFY(dialog.test_out()->toPlainText().isEmpty());
        QCOMPARE(labels(dialog).first(), QStringLiteral("A  (10.0.0.99)"));
        select(dialog, 0);
        QCOMPARE(dialog.host()->text(), QStringLiteral("10.0.0.99"));

        // A refill binds the form to no record first: edits not stored are dropped.
        dialog.host()->setText(QStringLiteral("10.0.0.50"));
        dialog._fill_robot_list();
        QCOMPARE(dialog.cfg().robots.at(0).host, QStringLiteral("10.0.0.99"));
        QCOMPARE(dialog.host()->text(), QStringLiteral("10.0.0.99"));

        // Outside the list: the form is stored, nothing else changes.
        dialog.host()->setText(QStringLiteral("10.0.0.51"));
        dialog._select_robot(7);
        QCOMPARE(dialog.cfg().robots.at(0).host, QStringLiteral("10.0.0.51"));
        QCOMPARE(dialog.current(), 0);
    }

    // Typed passwords are kept in passwords() under the robot's id, apart from password_enc, until
    // the dialog is saved. That is why they return when the robot is selected again, even though
    // its record still holds the old value.
    void typed_passwords_survive_selection_changes()
    {
        RobotConfig a = robot("A", "h1");
        a.password_enc = B64_SENHA;
        SettingsDialog dialog(config_with({a, robot("B", "h2")}));
        QCOMPARE(dialog.password()->text(), QString());
        QCOMPARE(dialog.password()->placeholderText(), SAVED_HINT);
        QCOMPARE(dialog.password()->echoMode(), QLineEdit::Password);

        dialog.password()->setText(QStringLiteral("nova de A"));
        select(dialog, 1);
        QCOMPARE(dialog.password()->text(), QString());  // B has nothing typed
        QCOMPARE(dialog.password()->placeholderText(), QString());
        select(dialog, 0);
        QCOMPARE(dialog.password()->text(), QStringLiteral("nova de A"));

        // Clearing the field keeps the entry: a blank field means "keep what was given".
        dialog.password()->clear();
        select(dialog, 1);
        select(dialog, 0);
        QCOMPARE(dialog.password()->text(), QStringLiteral("nova de A"));
        QCOMPARE(dialog.passwords().value(dialog.cfg().robots.at(0).id), QStringLiteral("nova de A"));
        QCOMPARE(dialog.cfg().robots.at(0).password_enc, B64_SENHA);  // not protected before the save
    }

    void the_password_used_follows_precedence_data()
    {
        QTest::addColumn<QString>("stored");      // password_enc of the robot
        QTest::addColumn<QString>("remembered");  // typed earlier, then the field cleared
        QTest::addColumn<QString>("typed");       // in the field now
        QTest::addColumn<QString>("used");
        // The order is field, then remembered entry, then stored value. The blanks around " agora
        // " must survive, since a password is used exactly as it was typed.
        QTest::newRow("typed beats everything") << B64_SENHA << "antes" << " agora " << " agora ";
        QTest::newRow("remembered beats stored") << B64_SENHA << "antes" << "" << "antes";
        QTest::newRow("stored read back") << B64_SENHA << "" << "" << "senha";
        // "protect:" is a mark of this table only. The test replaces it with the result of
        // protect() on the rest, here "guardada", so the row covers the current protected form
        // without a fixed encoded text.
        QTest::newRow("protected form read back") << "protect:guardada" << "" << "" << "guardada";
        // A stored value that cannot be read back yields an empty password rather than an error,
        // and the record keeps the value as it was.
        QTest::newRow("credential store entry unreadable") << "keyring:vyr/robo" << "" << "" << "";
        QTest::newRow("unknown form unreadable") << "zz:abc" << "" << "" << "";
        QTest::newRow("nothing at all") << "" << "" << "" << "";
    }

    void the_password_used_follows_precedence()
    {
        QFETCH(QString, stored);
        QFETCH(QString, remembered);
        QFETCH(QString, typed);
        QFETCH(QString, used);
        RobotConfig a = robot("A", "h1");
        // mid(8) skips the eight characters of "protect:"; other values go into the record
        // unchanged.
        a.password_enc = stored.startsWith(u"protect:") ? protect(stored.mid(8)) : stored;
        SettingsDialog dialog(config_with({a, robot("B", "h2")}));
        if (!remembered.isEmpty()) {
            // Leaving the robot is what makes the dialog remember the text. On the way back the
            // field shows it again, so it is cleared to leave the remembered entry as the only
            // source besides the stored one.
            dialog.password()->setText(remembered);
            select(dialog, 1);
            select(dialog, 0);
            dialog.password()->clear();
        }
        dialog.password()->setText(typed);
        // _form_robot gives the record as edited in the form, together with the password a
        // connection would use. The password is returned beside the record, whose password_enc
        // must not change.
        const auto [record, password] = dialog._form_robot();
        QCOMPARE(password, used);
        QCOMPARE(record.password_enc, a.password_enc);
    }

    void the_form_is_stored_trimmed_with_fallbacks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("name trimmed") << "name" << "  Solda 4 " << "Solda 4";
        // A name of blanks alone becomes "Robô", and a pattern of blanks becomes "history_*.log".
        // The pattern row uses an ideographic space as well, which counts as a blank when
        // trimming. The password is the one field that keeps its outer blanks.
        QTest::newRow("blank name") << "name" << "   " << "Robô";
        QTest::newRow("host trimmed") << "host" << "\t10.0.0.4 " << "10.0.0.4";
        QTest::newRow("user trimmed") << "user" << " op " << "op";
        QTest::newRow("remote folder trimmed") << "remote_dir" << " VD:/file " << "VD:/file";
        QTest::newRow("pattern trimmed") << "file_pattern" << " h_*.log " << "h_*.log";
        QTest::newRow("blank pattern") << "file_pattern" << " \u3000 " << "history_*.log";
        QTest::newRow("password kept as typed") << "password" << " s e " << " s e ";
    }

    void the_form_is_stored_trimmed_with_fallbacks()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        SettingsDialog dialog(config_with({robot("A", "h1")}));
        // Maps the column's field name to its widget, so that one test body serves every row. A
        // misspelled name gives a null pointer, caught by the check below.
        const QHash<QString, QLineEdit*> fields = {
            {"name", dialog.name()}, {"host", dialog.host()}, {"user", dialog.user()},
            {"remote_dir", dialog.remote_dir()}, {"file_pattern", dialog.file_pattern()}, {"password", dialog.password()}};
        QLineEdit* edit = fields.value(field);
        QVERIFY(edit);
        edit->setText(typed);
        dialog._store_form();
        const RobotConfig& r = dialog.cfg().robots.at(0);
        // The password is read from passwords() and not from the record, because storing the form
        // does not touch password_enc.
        const QHash<QString, QString> values = {
            {"name", r.name}, {"host", r.host}, {"user", r.user}, {"remote_dir", r.remote_dir},
            {"file_pattern", r.file_pattern}, {"password", dialog.passwords().value(r.id)}};
        QCOMPARE(values.value(field), stored);
    }

    // Show_tab and arm have no field in this form, and the id and stored password are not its to
    // write. They are given values that a rebuilt record would be likely to lose, so the form has
    // to update the existing record rather than replace it.
    void the_form_never_changes_identity_tab_arm_or_stored_password()
    {
        RobotConfig a = robot("A", "h1");
        a.password_enc = B64_SENHA;
        a.show_tab = false;
        a.arm = 2;
        SettingsDialog dialog(config_with({a}));
        dialog.name()->setText(QStringLiteral("Z"));
        dialog.enabled()->setChecked(false);
        dialog.host()->setText(QStringLiteral("h9"));
        dialog.port()->setValue(2121);
        dialog.user()->setText(QStringLiteral("u"));
        dialog.password()->setText(QStringLiteral("p"));
        dialog.remote_dir()->setText(QStringLiteral("UD:"));
        dialog.file_pattern()->setText(QStringLiteral("x.log"));
        dialog.poll()->setValue(30);
        dialog.timeout()->setValue(20);
        dialog.program_seconds()->setValue(0);
        dialog._store_form();

        // Starting from the original record means the fields not set below are expected to be
        // unchanged, and the whole-record comparison checks them too.
        RobotConfig expected = a;
        expected.name = QStringLiteral("Z");
        expected.enabled = false;
        expected.host = QStringLiteral("h9");
        expected.port = 2121;
        expected.user = QStringLiteral("u");
        expected.remote_dir = QStringLiteral("UD:");
        expected.file_pattern = QStringLiteral("x.log");
        expected.poll_seconds = 30;
        expected.timeout_seconds = 20;
        expected.program_seconds = 0;
        QVERIFY(dialog.cfg().robots.at(0) == expected);
        QCOMPARE(labels(dialog), QStringList{"Z  (h9)  — desligado"});
    }

    // While a name is being typed only the entry in the list follows; the record keeps "Robô 2"
    // until the form is stored. The rest of the entry comes from the record, which is why the
    // disabled mark stays after the box is ticked.
    void typing_a_name_renames_the_entry_only()
    {
        RobotConfig r = robot("Robô 2", "");
        r.enabled = false;
        SettingsDialog dialog(config_with({r}));
        QCOMPARE(labels(dialog), QStringList{"Robô 2  (sem IP)  — desligado"});
        dialog.name()->clear();
        // Key presses are needed here, because setText() and clear() do not count as edits by the
        // user. With blanks alone in the field, the entry shows the same fallback name that a
        // store would write.
        QTest::keyClicks(dialog.name(), QStringLiteral("  "));
        QCOMPARE(labels(dialog), QStringList{"Robô  (sem IP)  — desligado"});
        // The field now holds "  Pintura ", after the two blanks typed before; the entry shows it
        // trimmed.
        QTest::keyClicks(dialog.name(), QStringLiteral("Pintura "));
        QCOMPARE(labels(dialog), QStringList{"Pintura  (sem IP)  — desligado"});
        dialog.enabled()->setChecked(true);
        QCOMPARE(labels(dialog), QStringList{"Pintura  (sem IP)  — desligado"});  // only when stored
        QCOMPARE(dialog.cfg().robots.at(0).name, QStringLiteral("Robô 2"));
        dialog._store_form();
        QCOMPARE(labels(dialog), QStringList{"Pintura  (sem IP)"});
    }

    // The entry follows the address as it is typed too, not only the name.
    void typing_an_address_shows_it_in_the_entry()
    {
        SettingsDialog dialog(config_with({robot("Solda 1", "")}));
        QCOMPARE(labels(dialog), QStringList{"Solda 1  (sem IP)"});
        QTest::keyClicks(dialog.host(), QStringLiteral(" 10.0.0.7"));
        QCOMPARE(labels(dialog), QStringList{"Solda 1  (10.0.0.7)"});
        QTest::keyClicks(dialog.name(), QStringLiteral("0"));
        QCOMPARE(labels(dialog), QStringList{"Solda 10  (10.0.0.7)"});
        // Select all and Delete empties the field as a user would. Calling clear() would not be
        // seen as typing, and the entry would keep the old address.
        dialog.host()->selectAll();
        QTest::keyClick(dialog.host(), Qt::Key_Delete);
        QCOMPARE(labels(dialog), QStringList{"Solda 10  (sem IP)"});
        QCOMPARE(dialog.cfg().robots.at(0).host, QString());  // the record waits for the form's store
        dialog.host()->setText(QStringLiteral("10.0.0.8"));  // loading, not typing
        QCOMPARE(labels(dialog), QStringList{"Solda 10  (sem IP)"});
    }

    void spin_boxes_clamp_and_show_special_texts()
    {
        // _spin takes minimum, maximum, value and an optional suffix. The box comes back without a
        // parent, so the test has to own it. A value out of range is brought to the limit: 75 in
        // the range 0 to 60 shows as "60 s".
        const std::unique_ptr<QSpinBox> port(settings::_spin(1, 65535, 21));
        QCOMPARE(port->text(), QStringLiteral("21"));
        const std::unique_ptr<QSpinBox> high(settings::_spin(0, 60, 75, QStringLiteral(" s")));
        QCOMPARE(high->text(), QStringLiteral("60 s"));
        QCOMPARE(high->value(), 60);

        RobotConfig r = robot("A", "h1");
        // Values that the widgets cannot hold are corrected on loading and reach the record with
        // the next store: polling every 1 s becomes 2 s, and a timeout of 500 s becomes 120 s.
        // Zero program seconds is allowed and is shown as a word.
        r.poll_seconds = 1;
        r.timeout_seconds = 500;
        r.program_seconds = 0;
        SettingsDialog dialog(config_with({r}));
        QCOMPARE(dialog.poll()->text(), QStringLiteral("2 s"));
        QCOMPARE(dialog.timeout()->text(), QStringLiteral("120 s"));
        QCOMPARE(dialog.program_seconds()->text(), QStringLiteral("desligada"));
        dialog._store_form();
        QCOMPARE(dialog.cfg().robots.at(0).poll_seconds, 2);
        QCOMPARE(dialog.cfg().robots.at(0).timeout_seconds, 120);
        QCOMPARE(dialog.cfg().robots.at(0).program_seconds, 0);
    }

    // ---- robot list editing --------------------------------------------------

    void adding_numbers_by_count_and_selects_the_new_robot_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("selected");
        QTest::newRow("empty list") << QStringList{} << QStringList{"Robô 1"} << 0;
        // The number is the count of robots plus one, with no check for a name already taken. Two
        // robots give "Robô 3" even though one exists, and the new one goes after its namesake, to
        // row 2. In the next row it sorts before both others, to row 0.
        QTest::newRow("names not compared") << QStringList{"Robô 1", "Robô 3"} << QStringList{"Robô 1", "Robô 3", "Robô 3"} << 2;
        QTest::newRow("sorted into place") << QStringList{"Robô 5", "Robô 9"} << QStringList{"Robô 3", "Robô 5", "Robô 9"} << 0;
    }

    void adding_numbers_by_count_and_selects_the_new_robot()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, selected);
        QList<RobotConfig> robots;
        for (const QString& name : before)
            robots.append(robot(name, "h-" + name));
        SettingsDialog dialog(config_with(robots));
        button(dialog, QStringLiteral("Adicionar"))->click();
        QCOMPARE(names(dialog.cfg().robots), after);
        QCOMPARE(dialog.current(), selected);
        // The empty host identifies the new robot. The others have hosts starting with "h-", so
        // this tells two robots of the same name apart.
        QCOMPARE(dialog.host()->text(), QString());
        // focusWidget() gives the child that last took the focus inside the dialog, so the check
        // works without an active window. The address is the field a new robot still needs.
        QCOMPARE(dialog.focusWidget(), dialog.host());
        QVERIFY(dialog.remove_btn()->isEnabled());
        QVERIFY(dialog.host()->isEnabled());
    }

    // The new robot takes port, user, stored password, folder, pattern and timings from the form's
    // robot. Id, name and address have to be its own, and enabled, show_tab and arm return to
    // their normal values, so the model is disabled, hidden and on arm 2 to make a wrong copy
    // visible.
    void a_new_robot_copies_the_connection_of_the_one_in_the_form()
    {
        RobotConfig model = robot("A", "10.0.0.1");
        model.password_enc = B64_SENHA;
        model.enabled = false;
        model.show_tab = false;
        model.arm = 2;
        model.remote_dir = QStringLiteral("UD:/log");
        model.file_pattern = QStringLiteral("h_*.log");
        model.poll_seconds = 40;
        model.timeout_seconds = 30;
        model.program_seconds = 0;
        SettingsDialog dialog(config_with({model}));
        dialog.port()->setValue(2121);  // not stored yet: the new robot still copies it
        dialog.user()->setText(QStringLiteral("outro"));
        dialog._add_robot();

        // A reference into the robot list, which the next addition changes; the checks on it
        // therefore all come before the second _add_robot.
        const RobotConfig& added = dialog.cfg().robots.at(dialog.current());
        QCOMPARE(added.name, QStringLiteral("Robô 2"));
        QVERIFY(added.id != model.id);
        QCOMPARE(added.host, QString());
        QCOMPARE(added.port, 2121);
        QCOMPARE(added.user, QStringLiteral("outro"));
        QCOMPARE(added.password_enc, B64_SENHA);
        QCOMPARE(added.remote_dir, model.remote_dir);
        QCOMPARE(added.file_pattern, model.file_pattern);
        QCOMPARE(added.poll_seconds, 40);
        QCOMPARE(added.timeout_seconds, 30);
        QCOMPARE(added.program_seconds, 0);
        QVERIFY(added.enabled);
        QVERIFY(added.show_tab);
        QCOMPARE(added.arm, 1);
        // The copied password is the stored one, already in the record. Nothing was typed for the
        // model so far, so there is no typed entry to pass on.
        QVERIFY(!dialog.passwords().contains(added.id));

        // A password typed for the model goes with the copied user.
        select(dialog, index_of(dialog.cfg().robots, model.id));
        dialog.password()->setText(QStringLiteral("digitada"));
        dialog._add_robot();
        QCOMPARE(dialog.passwords().value(dialog.cfg().robots.at(dialog.current()).id), QStringLiteral("digitada"));
    }

    void removing_a_robot_asks_first()
    {
        MessageBoxRecorder boxes;
        SettingsDialog dialog(config_with({robot("A", "h1"), robot("B", "h2", 2121), robot("C", "h3")}));
        select(dialog, 2);
        dialog.host()->setText(QStringLiteral("h-editado"));
        dialog.password()->setText(QStringLiteral("digitada"));
        // The id is copied now because it is needed after the record is gone, to check that the
        // typed password went with it.
        const QString c_id = dialog.cfg().robots.at(2).id;
        // Puts the edited address in the record and the typed password in passwords(), so that the
        // question can be checked for "h-editado" and the removal for dropping the password.
        dialog._store_form();

        boxes.answer(QMessageBox::No);
        dialog._remove_robot();
        dialog._remove_robot();  // closed without an answer
        QCOMPARE(dialog.cfg().robots.size(), 3);
        QCOMPARE(boxes.requests().size(), 2);
        const message_box::Request& asked = boxes.requests().first();
        QCOMPARE(asked.icon, QMessageBox::Question);
        QCOMPARE(asked.parent, &dialog);
        QCOMPARE(asked.title, QStringLiteral("Remover robô"));
        QCOMPARE(asked.text, QStringLiteral("Remover C (h-editado) da tela?\n\n"
                                            "O histórico gravado continua no banco e sai na exportação CSV."));
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);

        boxes.answer(QMessageBox::Yes);
        dialog._remove_robot();  // the last row: the new last row is selected
        // Covers the selection after a removal: from the last of three rows it moves up to row 1,
        // and from row 0 of two it stays at 0, where B now stands. Removing the final robot leaves
        // no selection and disables both removal buttons.
        QCOMPARE(names(dialog.cfg().robots), (QStringList{"A", "B"}));
        QCOMPARE(dialog.current(), 1);
        QVERIFY(!dialog.passwords().contains(c_id));

        select(dialog, 0);
        boxes.answer(QMessageBox::Yes);
        dialog._remove_robot();  // the row that followed takes its place
        QCOMPARE(dialog.name()->text(), QStringLiteral("B"));
        boxes.answer(QMessageBox::Yes);
        dialog._remove_robot();
        QVERIFY(dialog.cfg().robots.isEmpty());
        QCOMPARE(dialog.current(), -1);
        QVERIFY(!dialog.remove_btn()->isEnabled());
        QVERIFY(!dialog.remove_all_btn()->isEnabled());
        QCOMPARE(dialog.host()->text(), QString());
        QCOMPARE(dialog.port()->value(), 2121);  // the last robot loaded, B
    }

    void removing_all_robots_warns_first_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("answer");  // custom button index, -1 for a closed box
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("removed");
        // The text names a single robot differently from several, and gives the number in the
        // second case. Cancelling and closing the box must both keep the list.
        QTest::newRow("the only one") << 1 << 0 << "Remover o único robô da lista?" << true;
        QTest::newRow("five") << 5 << 0 << "Remover os 5 robôs da lista?" << true;
        QTest::newRow("cancelled") << 2 << 1 << "Remover os 2 robôs da lista?" << false;
        QTest::newRow("closed with Esc") << 2 << -1 << "Remover os 2 robôs da lista?" << false;
    }

    void removing_all_robots_warns_first()
    {
        QFETCH(int, count);
        QFETCH(int, answer);
        QFETCH(QString, text);
        QFETCH(bool, removed);
        QList<RobotConfig> robots;
        for (int i = 1; i <= count; ++i)
            robots.append(robot(QStringLiteral("R%1").arg(i), QStringLiteral("h%1").arg(i)));
        MessageBoxRecorder boxes;
        // With -1 nothing is queued, and the recorder treats a box without an answer as closed.
        if (answer >= 0)
            boxes.answer_custom(answer);
        SettingsDialog dialog(config_with(robots));
        // Gives passwords() an entry beforehand. Otherwise the check that it ends up empty would
        // hold even if the removal never cleared it.
        dialog.password()->setText(QStringLiteral("digitada"));
        dialog._store_form();
        dialog.remove_all_btn()->click();

        QCOMPARE(boxes.requests().size(), 1);
        const message_box::Request& warned = boxes.requests().first();
        QCOMPARE(warned.icon, QMessageBox::Warning);
        QCOMPARE(warned.parent, &dialog);
        QCOMPARE(warned.title, QStringLiteral("Remover todos os robôs"));
        QCOMPARE(warned.text, text);
        QCOMPARE(warned.informative,
                 QStringLiteral("A remoção só vale ao clicar em Salvar (Cancelar desfaz).\nO histórico gravado continua no "
                                "banco e sai na exportação CSV; os backups já feitos não são apagados."));
        // The box carries no standard buttons, only the two custom ones. Their positions matter,
        // since the queued answers choose by index.
        QCOMPARE(warned.buttons, QMessageBox::StandardButtons(QMessageBox::NoButton));
        QCOMPARE(warned.custom.size(), 2);
        QCOMPARE(warned.custom[0].text, QStringLiteral("Remover todos"));
        QCOMPARE(warned.custom[0].role, QMessageBox::DestructiveRole);
        QCOMPARE(warned.custom[1].text, QStringLiteral("Cancelar"));
        QCOMPARE(warned.custom[1].role, QMessageBox::RejectRole);

        QCOMPARE(dialog.cfg().robots.isEmpty(), removed);
        QCOMPARE(dialog.robot_list()->count(), removed ? 0 : count);
        QCOMPARE(dialog.passwords().isEmpty(), removed);
        QCOMPARE(dialog.remove_all_btn()->isEnabled(), !removed);
        QCOMPARE(dialog.name()->text().isEmpty(), removed);
    }

    void the_scan_merges_the_robots_it_adds_data()
    {
        QTest::addColumn<QStringList>("robots");  // "name|user": an empty user with no password is a placeholder
        QTest::addColumn<bool>("typed_for_placeholder");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("selected");
        // A robot with an empty user and no password gives way once the scan adds something, even
        // though it has an address. "C5G-9" comes before "C5G-10" because numbers in names are
        // compared as numbers.
        QTest::newRow("the never-configured robot gives way")
            << QStringList{"Robô 1|"} << false << QStringList{"C5G-9", "C5G-10"} << QStringList{"C5G-9", "C5G-10"} << "C5G-9";
        QTest::newRow("configured robots stay, merged by name")
            << QStringList{"Solda|op", "Robô 1|"} << false << QStringList{"Pintura"} << QStringList{"Pintura", "Solda"} << "Pintura";
        // A password typed but not yet saved is enough to keep the robot, so the scan has to look
        // at the typed passwords as well as the record.
        QTest::newRow("a typed password makes it configured")
            << QStringList{"Robô 1|"} << true << QStringList{"Achado"} << QStringList{"Achado", "Robô 1"} << "Achado";
        QTest::newRow("closed without adding") << QStringList{"Robô 1|"} << false << QStringList{} << QStringList{"Robô 1"} << "Robô 1";
    }

    void the_scan_merges_the_robots_it_adds()
    {
        QFETCH(QStringList, robots);
        QFETCH(bool, typed_for_placeholder);
        QFETCH(QStringList, added);
        QFETCH(QStringList, after);
        QFETCH(QString, selected);
        QList<RobotConfig> list;
        for (const QString& row : robots) {
            RobotConfig r = robot(row.section(u'|', 0, 0), QStringLiteral("10.0.0.%1").arg(list.size() + 1));
            // Takes what follows the bar: "Solda|op" gives the user "op", and "Robô 1|" gives an
            // empty one, replacing the user that robot() set.
            r.user = row.section(u'|', 1);
            list.append(r);
        }
        SettingsDialog dialog(config_with(list));
        if (typed_for_placeholder) {
            select(dialog, names(dialog.cfg().robots).indexOf(QStringLiteral("Robô 1")));
            dialog.password()->setText(QStringLiteral("digitada"));
        }
        // Both pointers are filled inside the runner and compared afterwards, to show which
        // configuration object and which parent window it received.
        const AppConfig* seen = nullptr;
        QWidget* parent = nullptr;
        dialog.set_scan_runner([&](AppConfig& cfg, QWidget* owner) {
            seen = &cfg;
            parent = owner;
            cfg.scan_range = std::array<QString, 2>{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.20")};
            QList<RobotConfig> found;
            for (const QString& name : added)
                found.append(robot(name, QStringLiteral("10.0.0.%1").arg(100 + found.size())));
            return found;
        });
        button(dialog, QStringLiteral("Buscar na rede…"))->click();
        QCOMPARE(seen, &dialog.cfg());  // the working copy itself
        QCOMPARE(parent, &dialog);
        QCOMPARE(names(dialog.cfg().robots), after);
        QCOMPARE(dialog.name()->text(), selected);
        // The range written by the runner stays in the working copy in every row, including the
        // one where the scan adds no robot.
        QCOMPARE(dialog.cfg().scan_range->at(1), QStringLiteral("10.0.0.20"));
    }

    // The form is stored before the runner is called. Without that the runner would see the old
    // user, and a robot configured only in the form could be taken for one never configured.
    void the_scan_sees_the_form_edits()
    {
        SettingsDialog dialog(config_with({robot("Robô 1", "10.0.0.1")}));
        dialog.user()->setText(QStringLiteral("editado"));
        QString user_seen;
        dialog.set_scan_runner([&](AppConfig& cfg, QWidget*) {
            user_seen = cfg.robots.at(0).user;
            return QList<RobotConfig>{};
        });
        dialog._scan();
        QCOMPARE(user_seen, QStringLiteral("editado"));
    }

    // ---- connection test -----------------------------------------------------

    void the_connection_report_renders_data()
    {
        QTest::addColumn<ConnectionReport>("report");
        QTest::addColumn<bool>("same_robot");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");  // the file-pattern field afterwards

        // Base of the other reports: a greeting, a folder, one listed file, no match and no
        // Sys_id. The rows copy it and change only what they are about. An unknown Sys_id prints
        // as "—" and gives no suggestion.
        ConnectionReport bare;
        bare.banner = QStringLiteral("220 FTP pronto");
        bare.pwd = QStringLiteral("/VD:/file");
        bare.listing = {QStringLiteral("-rw 1 a.txt")};
        const QString no_match = lines({"Banner: 220 FTP pronto", "Sys_id: —", "Diretório atual: /VD:/file", "", "Listagem:",
                                        "  -rw 1 a.txt", "", "Nenhum arquivo bate com o padrão configurado."});
        QTest::newRow("no Sys_id, no match") << bare << true << no_match << "history_*.log";

        ConnectionReport named = bare;
        named.sys_id = QStringLiteral("C5G-77");
        named.listing.clear();
        const QStringList suggested{"Banner: 220 FTP pronto", "Sys_id: C5G-77", "Diretório atual: /VD:/file", "", "Listagem:", "",
                                    "Nenhum arquivo bate com o padrão configurado."};
        // A suggestion needs a known Sys_id and no matching file: "C5G-77" gives
        // "history_C5G-77.log". It is written into the field only when the tested robot is the one
        // in the form; the next row tests another robot and expects the text alone.
        QTest::newRow("Sys_id, empty listing: a suggestion fills the field")
            << named << true
            << lines(suggested + QStringList{"Sugestão pelo Sys_id: history_C5G-77.log (preenchido no campo 'Arquivo')."})
            << "history_C5G-77.log";
        QTest::newRow("another robot in the form keeps its field")
            << named << false << lines(suggested + QStringList{"Sugestão pelo Sys_id: history_C5G-77.log"}) << "history_*.log";

        ConnectionReport empty_id = bare;
        // An empty id has to read the same as an unset one; otherwise the suggestion would come
        // out as "history_.log".
        empty_id.sys_id = QString();
        QTest::newRow("empty Sys_id is none") << empty_id << true << no_match << "history_*.log";

        ConnectionReport matched = named;
        matched.listing = {QStringLiteral("history_1.log"), QStringLiteral("history_2.log")};
        // A size of 0 is a known size and prints as "0 bytes". The later row has no size at all
        // and prints "? bytes", so the two must not be confused. Because files match here, no
        // suggestion appears although the Sys_id is known.
        matched.matches = {{QStringLiteral("history_1.log"), 0}, {QStringLiteral("history_2.log"), 1234}};
        matched.chosen = QStringLiteral("history_2.log");
        matched.rest_supported = true;
        QTest::newRow("matches: no suggestion")
            << matched << true
            << lines({"Banner: 220 FTP pronto", "Sys_id: C5G-77", "Diretório atual: /VD:/file", "", "Listagem:", "  history_1.log",
                      "  history_2.log", "", "Arquivos que batem com o padrão:", "  history_1.log  (0 bytes)",
                      "  history_2.log  (1234 bytes)", "Arquivo monitorado: history_2.log", "Leitura parcial (REST): sim"})
            << "history_*.log";

        ConnectionReport unsized = bare;
        unsized.listing.clear();
        unsized.matches = {{QStringLiteral("history_9.log"), std::nullopt}};
        unsized.chosen = QStringLiteral("history_9.log");
        unsized.rest_supported = false;
        QTest::newRow("size refused, no restart")
            << unsized << true
            << lines({"Banner: 220 FTP pronto", "Sys_id: —", "Diretório atual: /VD:/file", "", "Listagem:", "",
                      "Arquivos que batem com o padrão:", "  history_9.log  (? bytes)", "Arquivo monitorado: history_9.log",
                      "Leitura parcial (REST): não — baixa o arquivo inteiro"})
            << "history_*.log";

        ConnectionReport long_listing = bare;
        long_listing.listing.clear();
        QStringList shown;
        // Lists f001 to f250 and expects f001 to f200. The output carries no note that lines were
        // left out.
        for (int i = 1; i <= 250; ++i) {
            long_listing.listing.append(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')));
            if (i <= 200)
                shown.append(QStringLiteral("  f%1").arg(i, 3, 10, QLatin1Char('0')));
        }
        // The controller's words show their control characters as marks; the
        // lines of a multi-line greeting stay lines.
        ConnectionReport hostile = bare;
        // A control character is shown as a caret and the character 0x40 above it: 0x1b becomes
        // "^[", 0x07 becomes "^G" and the carriage return becomes "^M". The line feed inside the
        // greeting is kept as a line break.
        hostile.banner = QString::fromUtf16(u"220-Bem-vindo \x1b[31m\n220 pronto\x07\r");
        hostile.pwd = QString::fromUtf16(u"/VD:\x01");
        // The null character is added as a QChar, because fromUtf16 without a length stops at the
        // first one and would cut the text there.
        hostile.listing = {QStringLiteral("-rw 1 a") + QChar(0) + QStringLiteral("b.log"),
                           QString::fromUtf16(u"-rw 5 history_\x1b[31m.log")};
        hostile.matches = {{QString::fromUtf16(u"history_\x1b[31m.log"), 5}};
        hostile.chosen = QString::fromUtf16(u"history_\x1b[31m.log");
        hostile.rest_supported = true;
        QTest::newRow("control characters of the controller")
            << hostile << true
            << lines({"Banner: 220-Bem-vindo ^[[31m", "220 pronto^G^M", "Sys_id: —", "Diretório atual: /VD:^A", "", "Listagem:",
                      "  -rw 1 a^@b.log", "  -rw 5 history_^[[31m.log", "", "Arquivos que batem com o padrão:",
                      "  history_^[[31m.log  (5 bytes)", "Arquivo monitorado: history_^[[31m.log",
                      "Leitura parcial (REST): sim"})
            << "history_*.log";

        QTest::newRow("listing cut at 200 lines")
            << long_listing << true
            << lines(QStringList{"Banner: 220 FTP pronto", "Sys_id: —", "Diretório atual: /VD:/file", "", "Listagem:"} + shown
                     + QStringList{"", "Nenhum arquivo bate com o padrão configurado."})
            << "history_*.log";
    }

    void the_connection_report_renders()
    {
        QFETCH(ConnectionReport, report);
        QFETCH(bool, same_robot);
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        SettingsDialog dialog(config_with({robot("A", "h1"), robot("B", "h2")}));
        // Robot A is in the form from the start, so index 0 tests the robot shown and index 1
        // another one.
        const QString tested = dialog.cfg().robots.at(same_robot ? 0 : 1).id;
        // Hands the report straight to the method that displays it, with the id of the robot it
        // belongs to; no connection is made.
        dialog._tested(report, tested);
        QCOMPARE(dialog.test_out()->toPlainText(), text);
        QCOMPARE(dialog.file_pattern()->text(), pattern);
        QCOMPARE(dialog.cfg().robots.at(0).file_pattern, QStringLiteral("history_*.log"));  // the form only
    }

    // Runs the whole path, from the button through a background job and an FTP session to the
    // output box. It covers a match, a refused login, and a suggestion arriving both after the
    // user has moved to another robot and while the tested one is still shown.
    void the_connection_test_against_a_real_server()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("file")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("empty")));
        const QByteArray log = "2024-05-02 14:00:00 1.28965/10 SYS : falha\n";
        write_file(root.filePath(QStringLiteral("file/history_2.log")), log);
        write_file(root.filePath(QStringLiteral("file/notes.txt")), "x");
        const LocalFtpServer server({{QStringLiteral("robo"), QStringLiteral("s3nha"), root.path(), QStringLiteral("elr"), {}}},
                                    QStringLiteral("Controlador de teste Sys_id: C5G-4242"));
        RobotConfig a = robot("A", server.host(), server.port());
        a.user = QStringLiteral("robo");
        a.remote_dir = QStringLiteral("/file");
        a.timeout_seconds = 5;
        RobotConfig b = a;
        // Copying A also copies its id. B needs one of its own, since typed passwords and finished
        // tests are assigned to a robot by id.
        b.id = new_robot_id();
        b.name = QStringLiteral("B");
        b.remote_dir = QStringLiteral("/empty");
        SettingsDialog dialog(config_with({a, b}));
        dialog.password()->setText(QStringLiteral("s3nha"));

        dialog.test_btn()->click();
        // Compared at once, which is reliable: the result can reach the box only when the event
        // loop runs, and nothing since the click has run it.
        QCOMPARE(dialog.test_out()->toPlainText(), QStringLiteral("Conectando em %1:%2…").arg(server.host()).arg(server.port()));
        wait_for_jobs();
        QTRY_VERIFY(dialog.test_out()->toPlainText().startsWith(QStringLiteral("Banner: ")));
        QStringList report = dialog.test_out()->toPlainText().split(u'\n');
        QVERIFY2(report.first().contains(QStringLiteral("Sys_id: C5G-4242")), qPrintable(report.first()));
        // The Sys_id line comes from the text of the greeting, where the test server was given
        // "Sys_id: C5G-4242".
        QCOMPARE(report.mid(1, 4), (QStringList{"Sys_id: C5G-4242", "Diretório atual: /file", "", "Listagem:"}));
        QCOMPARE(report.filter(QStringLiteral("history_2.log")).size(), 3);  // listing, match, chosen
        QVERIFY(report.contains(QStringLiteral("  history_2.log  (%1 bytes)").arg(log.size())));
        QCOMPARE(report.mid(report.size() - 2),
                 (QStringList{"Arquivo monitorado: history_2.log", "Leitura parcial (REST): sim"}));

        dialog.password()->setText(QStringLiteral("errada"));
        dialog.test_btn()->click();
        wait_for_jobs();
        // The box held the earlier "Banner: " report, so waiting for "Falhou: " cannot be met by
        // old text.
        QTRY_VERIFY(dialog.test_out()->toPlainText().startsWith(QStringLiteral("Falhou: ")));
        QVERIFY2(dialog.test_out()->toPlainText().startsWith(QStringLiteral("Falhou: AuthError: 530")),
                 qPrintable(dialog.test_out()->toPlainText()));

        // B's folder holds no log: the suggestion reaches B's field only while B is in the form.
        select(dialog, 1);
        dialog.password()->setText(QStringLiteral("s3nha"));
        dialog.test_btn()->click();
        // A is selected before the event loop can deliver B's result, so the report arrives with
        // another robot in the form. It is still displayed, but its suggestion must not be written
        // into A's pattern field.
        select(dialog, 0);
        wait_for_jobs();
        QTRY_VERIFY(dialog.test_out()->toPlainText().startsWith(QStringLiteral("Banner: ")));
        QCOMPARE(dialog.test_out()->toPlainText().split(u'\n').last(), QStringLiteral("Sugestão pelo Sys_id: history_C5G-4242.log"));
        QCOMPARE(dialog.file_pattern()->text(), QStringLiteral("history_*.log"));

        select(dialog, 1);
        // No password is typed this time: leaving B stored "s3nha", and selecting B again brought
        // it back.
        dialog.test_btn()->click();
        wait_for_jobs();
        QTRY_VERIFY(dialog.test_out()->toPlainText().startsWith(QStringLiteral("Banner: ")));
        QCOMPARE(dialog.test_out()->toPlainText().split(u'\n').last(),
                 QStringLiteral("Sugestão pelo Sys_id: history_C5G-4242.log (preenchido no campo 'Arquivo')."));
        QCOMPARE(dialog.file_pattern()->text(), QStringLiteral("history_C5G-4242.log"));
    }

    // A hostile controller's greeting, names and refusal reach the box with
    // their control characters as marks.
    void the_connection_test_against_a_hostile_server()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("file")));
        // The name holds the escape, bell and 0x01 characters but no null, which a file name
        // cannot contain. The refusal below, being plain protocol text, includes one.
        const QString log_name = QString::fromUtf16(u"history_\x1b[31m\x07\x01.log");
        write_file(root.filePath(QStringLiteral("file/") + log_name), "2024-05-02 14:00:00 1.28965/10 SYS : falha\n");
        LocalFtpServer::Behaviour behaviour;
        behaviour.banner = QString::fromUtf16(u"Controlador \x1b[31m\x07\x01 Sys_id: C5G-4242");
        // Put together in pieces so that the null character is really part of the reply; inside a
        // literal it would end the text passed to fromUtf16.
        const QString refusal = QStringLiteral("530 ") + QString::fromUtf16(u"\x1b[31m\x07") + QChar(0)
                                + QString::fromUtf16(u" recusado \x01");
        // Replaces the reply to one exact command. A login with the right password goes its normal
        // way, so the same server serves both halves of the test.
        behaviour.replies = {{QStringLiteral("PASS errada"), refusal}};
        const LocalFtpServer server({{QStringLiteral("robo"), QStringLiteral("s3nha"), root.path(), QStringLiteral("elr"), {}}},
                                    behaviour);
        RobotConfig a = robot("A", server.host(), server.port());
        a.user = QStringLiteral("robo");
        a.remote_dir = QStringLiteral("/file");
        a.timeout_seconds = 5;
        SettingsDialog dialog(config_with({a}));

        dialog.password()->setText(QStringLiteral("s3nha"));
        dialog.test_btn()->click();
        wait_for_jobs();
        QTRY_VERIFY(dialog.test_out()->toPlainText().startsWith(QStringLiteral("Banner: ")));
        const QString report = dialog.test_out()->toPlainText();
        const QStringList shown = report.split(u'\n');
        QCOMPARE(shown.first(), QStringLiteral("Banner: 220 Controlador ^[[31m^G^A Sys_id: C5G-4242"));
        // 43 is the length of the log line written above, its line feed included. The name appears
        // three times in the report: in the listing, among the matches and as the file chosen.
        QVERIFY2(shown.contains(QStringLiteral("  history_^[[31m^G^A.log  (43 bytes)")), qPrintable(report));
        QVERIFY2(shown.contains(QStringLiteral("Arquivo monitorado: history_^[[31m^G^A.log")), qPrintable(report));
        QVERIFY2(shown.filter(QStringLiteral("history_^[[31m^G^A.log")).size() == 3, qPrintable(report));
        // Goes over the whole report, so a control character that slipped through in some other
        // line would fail as well.
        for (const QChar c : report)
            QVERIFY2(c == u'\n' || c.isPrint(), qPrintable(report));

        dialog.password()->setText(QStringLiteral("errada"));
        dialog.test_btn()->click();
        wait_for_jobs();
        QTRY_VERIFY(dialog.test_out()->toPlainText().startsWith(QStringLiteral("Falhou: ")));
        QCOMPARE(dialog.test_out()->toPlainText(), QStringLiteral("Falhou: AuthError: 530 ^[[31m^G^@ recusado ^A"));
    }

    // ---- fault filter --------------------------------------------------------

    void the_filter_tab_shows_the_stored_settings()
    {
        AppConfig cfg;
        cfg.log_encoding = QStringLiteral("ibm850");
        // "GRAVE" and the rule severity "OUTRA" are not severities the dialog offers. Both appear
        // as "FALHA", and reading the rules back gives "FALHA" too, so an unknown word does not
        // survive in the table.
        cfg.default_severity = QStringLiteral("GRAVE");
        cfg.rules = {{QStringLiteral("AVISO"), QStringLiteral("a")}, {QStringLiteral("OUTRA"), QStringLiteral("b")}};
        // Zero minutes means the lamp is not put out by time, and the field shows a text saying so
        // in place of the number.
        cfg.estop_auto_off_minutes = 0;
        const SettingsDialog dialog(cfg);
        QCOMPARE(dialog.encoding()->currentText(), QStringLiteral("ibm850"));
        QCOMPARE(dialog.encoding()->count(), 5);
        QCOMPARE(dialog.default_sev()->currentText(), QStringLiteral("FALHA"));
        QCOMPARE(dialog.estop_minutes()->text(), QStringLiteral("nunca (só pelo regex)"));
        QCOMPARE(dialog.rules()->rowCount(), 2);
        QVERIFY(dialog._read_rules() == (QList<SeverityRule>{{"AVISO", "a"}, {"FALHA", "b"}}));
        QCOMPARE(dialog.sample()->objectName(), QStringLiteral("mono"));
        QCOMPARE(dialog.preview_out()->objectName(), QStringLiteral("mono"));
        QCOMPARE(dialog.test_out()->objectName(), QStringLiteral("mono"));
        QVERIFY(dialog.preview_out()->isReadOnly());
    }

    // At the dialog's first size, in the program's own look, every default
    // rule shows whole: each row's severity box and pattern lie inside the
    // table, at the box's own height.
    void the_default_rules_show_whole_at_the_first_size()
    {
        // The theme applies to the whole application. Palette and style sheet are kept here and
        // put back at the end, so that the tests after this one see the look they would have had
        // without it.
        const QPalette palette = qApp->palette();
        const QString sheet = qApp->styleSheet();
        apply_light_theme(*qApp);
        {
            SettingsDialog dialog(AppConfig{});
            QCOMPARE(dialog.size().width(), 820);
            QVERIFY(dialog.size().height() >= 620);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // A page gets its real layout only when it is shown, so the filter page is opened and
            // awaited before any position is read.
            dialog.findChild<QTabWidget*>()->setCurrentIndex(1);
            QTableWidget* table = dialog.rules();
            QTRY_VERIFY(table->isVisible());
            QCOMPARE(table->rowCount(), default_rules().size());
            // The viewport is the area of the cells, without headers or scroll bars. Cell widgets
            // and item rectangles use its coordinates, so a rectangle inside it is entirely
            // visible without scrolling.
            const QRect inside = table->viewport()->rect();
            for (int row = 0; row < table->rowCount(); ++row) {
                const QWidget* severity = table->cellWidget(row, 0);
                QVERIFY2(inside.contains(severity->geometry()), qPrintable(QString::number(row)));
                // Lying inside the table is not enough: a box squeezed into a low row would pass
                // that check but have its text cut.
                QVERIFY(severity->height() >= severity->sizeHint().height());
                QVERIFY(inside.contains(table->visualItemRect(table->item(row, 1))));
            }
        }
        qApp->setStyleSheet(sheet);
        qApp->setPalette(palette);
    }

    void the_rules_table_reads_back()
    {
        AppConfig cfg;
        // Clears the default rules so that the table starts empty.
        cfg.rules = {};
        SettingsDialog dialog(cfg);
        QCOMPARE(dialog.rules()->rowCount(), 0);
        QVERIFY(dialog._read_rules().isEmpty());

        set_rules(dialog, {"AVISO:  porta  ", "INFO:   ", "FALHA:x"});
        dialog.rules()->setCurrentCell(0, 1);
        button(dialog, QStringLiteral("Adicionar regra"))->click();  // appended, not at the current row
        QCOMPARE(dialog.rules()->rowCount(), 4);
        QCOMPARE(dialog.rules()->item(3, 1)->text(), QString());
        // Reading trims the patterns and skips rows whose pattern is blank. Of the four rows, the
        // one with blanks only and the one just added fall away, leaving "porta" and "x".
        QVERIFY(dialog._read_rules() == (QList<SeverityRule>{{"AVISO", "porta"}, {"FALHA", "x"}}));
        QCOMPARE(dialog.rules()->rowCount(), 4);  // skipped rows stay on screen

        // Removes the current cell, so that the button has no row to act on and must leave the
        // table alone.
        dialog.rules()->setCurrentCell(-1, -1);
        button(dialog, QStringLiteral("Remover selecionada"))->click();
        QCOMPARE(dialog.rules()->rowCount(), 4);
        dialog.rules()->setCurrentCell(0, 1);
        button(dialog, QStringLiteral("Remover selecionada"))->click();
        QVERIFY(dialog._read_rules() == (QList<SeverityRule>{{"FALHA", "x"}}));
    }

    void building_the_parser_reports_the_first_problem_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("estop_on");
        QTest::addColumn<QString>("estop_off");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<QString>("ts");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("error");  // the message, or its fixed beginning ending in ": "

        const QString bad = QStringLiteral("(");
        const QStringList bad_rules{"AVISO:(", "FALHA:["};
        // The checks run in the order code page, emergency patterns, line, ignored lines,
        // timestamp, code and rules. This row spoils all of them, and later ones spoil a field
        // along with those checked after it, so the message shows which check came first.
        QTest::newRow("code page first") << "cp999" << bad << bad << bad << bad << bad << bad << bad_rules
                                         << "Codificação desconhecida: 'cp999'";
        QTest::newRow("empty code page") << "   " << "" << "" << "" << "" << "" << "" << QStringList{}
                                         << "Codificação desconhecida: ''";
        QTest::newRow("e-stop on, before the parser") << " cp850 " << bad << "" << bad << bad << bad << bad << bad_rules
                                                      << "Regex da emergência inválida: ";
        QTest::newRow("e-stop off") << "cp850" << "x" << bad << bad << "" << "" << "" << QStringList{}
                                    << "Regex da emergência inválida: ";
        QTest::newRow("line pattern") << "cp850" << "" << "" << bad << bad << bad << bad << bad_rules
                                      << "Regex inválida (linha completa): ";
        QTest::newRow("ignore pattern") << "cp850" << "" << "" << "" << bad << bad << bad << bad_rules
                                        << "Regex inválida (linhas ignoradas): ";
        QTest::newRow("timestamp pattern") << "cp850" << "" << "" << "" << "" << bad << bad << bad_rules
                                           << "Regex inválida (data/hora): ";
        QTest::newRow("code pattern") << "cp850" << "" << "" << "" << "" << "" << bad << bad_rules
                                      << "Regex inválida (código): ";
        QTest::newRow("rules from the top") << "cp850" << "" << "" << "" << "" << "" << "" << bad_rules
                                            << "Regex inválida (regra AVISO): ";
        // The code page is trimmed and accepted under another spelling, and emergency fields
        // holding only blanks count as not set.
        QTest::newRow("alias, blank e-stop fields") << " UTF-8 " << "  " << "\t" << "" << "" << "" << "" << QStringList{} << "";
        // Blanks are a valid expression and are passed on as typed, so none of these patterns is
        // reported.
        QTest::newRow("blank patterns compile as typed") << "latin-1" << "" << "" << "  " << " " << " " << " "
                                                         << QStringList{"INFO: "} << "";
    }

    void building_the_parser_reports_the_first_problem()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, estop_on);
        QFETCH(QString, estop_off);
        QFETCH(QString, line);
        QFETCH(QString, ignore);
        QFETCH(QString, ts);
        QFETCH(QString, code);
        QFETCH(QStringList, rules);
        QFETCH(QString, error);
        SettingsDialog dialog(AppConfig{});
        dialog.encoding()->setCurrentText(encoding);
        dialog.estop_on()->setText(estop_on);
        dialog.estop_off()->setText(estop_off);
        dialog.line_regex()->setText(line);
        dialog.ignore_regex()->setText(ignore);
        dialog.ts_regex()->setText(ts);
        dialog.code_regex()->setText(code);
        set_rules(dialog, rules);
        // Stays empty when _build_parser does not throw, which is what rows with an empty expected
        // error compare against.
        QString message;
        try {
            dialog._build_parser();
        } catch (const ValueError& e) {
            message = e.message();
        }
        // An expected text ending in ": " is only the fixed beginning; what follows comes from the
        // regex engine, so the test asks just that something follows. Other texts, the empty one
        // included, must match exactly.
        if (error.endsWith(QStringLiteral(": ")))
            QVERIFY2(message.startsWith(error) && message.size() > error.size(), qPrintable(message));
        else
            QCOMPARE(message, error);
    }

    // ---- classification preview ----------------------------------------------

    void the_preview_classifies_each_line_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<QString>("estop_on");
        QTest::addColumn<QString>("estop_off");
        QTest::addColumn<QStringList>("expected");

        const QString ignore = DEFAULT_IGNORE_REGEX;
        // Builds the expected line for a text in which no time stamp, code or type was found. The
        // caller supplies the quotes, as they depend on the content. Severities fill five
        // characters, hence the blank in "INFO ".
        const auto loose = [](const QString& text, const QString& severity = QStringLiteral("INFO ")) {
            // Passing both values in one arg() call replaces the marks together, so a percent sign
            // inside the text is not taken for another mark.
            return QStringLiteral("[%1] data='' código='' tipo='' texto=%2").arg(severity, text);
        };
        const QString lights = QStringLiteral("  << ACENDE EMERGÊNCIA");
        const QString puts_out = QStringLiteral("  << APAGA EMERGÊNCIA");

        QTest::newRow("empty sample") << "" << ignore << "EMERG" << "RETOMA" << QStringList{"Nenhuma linha para classificar."};
        QTest::newRow("blank lines only") << "  \n\t\n \n" << ignore << "EMERG" << "RETOMA"
                                          << QStringList{"Nenhuma linha para classificar."};
        QTest::newRow("ignored line, trimmed") << "   -- File gerado  " << ignore << "EMERG" << "RETOMA"
                                               << QStringList{"[IGNORADA] -- File gerado"};
        // The run of blanks in "Parada na   célula" is reduced to one in the displayed text, and
        // the accents are left unescaped.
        QTest::newRow("structured line, accents kept")
            << "2024-05-02 14:00:00 12.28965/4 SYS : Parada na   célula" << ignore << "EMERG" << "RETOMA"
            << QStringList{"[INFO ] data='2024-05-02 14:00:00' código='28965/4' tipo='SYS' texto='Parada na célula'"};
        QTest::newRow("fault by its code")
            << "2024-05-02 14:00:00 12.28965/10 SYS : Colisão" << ignore << "" << ""
            << QStringList{"[FALHA] data='2024-05-02 14:00:00' código='28965/10' tipo='SYS' texto='Colisão'"};
        QTest::newRow("loose time stamp and code")
            << "02/05/2024 14:00:01 12345-01 aviso: porta aberta" << ignore << "" << ""
            << QStringList{"[AVISO] data='02/05/2024 14:00:01' código='12345-01' tipo='' texto='aviso: porta aberta'"};
        // Text is put in single quotes, unless it contains a single quote and no double one; then
        // double quotes are used. With both kinds, as in the next row, single quotes stay and the
        // inner ones are escaped, and backslashes are doubled.
        QTest::newRow("single quote: double quotes") << "it's ERR_X" << ignore << "" << ""
                                                     << QStringList{loose("\"it's ERR_X\"", "FALHA")};
        QTest::newRow("both quotes and a backslash") << "say \"it's\" C:\\dir" << ignore << "" << ""
                                                     << QStringList{loose("'say \"it\\'s\" C:\\\\dir'")};
        // The literal is broken after \x01 because a hex escape takes in as many hex digits as
        // follow, and the letter b is one. Characters that cannot be seen are displayed as
        // escapes.
        QTest::newRow("control and format characters") << QString::fromUtf16(u"a\x01" "b\u200b" "c\x7f") << ignore << "" << ""
                                                       << QStringList{loose(R"('a\x01b\u200bc\x7f')")};
        // Lines end not only at line feeds and carriage returns but also at vertical tab, form
        // feed, the separators 0x1c to 0x1e, 0x85, U+2028 and U+2029. The break at the very end
        // adds no line.
        QTest::newRow("every line break")
            << QString::fromUtf16(u"l1\nl2\r\nl3\rl4\vl5\fl6\x1cl7\x1dl8\x1el9\x85l10\u2028l11\u2029l12\n") << ignore << "" << ""
            << QStringList{loose("'l1'"), loose("'l2'"), loose("'l3'"), loose("'l4'"), loose("'l5'"), loose("'l6'"),
                           loose("'l7'"), loose("'l8'"), loose("'l9'"), loose("'l10'"), loose("'l11'"), loose("'l12'")};
        // The preview carries a lamp from line to line. "EMERG 1" lights it and "RETOMA 1" puts it
        // out; "RETOMA 2" then finds it dark and gets no mark.
        QTest::newRow("lights, then puts out once") << "EMERG 1\nRETOMA 1\nRETOMA 2" << ignore << "EMERG" << "RETOMA"
                                                    << QStringList{loose("'EMERG 1'") + lights, loose("'RETOMA 1'") + puts_out,
                                                                   loose("'RETOMA 2'")};
        QTest::newRow("off before any lighting") << "RETOMA 1" << ignore << "EMERG" << "RETOMA"
                                                 << QStringList{loose("'RETOMA 1'")};
        // When a line matches both patterns, the lighting one wins.
        QTest::newRow("both patterns on one line") << "EMERG RETOMA" << ignore << "EMERG" << "RETOMA"
                                                   << QStringList{loose("'EMERG RETOMA'") + lights};
        QTest::newRow("lit twice") << "EMERG 1\nEMERG 2" << ignore << "EMERG" << "RETOMA"
                                   << QStringList{loose("'EMERG 1'") + lights, loose("'EMERG 2'") + lights};
        // An ignored line is not compared with the emergency patterns. "-- RETOMA" leaves the lamp
        // lit, so "RETOMA 2" is the line that puts it out.
        QTest::newRow("ignored and blank lines keep the lamp")
            << "EMERG 1\n-- RETOMA\n   \nRETOMA 2" << ignore << "EMERG" << "RETOMA"
            << QStringList{loose("'EMERG 1'") + lights, "[IGNORADA] -- RETOMA", loose("'RETOMA 2'") + puts_out};
        // Without a lighting pattern the lamp can never be lit, so the other pattern finds nothing
        // to put out.
        QTest::newRow("blank lighting pattern marks nothing") << "EMERG 1\nRETOMA 1" << ignore << "  " << "RETOMA"
                                                              << QStringList{loose("'EMERG 1'"), loose("'RETOMA 1'")};
        // The ignore pattern sees the line before it is trimmed: "abc  " ends in two blanks and is
        // ignored, while "  abc" is not. Both are displayed trimmed.
        QTest::newRow("ignoring sees trailing blanks") << "abc  \n  abc" << "  $" << "" << ""
                                                       << QStringList{"[IGNORADA] abc", loose("'abc'")};
        // The ignore pattern is tried before blank lines are skipped. One that matches a blank
        // line therefore yields an entry with no text, where such a line would otherwise leave no
        // trace.
        QTest::newRow("an ignored blank line shows empty") << "a\n   \nb" << R"(^\s*$)" << "" << ""
                                                           << QStringList{loose("'a'"), "[IGNORADA] ", loose("'b'")};
        // The no-break space is still there when the ignore pattern is tried, so the first line
        // matches. The second begins with an ordinary blank and does not. In the raw literal the
        // escape is left for the regex engine to read.
        QTest::newRow("no-break space reaches the patterns") << QString::fromUtf16(u"\u00a0-- x\n -- y") << R"(^\u00a0)"
                                                             << "" << "" << QStringList{"[IGNORADA] -- x", loose("'y'")};
    }

    void the_preview_classifies_each_line()
    {
        QFETCH(QString, sample);
        QFETCH(QString, ignore);
        QFETCH(QString, estop_on);
        QFETCH(QString, estop_off);
        QFETCH(QStringList, expected);
        SettingsDialog dialog(AppConfig{});
        dialog.ignore_regex()->setText(ignore);
        dialog.estop_on()->setText(estop_on);
        dialog.estop_off()->setText(estop_off);
        dialog.sample()->setPlainText(sample);
        button(dialog, QStringLiteral("Pré-visualizar classificação"))->click();
        // Comparing line by line catches an entry too many or too few as well as a wrong text.
        QCOMPARE(dialog.preview_out()->toPlainText().split(u'\n'), expected);
    }

    void the_preview_shows_only_a_filter_problem()
    {
        MessageBoxRecorder boxes;
        SettingsDialog dialog(AppConfig{});
        dialog.sample()->setPlainText(QStringLiteral("EMERG 1"));
        set_rules(dialog, {"AVISO:("});
        dialog._preview();
        QVERIFY2(dialog.preview_out()->toPlainText().startsWith(QStringLiteral("Regex inválida (regra AVISO): ")),
                 qPrintable(dialog.preview_out()->toPlainText()));
        // Only the message appears: no line of the sample is classified with a filter that could
        // not be built, and no message box opens.
        QVERIFY(!dialog.preview_out()->toPlainText().contains(u'\n'));
        QVERIFY(boxes.requests().isEmpty());
        QVERIFY(dialog.cfg().rules == AppConfig{}.rules);  // the table's rules reach cfg only when saved
    }

    // ---- general tab and export ----------------------------------------------

    void the_general_tab_shows_the_stored_options()
    {
        AppConfig cfg;
        // 95 is not among the six choices, and the box shows "100%" without adding an entry. The
        // backup period behaves differently: a value of its own gets an entry in the list.
        cfg.ui_scale = 95;
        cfg.raise_window_on_fault = false;
        cfg.update_check = false;
        cfg.always_on_top = true;
        const SettingsDialog dialog(cfg);
        QStringList items;
        for (int i = 0; i < dialog.ui_scale()->count(); ++i)
            items.append(dialog.ui_scale()->itemText(i));
        QCOMPARE(items, (QStringList{"70%", "80%", "90%", "100%", "115%", "130%"}));
        QCOMPARE(dialog.ui_scale()->currentText(), QStringLiteral("100%"));
        QVERIFY(!dialog.raise_window()->isChecked());
        QVERIFY(!dialog.update_check()->isChecked());
        QVERIFY(dialog.on_top()->isChecked());
        QCOMPARE(dialog.history_lines()->text(), QStringLiteral("200 linhas"));
        QCOMPARE(dialog.offline_after()->text(), QStringLiteral("3 ciclos"));
    }

    void export_writes_the_stored_history()
    {
        // The suggested file name contains the current time, so a fixed clock is needed for the
        // comparison with "20240502_1400".
        const FakeClock clock;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Store store(dir.filePath(QStringLiteral("events.db")));
        EventList events;
        // 1499 events here and one of another robot make 1500, enough to show the thousands
        // separator in "1.500".
        for (int i = 0; i < 1499; ++i)
            events.append(stored_event(QStringLiteral("r1"), i));
        store.commit_poll(QStringLiteral("r1"), TailState(), events);
        // Robot "zz" is not in the configuration. Its event must still be counted and exported,
        // under its id because no name is known for it.
        EventList foreign{stored_event(QStringLiteral("zz"), 0)};
        store.commit_poll(QStringLiteral("zz"), TailState(), foreign);

        RobotConfig r1 = robot("Solda 1", "h1");
        r1.id = QStringLiteral("r1");
        MessageBoxRecorder boxes;
        FileDialogRecorder choosers;
        SettingsDialog dialog(config_with({r1}), nullptr, &store);
        QVERIFY(dialog.export_btn()->isEnabled());
        QCOMPARE(dialog.export_btn()->toolTip(), QStringLiteral("Todos os eventos gravados, para abrir no Excel"));
        const QString counted = QStringLiteral("1.500 eventos gravados em ") + data_dir();
        QTRY_COMPARE(dialog.export_info()->text(), counted);

        // Nothing has been queued for the chooser, which then counts as cancelled; the label must
        // keep the plain count.
        dialog.export_btn()->click();  // cancelled: nothing happens
        QCOMPARE(choosers.requests().size(), 1);
        const file_dialog::Request& asked = choosers.requests().first();
        QCOMPARE(asked.kind, file_dialog::Kind::SaveFile);
        QCOMPARE(asked.parent, &dialog);
        QCOMPARE(asked.caption, QStringLiteral("Exportar histórico"));
        QCOMPARE(asked.start, QStringLiteral("c5g_eventos_20240502_1400.csv"));
        QCOMPARE(asked.filter, QStringLiteral("CSV (*.csv)"));
        QCOMPARE(dialog.export_info()->text(), counted);

        dialog.name()->setText(QStringLiteral("Renomeado"));  // not stored: not among the names
        const QString path = dir.filePath(QStringLiteral("saida"));  // no suffix added
        choosers.answer(path);
        dialog._export_csv();
        QVERIFY(boxes.requests().isEmpty());
        QTRY_COMPARE(dialog.export_info()->text(), counted + QStringLiteral("\nExportado: 1.500 eventos → ") + path);
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> records = csv.readAll().split('\n');
        // One header, 1500 events and one empty piece make 1502. Splitting at the line feed leaves
        // the carriage returns on the records, which does not disturb the searches below.
        QCOMPARE(records.size(), 1502);  // header, events, the empty piece after the last CR LF
        // The file begins with the UTF-8 byte order mark. The literal is split after it because
        // the d of "data" is a hex digit and would be read as part of the escape.
        QVERIFY(records.first().startsWith("\xEF\xBB\xBF" "data_hora_log;"));
        const auto rows_with = [&](const QByteArray& field) {
            return int(std::count_if(records.cbegin(), records.cend(), [&](const QByteArray& r) { return r.contains(field); }));
        };
        // The rows carry "Solda 1", the stored name, and not the one typed into the form a moment
        // ago.
        QCOMPARE(rows_with(";Solda 1;"), 1499);
        QCOMPARE(rows_with(";zz;"), 1);
    }

    // The dialog opens without waiting for the count of a long history: the
    // count is made in the background and takes its place when made.
    void the_count_of_stored_events_comes_from_the_background()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Store store(dir.filePath(QStringLiteral("events.db")));
        EventList events{stored_event(QStringLiteral("r1"), 0), stored_event(QStringLiteral("r1"), 1)};
        store.commit_poll(QStringLiteral("r1"), TailState(), events);
        // Must exist before the dialog, so that the counting job is kept waiting and the
        // provisional text can be seen. After the release, the event loop brings the real count.
        HeldPool pool;
        const SettingsDialog dialog(config_with({}), nullptr, &store);
        QCOMPARE(dialog.export_info()->text(), QStringLiteral("calculando… eventos gravados em ") + data_dir());
        pool.release();
        QTRY_COMPARE(dialog.export_info()->text(), QStringLiteral("2 eventos gravados em ") + data_dir());
    }

    void export_to_an_impossible_path_warns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Store store(dir.filePath(QStringLiteral("events.db")));
        MessageBoxRecorder boxes;
        FileDialogRecorder choosers;
        SettingsDialog dialog(config_with({}), nullptr, &store);
        const QString before = QStringLiteral("0 eventos gravados em ") + data_dir();
        QTRY_COMPARE(dialog.export_info()->text(), before);
        // The folders on this path do not exist and the export does not create them, so the file
        // cannot be opened for writing. The label must then keep the count without an export line.
        choosers.answer(dir.filePath(QStringLiteral("falta/pasta/x.csv")));
        dialog._export_csv();
        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests()[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes.requests()[0].title, QStringLiteral("Exportar histórico"));
        QVERIFY2(boxes.requests()[0].text.startsWith(QStringLiteral("Não foi possível gravar o arquivo:\n")),
                 qPrintable(boxes.requests()[0].text));
        QCOMPARE(dialog.export_info()->text(), before);
    }

    void a_store_that_cannot_be_read_still_opens()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("events.db"));
        Store store(path);
        // Closed first, so that the database files can be removed. With a folder put at the same
        // path, later attempts to read the store fail.
        store.close();
        for (const QString& file : QDir(dir.path()).entryList(QDir::Files))
            QVERIFY(QFile::remove(dir.filePath(file)));
        QVERIFY(QDir().mkpath(path));  // a folder where the database was
        MessageBoxRecorder boxes;
        FileDialogRecorder choosers;
        SettingsDialog dialog(config_with({}), nullptr, &store);
        // The count fails in the background, while the dialog is opening. The problem is shown in
        // the label and not in a box, so the other settings can still be reached.
        QTRY_VERIFY2(dialog.export_info()->text().startsWith(QStringLiteral("Não foi possível\n")),
                     qPrintable(dialog.export_info()->text()));
        QVERIFY(boxes.requests().isEmpty());

        choosers.answer(dir.filePath(QStringLiteral("x.csv")));
        dialog._export_csv();  // the read fails: a box, the dialog stays
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(boxes.requests()[0].text.startsWith(QStringLiteral("Não foi possível\n")));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // ---- backup tab ----------------------------------------------------------

    void the_backup_folder_is_chosen_from_the_default()
    {
        AppConfig cfg;
        // Blanks alone count as no folder chosen: the chooser starts from the default, although
        // the field keeps the blanks as they are.
        cfg.backup_dir = QStringLiteral("  ");
        FileDialogRecorder choosers;
        SettingsDialog dialog(cfg);
        const QString fallback = backup::default_backup_dir();
        QVERIFY(fallback.startsWith(home_.path()));
        QCOMPARE(dialog.backup_dir()->placeholderText(), fallback);
        QCOMPARE(dialog.backup_dir()->text(), QStringLiteral("  "));

        button(dialog, QStringLiteral("Escolher…"))->click();  // cancelled
        QCOMPARE(dialog.backup_dir()->text(), QStringLiteral("  "));
        choosers.answer(QStringLiteral("/srv/backups"));
        dialog._choose_backup_dir();
        QCOMPARE(dialog.backup_dir()->text(), QStringLiteral("/srv/backups"));
        dialog.backup_dir()->setText(QStringLiteral(" /dados/robos "));
        // No answer is queued for this third chooser, so the field keeps its text. The start
        // folder is the typed path without its outer blanks.
        dialog._choose_backup_dir();

        QCOMPARE(choosers.requests().size(), 3);
        QCOMPARE(choosers.requests()[0].kind, file_dialog::Kind::ExistingDirectory);
        QCOMPARE(choosers.requests()[0].caption, QStringLiteral("Pasta dos backups"));
        QCOMPARE(choosers.requests()[0].parent, &dialog);
        QCOMPARE(choosers.requests()[0].start, fallback);
        QCOMPARE(choosers.requests()[1].start, fallback);
        QCOMPARE(choosers.requests()[2].start, QStringLiteral("/dados/robos"));
        QCOMPARE(dialog.backup_dir()->text(), QStringLiteral(" /dados/robos "));
    }

    void the_backup_settings_show_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("keep");
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("kept");
        QTest::newRow("off, keep all") << 0 << 0 << "Desligado" << 6 << "Todos";
        QTest::newRow("daily") << 24 << 1 << "Diário" << 6 << "1 por robô";
        QTest::newRow("weekly") << 168 << 10 << "Semanal" << 6 << "10 por robô";
        // Six hours is not one of the usual periods, so the list gets a seventh entry for it and
        // the value is not lost on saving. The number of backups kept is limited: 1000 becomes
        // 999.
        QTest::newRow("a period of its own") << 6 << 1000 << "A cada 6 horas" << 7 << "999 por robô";
    }

    void the_backup_settings_show()
    {
        QFETCH(int, hours);
        QFETCH(int, keep);
        QFETCH(QString, period);
        QFETCH(int, items);
        QFETCH(QString, kept);
        AppConfig cfg;
        cfg.backup_every_hours = hours;
        cfg.backup_keep = keep;
        SettingsDialog dialog(cfg);
        QCOMPARE(dialog.backup_every()->currentText(), period);
        QCOMPARE(dialog.backup_every()->count(), items);
        QCOMPARE(dialog.backup_keep()->text(), kept);
        dialog._save();
        QCOMPARE(dialog.cfg().backup_every_hours, hours);
    }

    // ---- saving --------------------------------------------------------------

    void saving_validates_data()
    {
        QTest::addColumn<QStringList>("robots");  // "name|host|port"
        QTest::addColumn<QString>("form_host");   // typed into the first robot's form; null for none
        QTest::addColumn<bool>("bad_filter");
        QTest::addColumn<QString>("title");       // of the box; empty when the save is accepted
        QTest::addColumn<QString>("text");        // the box's text, or its beginning for a filter problem
        QTest::addColumn<int>("row");             // the robot in the form afterwards

        // A configuration without robots can be saved, and no robot is selected afterwards.
        QTest::newRow("no robots") << QStringList{} << QString() << false << "" << "" << -1;
        QTest::newRow("no host, not monitored either") << QStringList{"R1|10.0.0.1|21", "R2||21"} << QString() << false
                                                       << "Configurações" << "R2: Informe o IP do controlador." << 1;
        QTest::newRow("host of blanks typed") << QStringList{"A|10.0.0.1|21"} << "   " << false << "Configurações"
                                              << "A: Informe o IP do controlador." << 0;
        // An address is host and port together, so one host with two ports is accepted.
        QTest::newRow("same host, other port") << QStringList{"A|10.0.0.1|21", "B|10.0.0.1|2121"} << QString() << false
                                               << "" << "" << 0;
        // The second robot on an address is the one reported, with the first named as its partner,
        // and the third is not mentioned. The dialog then brings the reported robot into the form.
        QTest::newRow("three on one address: the second, naming the first")
            << QStringList{"A|h|21", "B|h|21", "C|h|21"} << QString() << false << "Configurações" << "B: Mesmo IP de A." << 1;
        // The edit was made in A, yet B is reported, because the robots are checked in list order
        // and B is the one that meets an address already taken.
        QTest::newRow("a duplicate made in the form") << QStringList{"A|10.0.0.1|21", "B|10.0.0.2|21"} << "10.0.0.2" << false
                                                      << "Configurações" << "B: Mesmo IP de A." << 1;
        QTest::newRow("case and leading zeros differ")
            << QStringList{"A|Robo-1|21", "B|robo-1|21", "C|10.0.0.1|21", "D|10.0.0.01|21"} << QString() << false << ""
            << "" << 0;
        QTest::newRow("a missing host before duplicates") << QStringList{"A||21", "B|h|21", "C|h|21"} << QString() << false
                                                          << "Configurações" << "A: Informe o IP do controlador." << 0;
        QTest::newRow("the filter before the robots") << QStringList{"A||21"} << "10.0.0.9" << true << "Filtro inválido"
                                                      << "Regex inválida (data/hora): " << 0;
    }

    void saving_validates()
    {
        QFETCH(QStringList, robots);
        QFETCH(QString, form_host);
        QFETCH(bool, bad_filter);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, row);
        MessageBoxRecorder boxes;
        const AppConfig cfg = config_with(robots_from(robots));
        SettingsDialog dialog(cfg);
        // A null string means the form is left alone. Blanks are not null, so the row that types "
        // " does reach the field.
        if (!form_host.isNull())
            dialog.host()->setText(form_host);
        if (bad_filter)
            dialog.ts_regex()->setText(QStringLiteral("("));
        button(dialog, QStringLiteral("Salvar"))->click();

        QCOMPARE(dialog.result() == QDialog::Accepted, title.isEmpty());
        QCOMPARE(boxes.requests().size(), title.isEmpty() ? 0 : 1);
        QCOMPARE(dialog.current(), row);
        if (title.isEmpty())
            return;
        const message_box::Request& shown = boxes.requests().first();
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QCOMPARE(shown.parent, &dialog);
        QCOMPARE(shown.title, title);
        if (bad_filter) {
            QVERIFY2(shown.text.startsWith(text), qPrintable(shown.text));
            QVERIFY(dialog.cfg() == cfg);  // not even the form was stored
        } else {
            QCOMPARE(shown.text, text);
            // Besides the selected row, the form itself must show the robot at fault, so that the
            // user can correct it at once.
            QCOMPARE(dialog.name()->text(), dialog.cfg().robots.at(row).name);
        }
    }

    void saving_writes_every_option()
    {
        AppConfig cfg = config_with({robot("A", "10.0.0.1")});
        // These values lie outside the ranges of their fields, to show that saving writes the
        // corrected ones: 1 becomes 2, 0 becomes 1, 9999 becomes 5000, 2000 becomes 1440, -4
        // becomes 0 and 25 becomes 10.
        cfg.robots[0].poll_seconds = 1;
        cfg.offline_after_failures = 0;
        cfg.initial_history_lines = 9999;
        cfg.estop_auto_off_minutes = 2000;
        cfg.ui_scale = 95;
        cfg.backup_keep = -4;
        cfg.backup_parallel = 25;
        cfg.backup_every_hours = 6;
        // From here to config_version come values the test does not edit in the dialog. Saving
        // must carry them through unchanged, or a visit to the settings would lose the window
        // position or the last scan range.
        cfg.window_pos = std::array<int, 2>{10, 20};
        cfg.ui_mode = QStringLiteral("window");
        cfg.window_geometry = std::array<int, 4>{1, 2, 3, 4};
        cfg.window_maximized = true;
        cfg.shown_robot = cfg.robots[0].id;
        cfg.scan_range = std::array<QString, 2>{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.5")};
        cfg.update_checked = QStringLiteral("2024-05-01");
        cfg.config_version = 3;
        SettingsDialog dialog(cfg);

        // The regular expressions are saved with their blanks, which can be part of a pattern. The
        // code page, the rule patterns and the backup folder are trimmed instead, and a rule left
        // blank is dropped.
        dialog.ts_regex()->setText(QStringLiteral(" \\d+ "));
        dialog.code_regex()->setText(QStringLiteral("C\\d+"));
        dialog.line_regex()->setText(QString());
        dialog.encoding()->setCurrentText(QStringLiteral("  cp437 "));
        dialog.ignore_regex()->setText(QStringLiteral("^#"));
        set_rules(dialog, {"AVISO: porta ", "FALHA:   "});
        dialog.default_sev()->setCurrentText(QStringLiteral("AVISO"));
        dialog.raise_window()->setChecked(false);
        dialog.estop_on()->setText(QStringLiteral(" EMERG"));
        dialog.estop_off()->setText(QStringLiteral("RETOMA "));
        dialog.ui_scale()->setCurrentIndex(0);
        dialog.on_top()->setChecked(true);
        dialog.update_check()->setChecked(false);
        dialog.backup_dir()->setText(QStringLiteral("   "));
        dialog._save();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // Beginning with the original and changing only what the save should change makes the
        // final comparison cover the untouched fields as well.
        AppConfig expected = cfg;
        expected.robots[0].poll_seconds = 2;
        expected.timestamp_regex = QStringLiteral(" \\d+ ");
        expected.code_regex = QStringLiteral("C\\d+");
        expected.line_regex = QString();
        expected.log_encoding = QStringLiteral("cp437");
        expected.ignore_regex = QStringLiteral("^#");
        expected.rules = {{QStringLiteral("AVISO"), QStringLiteral("porta")}};
        expected.default_severity = QStringLiteral("AVISO");
        expected.offline_after_failures = 1;
        expected.initial_history_lines = 5000;
        expected.raise_window_on_fault = false;
        expected.estop_on_regex = QStringLiteral(" EMERG");
        expected.estop_off_regex = QStringLiteral("RETOMA ");
        expected.estop_auto_off_minutes = 1440;
        expected.ui_scale = 70;
        expected.always_on_top = true;
        expected.update_check = false;
        expected.backup_dir = QString();
        expected.backup_keep = 0;
        expected.backup_parallel = 10;
        expected.backup_every_hours = 6;
        QVERIFY(dialog.cfg() == expected);
    }

    void saving_protects_only_the_typed_passwords()
    {
        RobotConfig a = robot("A", "h1");
        RobotConfig b = robot("B", "h2");
        b.password_enc = B64_SENHA;
        RobotConfig c = robot("C", "h3");
        c.password_enc = QStringLiteral("keyring:vyr/c");
        RobotConfig d = robot("D", "h4");
        d.user.clear();
        MessageBoxRecorder boxes;
        SettingsDialog dialog(config_with({a, b, c, d}));
        dialog.password()->setText(QStringLiteral(" nova "));
        // Leaving A for D is what stores " nova " under A's id; D then gets a typed password of
        // its own and is removed before the save.
        select(dialog, 3);
        dialog.password()->setText(QStringLiteral("de D"));
        boxes.answer(QMessageBox::Yes);
        dialog._remove_robot();
        dialog._save();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const QList<RobotConfig>& saved = dialog.cfg().robots;
        QCOMPARE(names(saved), (QStringList{"A", "B", "C"}));
        // The typed password is written in its protected form and reads back with its blanks. B
        // and C, for which nothing was typed, keep their stored values to the letter, the
        // unreadable one of C included.
        QVERIFY(saved[0].password_enc.startsWith(QStringLiteral("dpapi:")));
        QCOMPARE(unprotect(saved[0].password_enc), QStringLiteral(" nova "));
        QCOMPARE(saved[1].password_enc, B64_SENHA);
        QCOMPARE(saved[2].password_enc, QStringLiteral("keyring:vyr/c"));
    }

    void a_refused_protection_keeps_the_dialog_open()
    {
        // An ordinary file takes the place of the configuration folder, so nothing can be created
        // below it.
        const QString blocker = home_.filePath(QStringLiteral("not-a-folder"));
        write_file(blocker, "x");
        RobotConfig a = robot("A", "h1");
        a.password_enc = B64_SENHA;
        MessageBoxRecorder boxes;
        SettingsDialog dialog(config_with({a, robot("B", "h2")}));
        dialog.password()->setText(QStringLiteral("nova"));
        select(dialog, 1);
        dialog.password()->setText(QStringLiteral("outra"));
        {
            // Lies over the class's override until the block ends. The second save then finds the
            // usual folder again and can create the key.
            const ScopedEnv no_key("XDG_CONFIG_HOME", QFile::encodeName(blocker));  // the key file cannot be made
            dialog._save();
        }
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests()[0].title, QStringLiteral("Configurações"));
        QVERIFY2(boxes.requests()[0].text.startsWith(QStringLiteral("Não foi possível\n")), qPrintable(boxes.requests()[0].text));
        // Neither robot is changed and both typed passwords are still held. Saving again therefore
        // needs no retyping, which the second call shows by succeeding with the same two texts.
        QCOMPARE(dialog.cfg().robots[0].password_enc, B64_SENHA);
        QCOMPARE(dialog.cfg().robots[1].password_enc, QString());
        QCOMPARE(dialog.passwords().size(), 2);

        dialog._save();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(unprotect(dialog.cfg().robots[0].password_enc), QStringLiteral("nova"));
        QCOMPARE(unprotect(dialog.cfg().robots[1].password_enc), QStringLiteral("outra"));
    }
};

// Provides main() with an application object and runs the slots of the class. The include after it
// is needed because the class is declared with Q_OBJECT in a source file, so its generated code
// has to be compiled here.
QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
