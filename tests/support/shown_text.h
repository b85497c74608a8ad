#pragma once

#include "ui/dialogs/message_box.h"

#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QMenu;
class QMessageBox;
class QWidget;

// Texts as the user meets them: what a label or a tooltip shows, markup read
// as Qt reads it, and the program's real modal message boxes.

// Shows the real modal boxes while it lives, in place of whatever answers
// them (such as a MessageBoxRecorder).
class RealBoxes {
public:
    RealBoxes();
    ~RealBoxes();
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

private:
    message_box::Presenter previous_;
};

// Hands the modal box to `look` once it is open.
void when_box_shown(const std::function<void(QMessageBox*)>& look);

// The box's main text label.
QLabel* box_label(QMessageBox* box);

// The text a label shows, markup read as the label reads it.
QString shown_text(QLabel* label);

// The texts of a menu's entries, separators and shortcuts left out.
QStringList entry_texts(const QMenu& menu);

// The text the widget's tooltip shows, shown as Qt shows it (and hidden again).
QString shown_tooltip(QWidget* widget);

// Clicks the first link the label shows, found by moving the mouse over it;
// false when it shows none.
bool click_first_link(QLabel* label);
