#include "support/browser_recorder.h"
#include "support/message_box_recorder.h"
#include "support/shown_text.h"
#include "ui/dialogs/message_box.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

// Clicks the button with `text` of the modal box once it is open, noting
// the box's informative text in `informative` when given.
static void click_when_shown(const QString& text, QString* informative = nullptr)
{
    when_box_shown([text, informative](QMessageBox* box) {
        if (informative)
            *informative = box->informativeText();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text)
                return button->click();
        QFAIL("button not found");
    });
}

class TestMessageBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void the_modal_box_reports_the_button_pressed()
    {
        message_box::Request request{QMessageBox::Warning, nullptr, "Remover", "Remover todos?",
                                     QMessageBox::NoButton};
        request.custom = {{"Remover todos", QMessageBox::DestructiveRole},
                          {"Cancelar", QMessageBox::RejectRole}};
        request.informative = "Cancelar desfaz.";
        QString informative;
        click_when_shown("Cancelar", &informative);
        QCOMPARE(message_box::show(request).custom, 1);
        QCOMPARE(informative, QString("Cancelar desfaz."));

        click_when_shown("&No");
        QCOMPARE(message_box::question(nullptr, "Remover robô", "Remover?"), QMessageBox::No);
    }

    // A box's text may hold what a controller wrote: it shows as written,
    // with no markup taken from it and no link to open.
    void the_text_shows_as_written()
    {
        const QString text = "Programa principal (P:): <b>CELL</b> <a href='http://example.invalid/'>abrir</a>";
        QString shown;
        when_box_shown([&shown](QMessageBox* box) {
            QLabel* label = box_label(box);
            QVERIFY(label);
            shown = shown_text(label);
            box->button(QMessageBox::Ok)->click();
        });
        message_box::information(nullptr, "Programa", text);
        QCOMPARE(shown, text);
    }

    // The program's own texts may ask for rich text: shown formatted, their
    // links opened in the browser.
    void the_programs_own_rich_text_shows_formatted_with_its_links()
    {
        const BrowserRecorder browser;
        message_box::Request request{QMessageBox::Information, nullptr, "Sobre",
                                     "<b>VYR Monitor</b><br><br>Veltrano — <a href=\"https://site.test/\">site.test</a>"};
        request.text_format = Qt::RichText;
        QString shown;
        bool clicked = false;
        when_box_shown([&](QMessageBox* box) {
            QLabel* label = box_label(box);
            QVERIFY(label);
            shown = shown_text(label);
            clicked = click_first_link(label);
            box->button(QMessageBox::Ok)->click();
        });
        message_box::show(request);
        QCOMPARE(shown, QString("VYR Monitor\n\nVeltrano — site.test"));
        QVERIFY(clicked);
        QCOMPARE(browser.opened, QList<QUrl>{QUrl("https://site.test/")});
    }

    // A link of such a text that the desktop cannot open (no browser): a
    // box over the first one gives the address.
    void a_link_without_a_browser_is_told()
    {
        message_box::Request request{QMessageBox::Information, nullptr, "Sobre",
                                     "Veltrano — <a href=\"https://site.test/\">site.test</a>"};
        request.text_format = Qt::RichText;
        QString title;
        QString told;
        bool clicked = false;
        when_box_shown([&](QMessageBox* box) {
            // The second box, once it stands over the first.
            auto* watch = new QTimer(box);
            QObject::connect(watch, &QTimer::timeout, [&, box] {
                auto* inner = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!inner || inner == box)
                    return;
                title = inner->windowTitle();
                told = inner->text();
                inner->button(QMessageBox::Ok)->click();
            });
            watch->start(10);
            clicked = click_first_link(box_label(box));
            box->button(QMessageBox::Ok)->click();
        });
        message_box::show(request);
        QVERIFY(clicked);
        QCOMPARE(title, QString("Sobre"));
        QCOMPARE(told, QString("Não foi possível abrir o endereço:\nhttps://site.test/"));
    }

    void a_recorder_answers_in_place_of_the_box()
    {
        MessageBoxRecorder boxes;
        boxes.answer(QMessageBox::Yes);
        QCOMPARE(message_box::question(nullptr, "Remover robô", "Remover R1?"), QMessageBox::Yes);
        message_box::warning(nullptr, "Filtro inválido", "Regex inválida (");
        QCOMPARE(boxes.requests().size(), 2);
        QCOMPARE(boxes.requests()[0].icon, QMessageBox::Question);
        QCOMPARE(boxes.requests()[0].text, QString("Remover R1?"));
        QCOMPARE(boxes.requests()[1].icon, QMessageBox::Warning);
        QCOMPARE(boxes.requests()[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // With no answer queued the box counts as closed without a choice.
        QCOMPARE(message_box::question(nullptr, "t", "x"), QMessageBox::NoButton);
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_message_box.moc"
