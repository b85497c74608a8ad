/*
 * Drives real Qt widgets and reads back what they display, through the accessibility interface,
 * Qt's internal object names and simulated mouse events. It needs a running QApplication, and the
 * message box helpers work together: a RealBoxes object must be alive and when_box_shown() called
 * before the box opens.
 */
#include "support/shown_text.h"

#include <QAccessible>
#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

RealBoxes::RealBoxes() : previous_(message_box::set_presenter({})) {}

RealBoxes::~RealBoxes()
{
    message_box::set_presenter(std::move(previous_));
}

void when_box_shown(const std::function<void(QMessageBox*)>& look)
{
    // A modal box blocks its caller in an event loop of its own, and the zero timer fires inside
    // that loop. The lambda holds a copy of look, since it runs after this function has returned.
    QTimer::singleShot(0, [look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        look(box);
    });
}

QLabel* box_label(QMessageBox* box)
{
    return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

QString shown_text(QLabel* label)
{
    return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
}

QStringList entry_texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            texts.append(action->text().section(u'\t', 0, 0));
    }
    return texts;
}

QString shown_tooltip(QWidget* widget)
{
    QToolTip::showText(widget->mapToGlobal(QPoint(1, 1)), widget->toolTip(), widget);
    QString shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
            shown = shown_text(qobject_cast<QLabel*>(top));
    }
    QToolTip::hideText();
    return shown;
}

bool click_first_link(QLabel* label)
{
    QSignalSpy hovered(label, &QLabel::linkHovered);
    for (int y = 1; y < label->height(); y += 3) {
        for (int x = 1; x < label->width(); x += 3) {
            const QPoint at(x, y);
            QTest::mouseMove(label, at);
            // linkHovered also fires with an empty string when the mouse leaves a link, so only a
            // non-empty last signal means that the point lies on one.
            if (!hovered.isEmpty() && !hovered.last().at(0).toString().isEmpty()) {
                QTest::mouseClick(label, Qt::LeftButton, {}, at);
                return true;
            }
        }
    }
    return false;
}
