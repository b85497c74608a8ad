/*
 * Builds a fixed row of buttons whose clicks look up the current action by index, so relabelling
 * the row swaps stored actions without touching any signal connection.
 */
#include "ui/screen/softkey_row.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace tp {

SoftkeyRow::SoftkeyRow(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("softkeys"));
    row_ = new QHBoxLayout(this);
    for (int i = 0; i < COUNT; ++i) {
        // Made without a parent: adding it to the layout installed on this frame makes the frame
        // its owner.
        auto* key = new QPushButton;
        key->setObjectName(QStringLiteral("softkey"));
        key->setFocusPolicy(Qt::NoFocus);
        connect(key, &QPushButton::clicked, this, [this, i] { run(i); });
        row_->addWidget(key, 0);
        keys_.append(key);
    }
}

void SoftkeyRow::set_keys(const QList<Softkey>& keys)
{
    const int paired = std::min<int>(COUNT, int(keys.size()));
    for (int i = 0; i < paired; ++i) {
        const Softkey& entry = keys.at(i);
        const bool active = bool(entry.action);
        keys_[i]->setText(entry.label);
        actions_[i] = entry.action;
        keys_[i]->setEnabled(active);
        keys_[i]->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void SoftkeyRow::run(int index)
{
    // Actions often relabel the row, which replaces this slot while the
    // action runs: the copy keeps it alive until it returns.
    const std::function<void()> action = actions_[index];
    // A key that set_keys has not reached yet is enabled but has no action, and calling an empty
    // std::function would throw.
    if (action)
        action();
}

}  // namespace tp
