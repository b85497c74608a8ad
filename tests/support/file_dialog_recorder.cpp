/*
 * The presenter installed here captures this object, so the destructor has to put the former one
 * back before the members go.
 */
#include "support/file_dialog_recorder.h"

FileDialogRecorder::FileDialogRecorder()
{
    previous_ = file_dialog::set_presenter([this](const file_dialog::Request& request) {
        requests_.append(request);
        return answers_.isEmpty() ? QString() : answers_.takeFirst();
    });
}

FileDialogRecorder::~FileDialogRecorder()
{
    file_dialog::set_presenter(std::move(previous_));
}
