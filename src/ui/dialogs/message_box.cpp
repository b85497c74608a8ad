/*
 * Builds message boxes from a Request and reports which button ended them. show, with information,
 * warning and question on top of it, asks the installed presenter first and runs a modal box only
 * when there is none, while open builds a real box either way. Both real paths share set_up, whose
 * link handler goes through desktop_links, which comes back to warning when an address fails to
 * open.
 */
#include "ui/dialogs/message_box.h"

#include "ui/dialogs/desktop_links.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace message_box {
namespace {

Presenter& presenter()
{
    static Presenter current;
    return current;
}

// Gives the box everything the request asks for; returns the custom buttons.
QList<QPushButton*> set_up(QMessageBox& box, const Request& request)
{
    box.setTextFormat(request.text_format);
    // The links of the program's own texts are opened here, so that a
    // desktop without a browser is told.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        // With external links on, QLabel opens the address itself and does not emit linkActivated,
        // so the handler below would not run.
        label->setOpenExternalLinks(false);
        QObject::connect(label, &QLabel::linkActivated, &box, [&box, title = request.title](const QString& link) {
            desktop_links::open(&box, title, QUrl(link));
        });
    }
    box.setInformativeText(request.informative);
    if (!request.icon_pixmap.isNull())
        box.setIconPixmap(request.icon_pixmap);
    if (request.default_button != QMessageBox::NoButton)
        box.setDefaultButton(request.default_button);
    QList<QPushButton*> custom;
    for (const Button& button : request.custom)
        custom.append(box.addButton(button.text, button.role));
    return custom;
}

Answer show_modal(const Request& request)
{
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    const QList<QPushButton*> custom = set_up(box, request);
    box.exec();
    Answer answer;
    QAbstractButton* clicked = box.clickedButton();
    // A custom button is reported by its position in request.custom: pressing the second of two
    // gives custom 1 and leaves standard at NoButton. Standard buttons are not in the list, so
    // indexOf gives -1 for them.
    const auto index = custom.indexOf(qobject_cast<QPushButton*>(clicked));
    if (clicked && index >= 0)
        answer.custom = int(index);
    else if (clicked)
        answer.standard = box.standardButton(clicked);
    return answer;
}

}  // namespace

Answer show(const Request& request)
{
    if (presenter())
        return presenter()(request);
    return show_modal(request);
}

QMessageBox* open(const Request& request)
{
    auto* box = new QMessageBox(request.icon, request.title, request.text, request.buttons, request.parent);
    // The returned pointer is good only until the box closes, so a caller that keeps it must
    // notice the deletion.
    box->setAttribute(Qt::WA_DeleteOnClose);
    set_up(*box, request);
    box->open();
    return box;
}

void information(QWidget* parent, const QString& title, const QString& text)
{
    show({QMessageBox::Information, parent, title, text});
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    show({QMessageBox::Warning, parent, title, text});
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button)
{
    return show({QMessageBox::Question, parent, title, text, buttons, default_button}).standard;
}

bool can_be_answered()
{
    if (presenter())
        return true;
    // The name is empty while no QGuiApplication exists, and then no box can be shown at all.
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

Presenter set_presenter(Presenter replacement)
{
    Presenter previous = std::move(presenter());
    presenter() = std::move(replacement);
    return previous;
}

}  // namespace message_box
