/*
 * Tests the scan dialog: how it fills its fields from the configuration, lists what a scan finds,
 * and turns checked rows into new robots. Many tests skip the network and feed rows in through
 * _show_found(); others press the buttons with a probe that answers from a table, waits at a gate
 * or talks to fake controllers. The dialog works on the caller's AppConfig and writes only the
 * scanned range back to it in these tests; new robots are handed over through added(). Message
 * boxes are recorded instead of shown, so their icon, title and text can be compared.
 */
#include "app/core/build_settings.h"
#include "app/core/config.h"
#include "app/core/crypto.h"
#include "app/scan/scan.h"
#include "support/fake_controllers.h"
#include "support/message_box_recorder.h"
#include "support/probe_gate.h"
#include "support/scoped_env.h"
#include "ui/dialogs/scan_dialog.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <mutex>

using scan::FtpState;
using scan::Found;

// Needed for the table columns of this type in each_row_shows_its_state_data().
Q_DECLARE_METATYPE(scan::FtpState)

namespace {

// Expected both as the dialog's window title and as the title of its message boxes.
const QString TITLE = QStringLiteral("Buscar robôs na rede");

// The arguments stand in the order the tests vary them, with the state second; Found itself takes
// name and sys_id before it.
Found found(const QString& ip, FtpState ftp = FtpState::LoggedIn, const QString& name = {}, const QString& sys_id = {})
{
    return Found{ip, name, sys_id, ftp};
}

// A robot with its own host and user, so the dialog counts it as configured; a default RobotConfig
// is only a placeholder. The first configured robot also serves as the dialog's template.
RobotConfig configured_robot(const QString& host, int port = 21)
{
    RobotConfig robot;
    robot.name = QStringLiteral("Solda 1");
    robot.host = host;
    robot.port = port;
    robot.user = QStringLiteral("operador");
    return robot;
}

AppConfig config_with(const QList<RobotConfig>& robots)
{
    AppConfig cfg;
    cfg.robots = robots;
    return cfg;
}

// Finds a button by its exact visible text, so a changed label in the dialog has to be changed in
// the tests too. The result is null when no button has that text.
QPushButton* button(const QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Reads the rows in the order _items() gives them, which follows the tree's current sorting; the
// sorting tests depend on that.
QStringList column(const ScanDialog& dialog, int col)
{
    QStringList texts;
    for (const QTreeWidgetItem* item : dialog._items())
        texts.append(item->text(col));
    return texts;
}

// Rows are looked up by address because sorting and new rows move them about. Null when the
// address is not listed.
QTreeWidgetItem* row_of(const ScanDialog& dialog, const QString& ip)
{
    for (QTreeWidgetItem* item : dialog._items())
        if (item->text(ScanDialog::COL_IP) == ip)
            return item;
    return nullptr;
}

QStringList hosts(const QList<RobotConfig>& robots)
{
    QStringList list;
    for (const RobotConfig& robot : robots)
        list.append(robot.host);
    return list;
}

// The fields a new robot takes from the template robot.
QStringList copied_fields(const RobotConfig& robot)
{
    // Joined into one list of texts, so a single QCOMPARE covers all six fields and names the one
    // that differs. The enabled flag and the arm are left out because they are not taken over.
    return {robot.remote_dir, robot.file_pattern, QString::number(robot.poll_seconds),
            QString::number(robot.timeout_seconds), QString::number(robot.program_seconds),
            robot.show_tab ? QStringLiteral("tab") : QStringLiteral("no tab")};
}

// A probe that answers from a table and notes the settings it was given.
struct TableProbe {
    // Filled before the scan starts; the workers only read it.
    QMap<QString, Found> answers;
    // Several workers may call the probe at once, and each call appends to the list of settings.
    std::mutex mutex;
    QList<scan::ProbeSettings> seen;

    // The returned function shares ownership of the table, so the table lasts as long as any copy
    // of the probe, even one that outlives the test's own pointer.
    static scan::Probe of(const std::shared_ptr<TableProbe>& table)
    {
        return [table](const QString& ip, const scan::ProbeSettings& settings) -> std::optional<Found> {
            const std::lock_guard lock(table->mutex);
            table->seen.append(settings);
            // An address without an entry stands for one where no controller was found; its
            // settings have been noted by then, so the list counts each probe.
            if (!table->answers.contains(ip))
                return std::nullopt;
            return table->answers.value(ip);
        };
    }
};

}  // namespace

class TestScanDialog : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Members are initialised in order of declaration, so home_ must stand above this one, which
    // takes its path. Being a member, it is set before the first test protects a password.
    const ScopedEnv config_home_{"XDG_CONFIG_HOME", QFile::encodeName(home_.path())};  // a key of the test's own

private Q_SLOTS:
    void the_ip_column_sorts_by_value_data()
    {
        QTest::addColumn<int>("sort_column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("IP ascending") << int(ScanDialog::COL_IP) << Qt::AscendingOrder
                                      << QStringList{"10.0.0.1", "10.0.0.9", "10.0.0.10", "10.0.0.100"};
        QTest::newRow("IP descending") << int(ScanDialog::COL_IP) << Qt::DescendingOrder
                                       << QStringList{"10.0.0.100", "10.0.0.10", "10.0.0.9", "10.0.0.1"};
        // Text order of the names is A2, B10, B2, C1, which puts the addresses in the order .9,
        // .100, .1, .10. Read as numbers, B2 would come before B10.
        QTest::newRow("name as text") << int(ScanDialog::COL_NAME) << Qt::AscendingOrder
                                      << QStringList{"10.0.0.9", "10.0.0.100", "10.0.0.1", "10.0.0.10"};
    }

    void the_ip_column_sorts_by_value()
    {
        QFETCH(int, sort_column);
        QFETCH(Qt::SortOrder, order);
        QFETCH(QStringList, expected);
        // The dialog keeps working on this object and does not copy it, so the configuration has
        // to be declared first and outlive the dialog, here and in the tests below.
        AppConfig cfg;
        ScanDialog dialog(cfg);
        dialog._show_found(found("10.0.0.100", FtpState::LoggedIn, "B10"));
        dialog._show_found(found("10.0.0.9", FtpState::LoggedIn, "A2"));
        dialog._show_found(found("10.0.0.10", FtpState::LoggedIn, "C1"));
        dialog._show_found(found("10.0.0.1", FtpState::LoggedIn, "B2"));
        // Sorting by address is the state a new dialog starts in, before a user touches the
        // header.
        QCOMPARE(dialog.tree()->sortColumn(), int(ScanDialog::COL_IP));
        dialog.tree()->sortItems(sort_column, order);
        QCOMPARE(column(dialog, ScanDialog::COL_IP), expected);
    }

    void an_item_outside_a_tree_compares_by_ip()
    {
        // Without a tree there is no sort column to ask for, so the comparison must fall back to
        // the address. The second texts, Z and A, are chosen to give the opposite order if they
        // were compared instead.
        const IpItem nine(QStringList{"192.168.1.9", "Z"});
        const IpItem ten(QStringList{"192.168.1.10", "A"});
        const IpItem other_nine(QStringList{"192.168.1.9", "A"});
        QVERIFY(nine < ten);
        QVERIFY(!(ten < nine));
        // Equal addresses are less in neither direction, as a sort needs; the other column does
        // not break the tie.
        QVERIFY(!(nine < other_nine));
        QVERIFY(!(other_nine < nine));
    }

    void each_row_shows_its_state_data()
    {
        QTest::addColumn<FtpState>("ftp");
        QTest::addColumn<QList<RobotConfig>>("robots");
        QTest::addColumn<QString>("ftp_text");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("offered");

        const QString ip = QStringLiteral("10.0.0.5");
        // It has the same address as the row but nothing else set, and such an entry must not
        // block the address.
        RobotConfig placeholder;
        placeholder.host = ip;
        QTest::newRow("new controller") << FtpState::LoggedIn << QList<RobotConfig>{} << "OK" << "Pode adicionar" << true;
        QTest::newRow("configured at this address and port")
            << FtpState::LoggedIn << QList<RobotConfig>{configured_robot(ip)} << "OK" << "Já está na tela" << false;
        // Address and port together identify a robot, so the same address on port 2121 leaves port
        // 21 free to add.
        QTest::newRow("configured here on another port")
            << FtpState::LoggedIn << QList<RobotConfig>{configured_robot(ip, 2121)} << "OK" << "Pode adicionar" << true;
        QTest::newRow("a placeholder here counts as nothing")
            << FtpState::LoggedIn << QList<RobotConfig>{placeholder} << "OK" << "Pode adicionar" << true;
        QTest::newRow("login refused") << FtpState::LoginRefused << QList<RobotConfig>{} << "Recusado"
                                       << "Login recusado" << false;
        // When both apply, being configured already is the note shown, ahead of the refused login.
        QTest::newRow("configured, login refused")
            << FtpState::LoginRefused << QList<RobotConfig>{configured_robot(ip)} << "Recusado" << "Já está na tela"
            << false;
        QTest::newRow("FTP silent") << FtpState::NoAnswer << QList<RobotConfig>{} << "Sem resposta"
                                    << "FTP não respondeu" << false;
    }

    void each_row_shows_its_state()
    {
        QFETCH(FtpState, ftp);
        QFETCH(QList<RobotConfig>, robots);
        QFETCH(QString, ftp_text);
        QFETCH(QString, note);
        QFETCH(bool, offered);
        AppConfig cfg = config_with(robots);
        ScanDialog dialog(cfg);
        // The dialog takes its port from the first configured robot, which in one row is 2121. Set
        // back to 21, the port differs from that robot's, as the row intends; otherwise the robot
        // would count as already on the screen.
        dialog.port()->setValue(21);
        dialog._show_found(found("10.0.0.5", ftp, {}, "C5G-7"));
        QTreeWidgetItem* row = dialog._items().value(0);
        QVERIFY(row);
        QCOMPARE(row->text(ScanDialog::COL_SYS), QString("C5G-7"));
        QCOMPARE(row->text(ScanDialog::COL_FTP), ftp_text);
        QCOMPARE(row->text(ScanDialog::COL_NOTE), note);
        QCOMPARE(row->flags().testFlag(Qt::ItemIsUserCheckable), offered);
        QCOMPARE(row->flags().testFlag(Qt::ItemIsEnabled), offered);
        // A row not offered has no check state at all, which is different from being unchecked:
        // the view draws no box for it.
        QCOMPARE(row->data(ScanDialog::COL_IP, Qt::CheckStateRole).isValid(), offered);
        if (offered)
            QCOMPARE(row->checkState(ScanDialog::COL_IP), Qt::Checked);
        // The whole result travels with the row in the user role of the address column.
        QCOMPARE(row->data(ScanDialog::COL_IP, Qt::UserRole).value<Found>().ftp, ftp);
    }

    void the_login_comes_from_the_template_robot_data()
    {
        QTest::addColumn<QList<RobotConfig>>("robots");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");

        RobotConfig stored = configured_robot("10.0.0.7", 2121);
        stored.password_enc = protect(QStringLiteral("s3nha"));
        RobotConfig second = configured_robot("10.0.0.8", 2222);
        second.user = QStringLiteral("outro");
        // Host and user are left at their defaults, yet the dialog takes port 2323 from this
        // robot, so its other values are enough to tell it from a placeholder.
        RobotConfig unreadable;
        unreadable.port = 2323;
        unreadable.password_enc = QStringLiteral("keyring:antigo");

        QTest::newRow("no robot") << QList<RobotConfig>{} << 21 << DEFAULT_USER << DEFAULT_PASSWORD;
        QTest::newRow("only the placeholder") << QList<RobotConfig>{RobotConfig{}} << 21 << DEFAULT_USER
                                              << DEFAULT_PASSWORD;
        // The placeholder in front is skipped and the first configured robot wins: port 2121 is
        // used, not the 2222 of the second.
        QTest::newRow("the first configured robot") << QList<RobotConfig>{RobotConfig{}, stored, second} << 2121
                                                    << "operador" << "s3nha";
        // Nothing stored means the default password is offered. In the next row something is
        // stored but cannot be read, and then the field stays empty instead of showing a default
        // that is not that robot's.
        QTest::newRow("no stored password") << QList<RobotConfig>{second} << 2222 << "outro" << DEFAULT_PASSWORD;
        QTest::newRow("a stored password that cannot be read") << QList<RobotConfig>{unreadable} << 2323
                                                               << DEFAULT_USER << QString();
    }

    void the_login_comes_from_the_template_robot()
    {
        QFETCH(QList<RobotConfig>, robots);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        AppConfig cfg = config_with(robots);
        const ScanDialog dialog(cfg);
        QCOMPARE(dialog.port()->value(), port);
        QCOMPARE(dialog.user()->text(), user);
        QCOMPARE(dialog.password()->text(), password);
        QCOMPARE(dialog.password()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.windowTitle(), TITLE);
        QVERIFY(dialog.isModal());
    }

    void the_range_comes_from_the_last_scan_or_the_network()
    {
        // With no range saved, the dialog asks scan::default_range(). The inner block ends the
        // first dialog before the saved range is set for the second.
        AppConfig cfg;
        {
            const ScanDialog dialog(cfg);
            const auto range = scan::default_range();
            QCOMPARE(dialog.start_edit()->text(), range[0]);
            QCOMPARE(dialog.end_edit()->text(), range[1]);
        }
        cfg.scan_range = std::array<QString, 2>{"10.1.1.20", "10.1.1.40"};
        const ScanDialog dialog(cfg);
        QCOMPARE(dialog.start_edit()->text(), QString("10.1.1.20"));
        QCOMPARE(dialog.end_edit()->text(), QString("10.1.1.40"));
    }

    void typing_the_start_moves_the_end_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("end_before");
        QTest::addColumn<QString>("end_after");

        QTest::newRow("another network") << "10.0.0.1" << "192.168.1.254" << "10.0.0.254";
        QTest::newRow("unfinished start") << "10.0.0" << "192.168.1.254" << "192.168.1.254";
        QTest::newRow("end not an address") << "10.0.0.7" << "" << "10.0.0.7";
        QTest::newRow("blanks around") << " 10.0.3.5 " << "10.0.0.99" << "10.0.3.99";
    }

    void typing_the_start_moves_the_end()
    {
        QFETCH(QString, typed);
        QFETCH(QString, end_before);
        QFETCH(QString, end_after);
        AppConfig cfg;
        ScanDialog dialog(cfg);
        dialog.start_edit()->clear();
        dialog.end_edit()->setText(end_before);
        // Real key strokes are sent because setText() does not emit textEdited, and so that the
        // field passes through each unfinished text on the way to the full address.
        QTest::keyClicks(dialog.start_edit(), typed);
        QCOMPARE(dialog.end_edit()->text(), end_after);
    }

    void adding_makes_robots_of_the_checked_rows()
    {
        // Each copied field gets a value of its own, so one that was not taken over shows up in
        // the comparison. The disabled state and arm 2 are the opposite case: new robots must come
        // out enabled and with arm 1.
        RobotConfig model = configured_robot("10.0.0.30");
        model.password_enc = protect(QStringLiteral("antiga"));
        model.remote_dir = QStringLiteral("UD:/logs");
        model.file_pattern = QStringLiteral("errors_*.log");
        model.poll_seconds = 7;
        model.timeout_seconds = 4;
        model.program_seconds = 9;
        model.show_tab = false;
        model.enabled = false;
        model.arm = 2;
        AppConfig cfg = config_with({RobotConfig{}, model});
        const AppConfig before = cfg;
        MessageBoxRecorder boxes;
        ScanDialog dialog(cfg);
        dialog.port()->setValue(21);
        dialog._show_found(found("10.0.0.100", FtpState::LoggedIn, "Linha 3", "C5G-100"));
        dialog._show_found(found("10.0.0.9", FtpState::LoggedIn, {}, "C5G-9"));
        dialog._show_found(found("10.0.0.10"));
        dialog._show_found(found("10.0.0.20", FtpState::LoginRefused, {}, "C5G-20"));
        dialog._show_found(found("10.0.0.30"));  // the configured robot
        dialog._show_found(found("10.0.0.40", FtpState::LoggedIn, "Deixado"));
        // Sorted by name so that the rows stand in another order than the result, which must come
        // out by address value whatever the view shows.
        dialog.tree()->sortItems(ScanDialog::COL_NAME, Qt::DescendingOrder);

        // Clearing and setting again leaves each offered row checked; rows that are not offered
        // must not gain a check on the way.
        dialog._check_all(false);
        dialog._check_all(true);
        // The first toggle unchecks an offered row. The second hits a row with a refused login and
        // must change nothing, so neither address appears in the result.
        dialog._toggle_item(row_of(dialog, "10.0.0.40"), ScanDialog::COL_NAME);
        dialog._toggle_item(row_of(dialog, "10.0.0.20"), ScanDialog::COL_NAME);
        // The fields as they stand when the button is pressed count.
        dialog.port()->setValue(2021);
        dialog.user()->setText("  op ftp  ");
        dialog.password()->setText(" s3 nha ");
        button(dialog, "Adicionar selecionados à tela")->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(boxes.requests().isEmpty());
        const QList<RobotConfig>& added = dialog.added();
        QCOMPARE(hosts(added), (QStringList{"10.0.0.9", "10.0.0.10", "10.0.0.100"}));
        // The name is the one found, failing that the system id, failing that the address; the
        // three robots show one case each.
        QCOMPARE(added.at(0).name, QString("C5G-9"));
        QCOMPARE(added.at(1).name, QString("10.0.0.10"));
        QCOMPARE(added.at(2).name, QString("Linha 3"));
        const QRegularExpression id_form(QRegularExpression::anchoredPattern("[0-9a-f]{8}"));
        // Seeded with the template's id, so a total of 4 proves that the three new ids differ from
        // it and from one another.
        QSet<QString> ids{model.id};
        for (const RobotConfig& robot : added) {
            QVERIFY(id_form.match(robot.id).hasMatch());
            ids.insert(robot.id);
            QCOMPARE(robot.port, 2021);
            QCOMPARE(robot.user, QString("op ftp"));
            // One protected text is shared by all the new robots.
            QCOMPARE(robot.password_enc, added.at(0).password_enc);
            QCOMPARE(robot.enabled, true);
            QCOMPARE(robot.arm, 1);
            QCOMPARE(copied_fields(robot), copied_fields(model));
        }
        QCOMPARE(ids.size(), 4);
        // The user name was trimmed, but the password keeps its blanks at both ends and inside,
        // since they may belong to it.
        QCOMPARE(unprotect(added.at(0).password_enc), QString(" s3 nha "));
        QVERIFY(cfg == before);  // the configuration and its template robot are untouched
    }

    void a_default_template_gives_record_defaults()
    {
        // The list holds only a placeholder, so there is no template and the new robot takes the
        // values of a default record.
        AppConfig cfg = config_with({RobotConfig{}});
        ScanDialog dialog(cfg);
        dialog._show_found(found("10.0.0.5"));
        dialog.user()->setText("op");
        dialog.password()->clear();
        dialog._add();
        QCOMPARE(dialog.added().size(), 1);
        const RobotConfig& robot = dialog.added().at(0);
        // An empty password is stored as an empty text and is not run through protect().
        QCOMPARE(robot.password_enc, QString());
        QCOMPARE(copied_fields(robot), copied_fields(RobotConfig{}));
        // The placeholder's id must not be carried over with the other values.
        QVERIFY(robot.id != cfg.robots.at(0).id);
    }

    void adding_nothing_says_so_data()
    {
        QTest::addColumn<QList<Found>>("rows");
        QTest::addColumn<bool>("uncheck");

        // Three ways to end up with nothing checked. The last row asks for all rows to be checked,
        // which has to have no effect on rows that are not offered.
        QTest::newRow("no rows") << QList<Found>{} << false;
        QTest::newRow("offered rows unchecked") << QList<Found>{found("10.0.0.5"), found("10.0.0.6")} << true;
        QTest::newRow("only rows not offered")
            << QList<Found>{found("10.0.0.5", FtpState::LoginRefused), found("10.0.0.6", FtpState::NoAnswer)} << false;
    }

    void adding_nothing_says_so()
    {
        QFETCH(QList<Found>, rows);
        QFETCH(bool, uncheck);
        AppConfig cfg;
        MessageBoxRecorder boxes;
        ScanDialog dialog(cfg);
        // Shown first, because the visibility check at the end only proves that the dialog stayed
        // open if it was open before.
        dialog.show();
        for (const Found& row : rows)
            dialog._show_found(row);
        dialog._check_all(!uncheck);
        dialog._add();

        QCOMPARE(boxes.requests().size(), 1);
        const message_box::Request& box = boxes.requests().at(0);
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.parent, &dialog);
        QCOMPARE(box.title, TITLE);
        QCOMPARE(box.text, QString("Marque pelo menos um robô para adicionar."));
        QVERIFY(dialog.added().isEmpty());
        QVERIFY(dialog.isVisible());
    }

    void a_password_that_cannot_be_protected_adds_nothing()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("arquivo"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The key's folder would have to live under a plain file.
        const ScopedEnv nowhere("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName()));
        AppConfig cfg;
        MessageBoxRecorder boxes;
        ScanDialog dialog(cfg);
        dialog.show();
        dialog._show_found(found("10.0.0.5"));
        // The password must not be empty, since an empty one is stored without any key and the
        // failure would not occur.
        dialog.password()->setText("segredo");
        dialog._add();

        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests().at(0).icon, QMessageBox::Warning);
        QCOMPARE(boxes.requests().at(0).title, TITLE);
        QVERIFY(boxes.requests().at(0).text.startsWith("Não foi possível\n"));
        // The text has to go on after the fixed first line, so the user also gets a reason.
        QVERIFY(boxes.requests().at(0).text.size() > QString("Não foi possível\n").size());
        // No robot is kept without its password, and the dialog stays open so that the entries are
        // not lost.
        QVERIFY(dialog.added().isEmpty());
        QVERIFY(dialog.isVisible());
    }

    void closing_adds_nothing()
    {
        AppConfig cfg;
        ScanDialog dialog(cfg);
        dialog.show();
        // An offered row starts out checked, so there is something the close button could wrongly
        // add.
        dialog._show_found(found("10.0.0.5"));
        button(dialog, "Fechar")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.added().isEmpty());
        QVERIFY(!dialog.isVisible());
    }

    void a_bad_range_starts_nothing_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("warning");

        // The warnings are the messages scan::ip_range() throws, passed on unchanged to the user.
        QTest::newRow("bad address") << "10.0.0.300" << "10.0.0.5" << "IP inválido";
        QTest::newRow("two networks") << "10.0.0.1" << "10.0.1.5"
                                      << "O IP inicial e o final precisam estar na mesma rede (x.y.z.*)";
        QTest::newRow("reversed") << "10.0.0.9" << "10.0.0.5" << "O IP inicial é maior que o final";
    }

    void a_bad_range_starts_nothing()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, warning);
        AppConfig cfg;
        // A valid range from before, to show that a rejected one does not overwrite what is saved.
        cfg.scan_range = std::array<QString, 2>{"127.0.0.1", "127.0.0.2"};
        const auto table = std::make_shared<TableProbe>();
        MessageBoxRecorder boxes;
        ScanDialog dialog(cfg, nullptr, TableProbe::of(table));
        dialog.start_edit()->setText(start);
        dialog.end_edit()->setText(end);
        button(dialog, "Buscar")->click();

        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests().at(0).icon, QMessageBox::Warning);
        QCOMPARE(boxes.requests().at(0).title, TITLE);
        QCOMPARE(boxes.requests().at(0).text, warning);
        QCOMPARE(cfg.scan_range, (std::array<QString, 2>{"127.0.0.1", "127.0.0.2"}));
        // The button must still be usable, since no scan has started whose end would enable it
        // again.
        QVERIFY(!dialog.scanner()->running());
        QVERIFY(dialog.scan_button()->isEnabled());
    }

    void a_scan_fills_the_list()
    {
        AppConfig cfg;
        const auto table = std::make_shared<TableProbe>();
        table->answers.insert("127.0.0.2", found("127.0.0.2", FtpState::LoggedIn, {}, "C5G-2"));
        table->answers.insert("127.0.0.4", found("127.0.0.4", FtpState::LoginRefused));
        ScanDialog dialog(cfg, nullptr, TableProbe::of(table));
        // Starting a scan empties the list, so this address must be missing from the result.
        dialog._show_found(found("10.9.9.9"));  // a row of an earlier scan
        // The blanks around both ends are trimmed before the range is used and saved.
        dialog.start_edit()->setText(" 127.0.0.1 ");
        dialog.end_edit()->setText("127.0.0.5\t");
        dialog.port()->setValue(2121);
        dialog.user()->setText(" op ");
        dialog.password()->setText(" pw ");
        button(dialog, "Buscar")->click();
        // Checked without running the event loop: the button is disabled within the click itself,
        // so a second click cannot start another scan.
        QVERIFY(!dialog.scan_button()->isEnabled());

        QTRY_VERIFY(dialog.status()->text().startsWith("Busca concluída"));
        QCOMPARE(cfg.scan_range, (std::array<QString, 2>{"127.0.0.1", "127.0.0.5"}));
        QCOMPARE(column(dialog, ScanDialog::COL_IP), (QStringList{"127.0.0.2", "127.0.0.4"}));
        QCOMPARE(column(dialog, ScanDialog::COL_NOTE), (QStringList{"Pode adicionar", "Login recusado"}));
        // One entry for each of the five addresses from .1 to .5. Reading the list without its
        // lock is fine here because the status has already reported the end of the scan.
        QCOMPARE(table->seen.size(), 5);
        for (const scan::ProbeSettings& settings : table->seen) {
            QCOMPARE(settings.user, QString("op"));
            // Trimming applies to the user name alone, as it does when robots are added.
            QCOMPARE(settings.password, QString(" pw "));
            QCOMPARE(settings.ftp_port, 2121);
            QCOMPARE(settings.web_port, WEB_PORT);
            QVERIFY(settings.find_name);
        }
        QVERIFY(dialog.scan_button()->isEnabled());
        QVERIFY(!dialog.stop_button()->isEnabled());
        QVERIFY(dialog.status()->text().contains("2 controlador(es)"));
    }

    void stopping_drops_the_probes_not_started()
    {
        AppConfig cfg;
        cfg.scan_range = std::array<QString, 2>{"127.0.0.1", "127.0.0.100"};
        const auto gate = std::make_shared<ProbeGate>();
        ScanDialog dialog(cfg, nullptr, ProbeGate::probe(gate));
        button(dialog, "Buscar")->click();
        QTRY_COMPARE(gate->entered(), scan::WORKERS);
        QVERIFY(dialog.stop_button()->isEnabled());

        dialog.stop_button()->click();
        // Stopping takes effect in two steps. The button goes dead at once, while the status and
        // the scan button wait until the probes still running have ended.
        QVERIFY(!dialog.stop_button()->isEnabled());
        gate->open();
        QTRY_VERIFY(dialog.status()->text().startsWith("Busca interrompida"));
        QCOMPARE(gate->entered(), scan::WORKERS);
        // Probes that had started before the stop still bring in their rows. The status counts
        // them against the full range of 100 addresses, not against those attempted.
        QCOMPARE(dialog.tree()->topLevelItemCount(), scan::WORKERS);
        QVERIFY(dialog.status()->text().contains(QStringLiteral("%1 de 100").arg(scan::WORKERS)));
        QVERIFY(dialog.scan_button()->isEnabled());
    }

    void adding_during_a_scan_takes_the_rows_so_far_and_stops_it()
    {
        AppConfig cfg;
        cfg.scan_range = std::array<QString, 2>{"127.0.0.1", "127.0.0.100"};
        // These three addresses pass the gate without waiting. Their workers move on to further
        // addresses, so 3 + WORKERS probes enter in all and the scan is held with three rows
        // listed.
        const auto gate = std::make_shared<ProbeGate>(QSet<QString>{"127.0.0.1", "127.0.0.2", "127.0.0.3"});
        ScanDialog dialog(cfg, nullptr, ProbeGate::probe(gate));
        button(dialog, "Buscar")->click();
        QTRY_COMPARE(dialog.tree()->topLevelItemCount(), 3);
        QTRY_COMPARE(gate->entered(), 3 + scan::WORKERS);

        // Adding closes the dialog while probes still wait. The result must consist of the rows
        // present now, and no further addresses may be probed.
        button(dialog, "Adicionar selecionados à tela")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(hosts(dialog.added()), (QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
        gate->open();
        QTRY_VERIFY(!dialog.scanner()->running());
        QCOMPARE(gate->entered(), 3 + scan::WORKERS);
        // The probes released by the gate finish after the choice was made and must not add to it.
        QCOMPARE(dialog.added().size(), 3);
    }

    void destroying_the_dialog_mid_scan()
    {
        AppConfig cfg;
        cfg.scan_range = std::array<QString, 2>{"127.0.0.1", "127.0.0.100"};
        const auto gate = std::make_shared<ProbeGate>();
        auto* dialog = new ScanDialog(cfg, nullptr, ProbeGate::probe(gate));
        dialog->_start();
        QTRY_COMPARE(gate->entered(), scan::WORKERS);
        // Taken before the dialog goes, as the scanner can only be reached through it; the
        // QPointer then tells when the scanner itself is gone.
        const QPointer<scan::Scanner> scanner = dialog->scanner();

        delete dialog;
        // The scanner outlives its dialog because its workers still run, and it deletes itself
        // once they are done. Were it destroyed along with the dialog, closing the window would
        // have to wait for them.
        QVERIFY(scanner);
        gate->open();
        QTRY_VERIFY(scanner.isNull());
        QCOMPARE(gate->entered(), scan::WORKERS);
        // No probe was left running behind the deleted scanner.
        QCOMPARE(gate->left(), scan::WORKERS);
    }

    // "Parar" over peers that never answer: "Buscar" comes back long before
    // the probes' own time-outs would have ended them.
    void stopping_ends_probes_waiting_on_silent_peers()
    {
        const FakeControllers peers;
        AppConfig cfg;
        cfg.scan_range = std::array<QString, 2>{FakeControllers::address(4), FakeControllers::address(7)};
        // Copied into the probe by value. The dialog has no field for the web port and passes
        // WEB_PORT, so the probe swaps in the port of the fake controllers and its own long
        // time-outs.
        const int web_port = peers.web_port();
        std::atomic<int> entered{0};
        ScanDialog dialog(cfg, nullptr, [web_port, &entered](const QString& ip, const scan::ProbeSettings& given) {
            ++entered;
            scan::ProbeSettings settings = given;
            settings.web_port = web_port;
            settings.web_timeout = 120;
            settings.ftp_timeout = std::chrono::seconds(120);
            return scan::probe_address(ip, settings);
        });
        dialog.port()->setValue(peers.ftp_port());
        button(dialog, "Buscar")->click();
        // The range from 4 to 7 makes four probes. Those on 5 and 6 come to an end by themselves;
        // those on 4 and 7 meet peers that stay silent, and they are the ones the stop has to end.
        QTRY_COMPARE(entered.load(), 4);
        QVERIFY(!dialog.scan_button()->isEnabled());

        dialog.stop_button()->click();
        // A tenth of the probes' time-out: only the stop can have ended them.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.scan_button()->isEnabled(), 12000);
        QVERIFY(dialog.status()->text().startsWith("Busca interrompida"));
    }

    void a_scan_of_fake_controllers()
    {
        const FakeControllers peers;
        AppConfig cfg;
        cfg.scan_range = std::array<QString, 2>{FakeControllers::FIRST, FakeControllers::LAST};
        const int web_port = peers.web_port();
        // Only the web port and the time-outs are replaced. FTP port, user and password come
        // through the dialog's fields, so the way from the fields to the probe is tested as well.
        ScanDialog dialog(cfg, nullptr, [web_port](const QString& ip, const scan::ProbeSettings& given) {
            scan::ProbeSettings settings = given;
            settings.web_port = web_port;
            settings.web_timeout = 0.5;
            settings.ftp_timeout = std::chrono::milliseconds(1000);
            return scan::probe_address(ip, settings);
        });
        dialog.port()->setValue(peers.ftp_port());
        dialog.user()->setText(FakeControllers::USER);
        dialog.password()->setText(FakeControllers::PASSWORD);
        dialog._start();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.status()->text().startsWith("Busca concluída"), 30000);

        // The list is in address order although the probes may finish in another. The addresses
        // without a controller leave no row.
        QCOMPARE(column(dialog, ScanDialog::COL_IP),
                 (QStringList{FakeControllers::address(2), FakeControllers::address(3), FakeControllers::address(4)}));
        QCOMPARE(column(dialog, ScanDialog::COL_SYS),
                 (QStringList{FakeControllers::SYS_ID, FakeControllers::REFUSED_SYS_ID, QString()}));
        QCOMPARE(column(dialog, ScanDialog::COL_NOTE),
                 (QStringList{"Pode adicionar", "Login recusado", "FTP não respondeu"}));

        // Of the three rows only the one with an accepted login is offered, and it is checked from
        // the start, so it is the one robot added.
        dialog._add();
        QCOMPARE(dialog.added().size(), 1);
        const RobotConfig& robot = dialog.added().at(0);
        // The dialog has no better name for this controller, so the robot is called by its system
        // id.
        QCOMPARE(robot.name, FakeControllers::SYS_ID);
        QCOMPARE(robot.host, FakeControllers::address(2));
        QCOMPARE(robot.port, peers.ftp_port());
        QCOMPARE(robot.user, FakeControllers::USER);
        QCOMPARE(unprotect(robot.password_enc), FakeControllers::PASSWORD);
    }
};

// Widgets need an application object before the first of them is built; the generated main()
// creates it and then runs the tests.
QTEST_MAIN(TestScanDialog)
#include "test_scan_dialog.moc"
