#pragma once

#include "ui/dialogs/message_box.h"

#include <QList>

// Answers the program's message boxes while it lives: records each request and
// gives the queued answers in order (then an empty answer, as when a box is
// closed without a choice).
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void answer(QMessageBox::StandardButton button);
    void answer_custom(int index);

    const QList<message_box::Request>& requests() const { return requests_; }

private:
    QList<message_box::Request> requests_;
    QList<message_box::Answer> answers_;
    message_box::Presenter previous_;
};
