#pragma once

#include <QList>
#include <QMessageBox>
#include <QPixmap>
#include <QString>

#include <functional>

class QWidget;

// Every modal message box of the program goes through here, so that a test can
// answer the boxes instead of blocking on them.
namespace message_box {

struct Button {
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
};

struct Request {
    QMessageBox::Icon icon = QMessageBox::Information;
    QWidget* parent = nullptr;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    // Buttons of the caller's own, added after the standard ones, in order.
    QList<Button> custom{};
    // Smaller text under the main one (none when empty).
    QString informative{};
    // A picture of the caller's own in place of the icon (none when null).
    QPixmap icon_pixmap{};
    // How `text` is read. Texts that carry what controllers, logs or the
    // network wrote stay plain: shown as written, never read as markup with
    // links to open. Only the program's own texts ask for rich text, whose
    // links open in the browser.
    Qt::TextFormat text_format = Qt::PlainText;
};

// The button pressed: a standard one, or the index of a custom one (-1 when none).
struct Answer {
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
    int custom = -1;
};

using Presenter = std::function<Answer(const Request&)>;

// Shows the box (modal) and returns what was pressed.
Answer show(const Request& request);

// Opens the box over its parent (window-modal) and returns at once, for a
// box whose text its caller completes while it shows; the box deletes itself
// when closed. It waits for no one, so no presenter answers it: a test reads
// the box itself.
QMessageBox* open(const Request& request);

void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton question(
    QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
    QMessageBox::StandardButton default_button = QMessageBox::NoButton);

// Whether a modal box shown now is answered: a presenter answers it, or the
// platform shows windows to a person (not the offscreen or minimal platform
// of a run without a display, where the box would wait for ever).
bool can_be_answered();

// Replaces the modal box by `presenter` (an empty one restores the modal box);
// returns the one it replaces.
Presenter set_presenter(Presenter presenter);

}  // namespace message_box
