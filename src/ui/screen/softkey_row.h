#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class QHBoxLayout;
class QPushButton;

namespace tp {

// One softkey: its label (may be empty) and what a click does; a key without
// an action is disabled, blank when its label is empty too.
struct Softkey {
    QString label;
    std::function<void()> action;
};

// The row of seven softkeys at the bottom of the pendant screen, key 0 at the
// left. The keys are made once and only relabelled and re-bound; they never
// take the keyboard focus, so a click leaves it where it was. The row's
// margins and spacing belong to whoever scales it.
class SoftkeyRow : public QFrame {
    Q_OBJECT

public:
    static constexpr int COUNT = 7;

    explicit SoftkeyRow(QWidget* parent = nullptr);

    // Pairs key i with entry i up to the shorter of the two lists: keys
    // beyond the last entry keep what they had, entries beyond the seventh
    // are ignored. A key is enabled, with the pointing-hand cursor, exactly
    // when its entry has an action.
    void set_keys(const QList<Softkey>& keys);

    const QList<QPushButton*>& keys() const { return keys_; }
    QHBoxLayout* row() const { return row_; }

private:
    void run(int index);

    QHBoxLayout* row_ = nullptr;
    QList<QPushButton*> keys_;
    std::array<std::function<void()>, COUNT> actions_;
};

}  // namespace tp
