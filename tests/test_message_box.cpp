#include "support/message_box_recorder.h"
#include "ui/dialogs/message_box.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Clicks the button with `text` of the modal box once it is open, noting
// the box's informative text in `informative` when given.
static void click_when_shown(const QString& text, QString* informative = nullptr)
{
    QTimer::singleShot(0, [text, informative] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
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
