/*
 * Builds the Portuguese texts for the program, wait, message and box displays from a Snapshot or
 * from events, without changing either. Small predicates such as is_held and shows_program decide
 * which wording applies, and the text builders share them. Words from the controller pass through
 * text::listing_line before they are joined, so the line breaks added here are what separates the
 * lines.
 */
#include "ui/screen/screen_texts.h"

#include "app/util/text.h"
#include "ui/events/event_texts.h"

#include <QRegularExpression>

namespace tp {

namespace {

QString number(int n)
{
    return QString::number(n);
}

QString arm_name(int arm)
{
    return QStringLiteral("ARM") + number(arm);
}

}  // namespace

// Anchored on both ends: "$" alone would also accept a final line break.
const Regex PLC_SIGNAL(QRegularExpression::anchoredPattern(QStringLiteral(R"([IO]\d{2,4}_\w+)")));

bool is_plc_signal(const QString& name)
{
    return PLC_SIGNAL.found_in(name);
}

// Ignores case. "held" may be followed by more words, but "hold" must be the whole state: "Held by
// operator" counts, "Holding" does not.
bool is_held(const Snapshot& snap)
{
    const QString state = snap.state.toLower();
    return state.startsWith(QLatin1String("held")) || state == QLatin1String("hold");
}

// Either a call chain or a program name is enough, but a snapshot that is not ok never counts,
// whatever it still carries.
bool shows_program(const Snapshot& snap)
{
    return snap.ok && (!snap.chain.isEmpty() || !snap.program.isEmpty());
}

QString state_text(const Snapshot& snap)
{
    // Held states come first, so their various spellings all read HOLD; a state that is neither
    // held nor exactly "Running" is shown in its own words.
    if (is_held(snap))
        return QStringLiteral("HOLD");
    if (snap.state == QLatin1String("Running"))
        return QStringLiteral("Run");
    return text::listing_line(snap.state);
}

QString chain_text(const QList<ChainEntry>& chain)
{
    QStringList entries;
    for (const auto& [program, line] : chain)
        entries.append(text::listing_line(program) + QStringLiteral(" (") + number(line) + QLatin1Char(')'));
    return entries.join(QStringLiteral(" → "));
}

QString origin_text(const Snapshot& snap)
{
    QStringList lines;
    if (!snap.compiled.isEmpty())
        lines.append(QStringLiteral("Compilado em ") + text::listing_line(snap.compiled));
    if (!snap.text_source.isEmpty())
        lines.append(QStringLiteral("Texto: ") + text::listing_line(snap.text_source));
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> wait_bar_text(const Snapshot& snap)
{
    // Names the controller gave: their control characters show as marks.
    const auto shown = [](const QString& s) { return text::listing_line(s); };
    if (const auto wait = snap.waiting_for()) {
        const auto& [signal, value] = *wait;
        QString text = QStringLiteral("Aguardando PLC:  ") + shown(signal);
        if (!value.isEmpty())
            text += QStringLiteral(" = ") + shown(value);
        text += QStringLiteral("      (linha ") + number(snap.line);
        if (!snap.waiting_in.isEmpty())
            text += QStringLiteral(", ") + shown(snap.waiting_in);
        return text + QLatin1Char(')');
    }
    if (snap.waiting_in.isEmpty())
        return std::nullopt;
    QString text = QStringLiteral("Parado em ") + shown(snap.waiting_in);
    if (!snap.inner.isEmpty())
        text += QStringLiteral("  —  ") + shown(snap.inner);
    return text + QStringLiteral("   (linha ") + number(snap.line) + QLatin1Char(')');
}

// Stands in for a program listing when there is no text: each non-empty line starts with "--", and
// the empty strings make the blank lines between the sections.
QString no_text_message(const Snapshot& snap)
{
    // Names and replies the controller gave: their control characters show as marks.
    const auto shown = [](const QString& s) { return text::listing_line(s); };
    QString position = QStringLiteral("-- Linha em execução: ") + number(snap.line);
    if (!snap.waiting_in.isEmpty())
        position += QStringLiteral("   (parado em ") + shown(snap.waiting_in) + QLatin1Char(')');
    QString note = snap.text_note.isEmpty() ? QStringLiteral("origem não definida") : shown(snap.text_note);
    // A controller's reply quoted at the end may bring its own stop.
    if (!note.endsWith(u'.') && !note.endsWith(u'…'))
        note += u'.';
    QStringList lines{
        QStringLiteral("-- ") + shown(snap.program),
        position,
        QString(),
        QStringLiteral("-- Texto do programa indisponível: ") + note,
        QString(),
        QStringLiteral("-- Pilha de chamadas:"),
    };
    for (const auto& [program, line] : snap.chain)
        lines.append(QStringLiteral("--   ") + shown(program) + QStringLiteral("  linha ") + number(line));
    QStringList signals_used;
    for (const QString& symbol : snap.symbols) {
        // The pattern admits only word characters, so a symbol that passes needs no listing_line
        // before it is added.
        if (is_plc_signal(symbol))
            signals_used.append(QStringLiteral("--   ") + symbol);
    }
    if (!signals_used.isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("-- Sinais usados neste programa:"));
        lines.append(signals_used);
    }
    return lines.join(QLatin1Char('\n'));
}

// The id doubles as the default, so a robot without an entry in names is shown by its id.
QString robot_name(const RobotNames& names, const QString& robot_id)
{
    return names.value(robot_id, robot_id);
}

MessageLook message_look(const QList<EventPtr>& pending, const EventPtr& latest, const RobotNames& names)
{
    // The first pending event takes precedence over latest, which counts only when nothing is
    // pending; with neither, the "none" look is returned.
    const EventPtr shown = pending.isEmpty() ? latest : pending.first();
    if (!shown)
        return {QStringLiteral("none"), QStringLiteral("✓"), QStringLiteral("Sem mensagens"), QString()};

    MessageLook look;
    // A pending event gets the alarm look whatever its severity; the severity matters only for a
    // latest event that is not a fault.
    if (!pending.isEmpty() || shown->is_fault()) {
        look.kind = QStringLiteral("alarm");
        look.icon = QStringLiteral("⚠\nALARM");
    } else if (shown->severity() == QLatin1String("AVISO")) {
        look.kind = QStringLiteral("warning");
        look.icon = QStringLiteral("i\nWARNING");
    } else {
        look.kind = QStringLiteral("info");
        look.icon = QStringLiteral("i\nINFO");
    }
    const auto [message, severity] = code_parts(shown->code());
    // The controller's words: its control characters show as marks.
    const QString words = text::listing_line(shown->text());
    // Without a message code the words stand alone, so no stray "/" or ": " precedes them.
    look.text = message.isEmpty() ? words : message + QLatin1Char('/') + severity + QStringLiteral(": ") + words;
    // The count leaves out the event already shown: three pending events add "(+2)".
    if (pending.size() > 1)
        look.text += QStringLiteral("    (+") + number(int(pending.size()) - 1) + QLatin1Char(')');
    look.tooltip = describe(shown->event(), robot_name(names, shown->robot_id()));
    return look;
}

BoxText event_box(const ListedEvent& ev, const RobotNames& names)
{
    return {QStringLiteral("Evento"), describe(ev.event(), robot_name(names, ev.robot_id()))};
}

// Without a program to show, the box gives the snapshot's error if it has one, else a fixed
// sentence. Otherwise it lists arm, program, state and call chain, then the optional parts, most
// of them set off by a blank line.
BoxText chain_box(const std::optional<Snapshot>& snap)
{
    // The test for an empty optional must stay first, since shows_program reads the snapshot it
    // holds.
    if (!snap || !shows_program(*snap)) {
        const bool has_error = snap && !snap->error.isEmpty();
        return {QStringLiteral("Programa"),
                has_error ? text::listing_line(snap->error) : QStringLiteral("Sem programa de movimento ativo.")};
    }

    // Names and words the controller gave: their control characters show as marks.
    const auto shown = [](const QString& s) { return text::listing_line(s); };

    QStringList lines;
    // Only a program with several arms gets this line: with arms 1 and 2 and arm 1 on screen it
    // names ARM1 and offers ARM2 as the other.
    if (snap->arms.size() > 1) {
        QStringList others;
        for (int arm : snap->arms) {
            if (arm != snap->arm)
                others.append(arm_name(arm));
        }
        lines.append(QStringLiteral("Braço: ") + arm_name(snap->arm) + QStringLiteral("   (também tem ")
                     + others.join(QStringLiteral(", ")) + QStringLiteral(": tecla ARM / F4)"));
    }
    lines.append(QStringLiteral("Programa principal (P:): ") + shown(snap->main));
    lines.append(QStringLiteral("Estado: ") + shown(snap->state));
    lines.append(QString());
    lines.append(QStringLiteral("Pilha de chamadas:"));
    // Each level adds one arrow: the first entry has none, the third has two.
    for (qsizetype depth = 0; depth < snap->chain.size(); ++depth) {
        const auto& [program, line] = snap->chain.at(depth);
        lines.append(QStringLiteral("   ") + QStringLiteral("→ ").repeated(depth) + shown(program) + QStringLiteral("   linha ")
                     + number(line));
    }
    if (!snap->waiting_in.isEmpty()) {
        QString stopped = QStringLiteral("Parado em: ") + shown(snap->waiting_in);
        if (!snap->inner.isEmpty())
            stopped += QStringLiteral("  (") + shown(snap->inner) + QLatin1Char(')');
        lines.append(QString());
        lines.append(stopped);
    }
    if (const QString current = snap->current_text(); !current.isEmpty()) {
        lines.append(QString());
        // The line is stripped before listing_line, so that outer white space is removed before
        // control characters become marks.
        lines.append(QStringLiteral("Linha ") + number(snap->line) + QStringLiteral(":  ")
                     + text::listing_line(text::strip(current)));
    }
    if (!snap->compiled.isEmpty()) {
        lines.append(QString());
        lines.append(shown(snap->program) + QStringLiteral(" compilado em ") + shown(snap->compiled));
    }
    if (!snap->text_source.isEmpty())
        lines.append(QStringLiteral("Texto: ") + shown(snap->text_source));
    return {QStringLiteral("Programa em execução"), lines.join(QLatin1Char('\n'))};
}

QString copied_text(int lines)
{
    return number(lines) + QStringLiteral(" linha(s) copiada(s)");
}

}  // namespace tp
