#pragma once

#include "ui/dialogs/message_box.h"

#include <QString>

#include <functional>

class QLabel;
class QMessageBox;

// The program's message boxes as the user meets them: the real modal box, and
// what its labels show.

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

// Clicks the first link the label shows, found by moving the mouse over it;
// false when it shows none.
bool click_first_link(QLabel* label);
