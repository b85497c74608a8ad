// What the screen shows of the robot on screen: the header cells, the
// running program with its wait bar, the message line and the flash.
#include "ui/screen/tp_screen.h"

#include "app/util/text.h"
#include "ui/events/code_view.h"
#include "ui/look/plain_tooltip.h"
#include "ui/look/repolish.h"

#include <QTimer>

namespace tp {

void TPScreen::set_robot(const QString& name, const QString& conn_label, const QString& conn_color,
                         const QString& detail)
{
    cell_robot_->set_full_text(name);
    cell_robot_->setToolTip(plain_tooltip(name));
    cell_conn_->setText(conn_label);
    // Only the text colour: the rest of the cell's look is the style sheet's.
    // The header comes again with every poll, and setting a sheet restyles
    // the cell even when it is the same one: only a new colour sets it.
    const QString sheet = QStringLiteral("color: ") + conn_color + QLatin1Char(';');
    if (cell_conn_->styleSheet() != sheet)
        cell_conn_->setStyleSheet(sheet);
    cell_conn_->setToolTip(plain_tooltip(detail));
}

void TPScreen::set_read(const QString& when)
{
    cell_read_->setText(when);
}

void TPScreen::clear_snapshot()
{
    snapshot_.reset();
    repolish(cell_state_, "state", QString());
    cell_state_->setText(QStringLiteral("—"));
    cell_arm_->hide();
    ctx_main_->clear();
    ctx_current_->clear();
    ctx_info_->clear();
    wait_bar_->hide();
    code_->show_message(WAITING);
}

void TPScreen::show_arm_pending(int arm)
{
    clear_snapshot();
    const QString number = QString::number(arm);
    cell_arm_->setText(QStringLiteral("ARM") + number);
    cell_arm_->show();
    code_->show_message(QStringLiteral("Lendo o programa do braço ") + number + QStringLiteral(" (ARM") + number
                        + QStringLiteral(")…"));
}

void TPScreen::show_reading_off()
{
    clear_snapshot();
    code_->show_message(READING_OFF);
}

void TPScreen::set_snapshot(const Snapshot& snap)
{
    snapshot_ = snap;
    cell_arm_->setText(QStringLiteral("ARM") + QString::number(snap.arm));
    cell_arm_->setVisible(snap.arms.size() > 1);

    if (!shows_program(snap)) {
        // The listing was not read, or no motion program runs.
        repolish(cell_state_, "state", QString());
        cell_state_->setText(QStringLiteral("—"));
        ctx_main_->setText(QStringLiteral("P: ") + (snap.main.isEmpty() ? QStringLiteral("—") : text::listing_line(snap.main)));
        ctx_current_->clear();
        ctx_info_->setText(snap.read_at);
        wait_bar_->hide();
        // The reason may quote the controller's reply.
        code_->show_message(snap.error.isEmpty() ? QStringLiteral("Sem programa de movimento ativo.")
                                                 : text::listing_line(snap.error));
        return;
    }

    const bool held = is_held(snap);
    cell_state_->setText(state_text(snap));
    repolish(cell_state_, "state", held ? QStringLiteral("hold") : QStringLiteral("run"));
    // Names the controller gave: their control characters show as marks.
    ctx_main_->setText(QStringLiteral("P: ") + text::listing_line(snap.main));
    ctx_current_->setText(QStringLiteral("C: ") + text::listing_line(snap.program));
    ctx_current_->setToolTip(plain_tooltip(chain_text(snap.chain)));
    ctx_info_->setText(QStringLiteral("linha ") + QString::number(snap.line) + QStringLiteral("  ·  ") + snap.read_at);
    ctx_info_->setToolTip(plain_tooltip(origin_text(snap)));
    if (snap.lines) {
        // The text is set again only for another program, compile time or
        // length; otherwise only the current line follows the reading.
        const ListingKey key{snap.program, snap.compiled, int(snap.lines->size())};
        code_->show_program(key, *snap.lines, snap.line, held);
    } else {
        code_->show_message(no_text_message(snap));
    }
    update_wait_bar(snap);
}

void TPScreen::update_wait_bar(const Snapshot& snap)
{
    if (const auto text = wait_bar_text(snap)) {
        wait_bar_->setText(*text);
        wait_bar_->show();
    } else {
        wait_bar_->hide();
    }
}

void TPScreen::set_messages(const QList<EventPtr>& pending, const EventPtr& latest)
{
    const MessageLook look = message_look(pending, latest, robot_names_());
    msg_line_->set_full_text(look.text);
    msg_line_->setToolTip(plain_tooltip(look.tooltip));
    msg_icon_->setText(look.icon);
    repolish(msg_line_, "kind", look.kind);
    repolish(msg_icon_, "kind", look.kind);
}

void TPScreen::flash(const QString& text, int ms)
{
    const int token = ++msg_token_;
    flash_label_->setText(text);
    show_context();
    // A newer flash owns the label by then: only this flash's own token clears it.
    QTimer::singleShot(ms, this, [this, token] {
        if (msg_token_ == token) {
            flash_label_->clear();
            show_context();
        }
    });
}

void TPScreen::show_context()
{
    const bool in_menu = MENU_PAGES.contains(mode_);
    for (QLabel* label : {ctx_main_, ctx_current_, ctx_info_})
        label->setVisible(!in_menu);
    ctx_->setVisible(!in_menu || !flash_label_->text().isEmpty());
}

}  // namespace tp
