/*
 * Replaces the message box presenter with one that answers from a queue; it captures this object,
 * so the destructor must put the former one back.
 */
#include "support/message_box_recorder.h"

MessageBoxRecorder::MessageBoxRecorder()
{
    previous_ = message_box::set_presenter([this](const message_box::Request& request) {
        requests_.append(request);
        return answers_.isEmpty() ? message_box::Answer{} : answers_.takeFirst();
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    message_box::set_presenter(std::move(previous_));
}

void MessageBoxRecorder::answer(QMessageBox::StandardButton button)
{
    // An index of -1 marks an answer without a custom button, as NoButton marks a custom one.
    answers_.append({button, -1});
}

void MessageBoxRecorder::answer_custom(int index)
{
    answers_.append({QMessageBox::NoButton, index});
}
