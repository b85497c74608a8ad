#include "ui/pages/tp_menu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>

namespace tp {

std::pair<QWidget*, QTabBar*> _page_header(const QString& title)
{
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("menuHead"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("alarmTabs"));
    tabs->addTab(title);
    tabs->setDrawBase(false);
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("menuTitle"));
    row->addWidget(tabs);
    row->addStretch(1);
    row->addWidget(label);
    return {strip, tabs};
}

KeyPage::KeyPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("menuPage"));
    setFocusPolicy(Qt::StrongFocus);
    // A QWidget subclass paints its style-sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
}

void KeyPage::keyPressEvent(QKeyEvent* event)
{
    // The keys of the table stay accepted, as Qt delivers them; the base
    // class ignores any other, which then travels on to the parent.
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        move_by(1);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        move_by(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        open_selected();
        return;
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
        Q_EMIT back();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace tp
