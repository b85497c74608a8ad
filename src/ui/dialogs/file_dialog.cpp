/*
 * Packs each question for a path into a Request that goes to the installed presenter, or to Qt's
 * modal chooser when none is installed. The presenter is one process-wide slot, which
 * set_presenter swaps.
 */
#include "ui/dialogs/file_dialog.h"

#include <QFileDialog>

namespace file_dialog {
namespace {

Presenter& presenter()
{
    static Presenter current;
    return current;
}

QString show_modal(const Request& request)
{
    switch (request.kind) {
    case Kind::ExistingDirectory:
        return QFileDialog::getExistingDirectory(request.parent, request.caption, request.start);
    case Kind::SaveFile:
        break;
    }
    return QFileDialog::getSaveFileName(request.parent, request.caption, request.start, request.filter);
}

QString show(const Request& request)
{
    if (presenter())
        return presenter()(request);
    return show_modal(request);
}

}  // namespace

QString save_file_name(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    return show({Kind::SaveFile, parent, caption, start, filter});
}

QString existing_directory(QWidget* parent, const QString& caption, const QString& start)
{
    return show({Kind::ExistingDirectory, parent, caption, start, {}});
}

Presenter set_presenter(Presenter replacement)
{
    // A moved-from std::function holds an unspecified value, so the slot has to be assigned anew
    // right after.
    Presenter previous = std::move(presenter());
    presenter() = std::move(replacement);
    return previous;
}

}  // namespace file_dialog
