/*
 * Checks the row of seven softkeys: how it is built, how set_keys() gives the keys their labels
 * and actions, and what a click does. Most tests pass actions that write to a log or raise a
 * counter, then click and compare, so a lost action and one that runs twice both show. Two cases
 * need more care: an action that replaces itself while it runs, and the keyboard focus during a
 * click.
 */
#include "ui/screen/softkey_row.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using tp::Softkey;
using tp::SoftkeyRow;

namespace {

// Seven keys "K0".."K6", key i appending i to `log` when its action is set.
QList<Softkey> numbered(int count, QList<int>* log, const QString& prefix = QStringLiteral("K"))
{
    // The actions keep the pointer to the log, so the log has to live as long as the keys can be
    // clicked. A count of 0 gives an empty list.
    QList<Softkey> keys;
    for (int i = 0; i < count; ++i)
        keys.append({prefix + QString::number(i), [log, i] { log->append(i); }});
    return keys;
}

QStringList labels(const SoftkeyRow& row)
{
    QStringList texts;
    for (const QPushButton* key : row.keys())
        texts.append(key->text());
    return texts;
}

// Each copy of the capture knows whether it still exists.
struct LifeMark {
    LifeMark() = default;
    // A copy starts a flag of its own. std::function may copy a lambda on its way into the row,
    // and with a shared flag the end of a temporary copy would mark the stored one as dead.
    // Declaring this constructor also rules out an implicit move, which would leave the source
    // with a null flag for its destructor to write through.
    LifeMark(const LifeMark&) : alive(std::make_shared<bool>(true)) {}
    LifeMark& operator=(const LifeMark&) = delete;
    ~LifeMark() { *alive = false; }
    // Shared, so that someone who holds the flag can still read it after the mark itself is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace

class TestSoftkeyRow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void as_built_the_keys_are_blank_and_inert()
    {
        SoftkeyRow row;
        QCOMPARE(row.objectName(), QStringLiteral("softkeys"));
        QCOMPARE(row.keys().size(), 7);
        QCOMPARE(row.row()->count(), 7);
        for (int i = 0; i < 7; ++i) {
            QPushButton* key = row.keys().at(i);
            QCOMPARE(row.row()->itemAt(i)->widget(), key);
            QCOMPARE(row.row()->stretch(i), 0);
            QCOMPARE(key->objectName(), QStringLiteral("softkey"));
            // Needed for the last test: a key that took the focus would draw it away from the edit
            // field.
            QCOMPARE(key->focusPolicy(), Qt::NoFocus);
            QVERIFY(key->text().isEmpty());
            // Enabled although it has no action; it is an entry without an action, given through
            // set_keys(), that disables a key.
            QVERIFY(key->isEnabled());
            key->click();  // no action yet: nothing happens
        }
    }

    void entries_set_label_action_state_and_cursor_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("with_action");
        QTest::newRow("blank") << QString() << false;
        QTest::newRow("a label without action") << QStringLiteral("Modificar") << false;
        QTest::newRow("a label with an action") << QStringLiteral("Linha") << true;
        QTest::newRow("an action under an empty label") << QString() << true;
    }

    void entries_set_label_action_state_and_cursor()
    {
        QFETCH(QString, label);
        QFETCH(bool, with_action);
        SoftkeyRow row;
        int runs = 0;
        // The other six entries stay blank, so the label and the action must land on the key with
        // the same index.
        QList<Softkey> keys(7);
        keys[3] = {label, with_action ? std::function<void()>([&runs] { ++runs; }) : std::function<void()>()};
        row.set_keys(keys);

        QPushButton* key = row.keys().at(3);
        QCOMPARE(key->text(), label);
        QCOMPARE(key->isEnabled(), with_action);
        QCOMPARE(key->cursor().shape(), with_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QTest::mouseClick(key, Qt::LeftButton);
        QTest::mouseClick(key, Qt::LeftButton);
        // Two clicks, two runs: an action connected twice would give 4. Without an action the key
        // is disabled and swallows the clicks.
        QCOMPARE(runs, with_action ? 2 : 0);
    }

    void a_new_action_applies_from_the_next_click()
    {
        SoftkeyRow row;
        QList<int> first;
        QList<int> second;
        row.set_keys(numbered(7, &first));
        row.keys().at(3)->click();
        row.set_keys(numbered(7, &second, QStringLiteral("N")));
        row.keys().at(3)->click();
        // The first log keeps its single entry; had the old action stayed connected, the second
        // click would have made it {3, 3}.
        QCOMPARE(first, QList<int>{3});
        QCOMPARE(second, QList<int>{3});
        QCOMPARE(row.keys().at(3)->text(), QStringLiteral("N3"));
    }

    void fewer_or_more_entries_than_keys_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("runs");  // the keys whose new action runs
        QTest::newRow("five: keys 5 and 6 keep their own")
            << 5 << QStringList{"N0", "N1", "N2", "N3", "N4", "K5", "K6"} << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("seven") << 7 << QStringList{"N0", "N1", "N2", "N3", "N4", "N5", "N6"}
                               << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("nine: the last two are ignored")
            << 9 << QStringList{"N0", "N1", "N2", "N3", "N4", "N5", "N6"} << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("none: nothing changes") << 0 << QStringList{"K0", "K1", "K2", "K3", "K4", "K5", "K6"}
                                               << QList<int>{};
    }

    void fewer_or_more_entries_than_keys()
    {
        QFETCH(int, count);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, runs);
        SoftkeyRow row;
        QList<int> old_log;
        QList<int> new_log;
        row.set_keys(numbered(7, &old_log));
        row.set_keys(numbered(count, &new_log, QStringLiteral("N")));
        // The fetched variable hides the helper of the same name, hence the leading colons.
        QCOMPARE(::labels(row), labels);
        for (QPushButton* key : row.keys())
            key->click();
        QCOMPARE(new_log, runs);
        // Each of the seven clicks runs exactly one action, old or new: with five entries that is
        // 5 new and 2 old, with none 0 and 7.
        QCOMPARE(old_log.size() + new_log.size(), 7);
    }

    void an_action_that_relabels_its_own_key_runs_to_its_end()
    {
        SoftkeyRow row;
        bool alive_after_relabel = false;
        int later_runs = 0;
        row.set_keys({{QStringLiteral("Trocar"), [&, mark = LifeMark()] {
                           // The flag and the address of the result go onto the stack first.
                           // set_keys() below replaces the action that is running; if the row
                           // destroyed it at once, its captures would be gone, and reading them
                           // afterwards would be invalid.
                           const std::shared_ptr<bool> alive = mark.alive;
                           bool* result = &alive_after_relabel;
                           // If the running lambda is destroyed during this call, its mark sets
                           // the flag to false and the check after the click fails.
                           row.set_keys({{QStringLiteral("Novo"), [&later_runs] { ++later_runs; }}});
                           *result = *alive;
                       }}});
        row.keys().at(0)->click();
        QVERIFY(alive_after_relabel);
        QCOMPARE(row.keys().at(0)->text(), QStringLiteral("Novo"));
        // The second click must reach the new action, which shows that the replacement took effect
        // although it was made from inside the old one.
        row.keys().at(0)->click();
        QCOMPARE(later_runs, 1);
    }

    void a_click_leaves_the_keyboard_focus_where_it_was()
    {
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        // Created without a parent; adding it to the column makes the host its owner.
        auto* edit = new QLineEdit;
        auto* row = new SoftkeyRow;
        column->addWidget(edit);
        column->addWidget(row);
        int runs = 0;
        row->set_keys({{QStringLiteral("A"), [&runs] { ++runs; }}});
        host.show();
        // Keyboard focus belongs to the active window, so the host is activated before the field
        // asks for the focus.
        QApplication::setActiveWindow(&host);
        QVERIFY(QTest::qWaitForWindowActive(&host));
        edit->setFocus();
        // A simulated mouse press goes through Qt's focus handling, which a plain click() would
        // bypass.
        QTest::mouseClick(row->keys().at(0), Qt::LeftButton);
        QCOMPARE(runs, 1);
        QCOMPARE(QApplication::focusWidget(), edit);
    }
};

QTEST_MAIN(TestSoftkeyRow)
#include "test_softkey_row.moc"
