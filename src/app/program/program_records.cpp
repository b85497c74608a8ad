/*
 * Answers questions about finished records from their stored text, without changing them. A wait
 * is looked for on the current line first; failing that, the arguments of the call the program is
 * stuck in are searched for a signal.
 */
#include "app/program/program_records.h"

#include "app/program/progstate.h"

#include <algorithm>
#include <iterator>

bool ActiveProgram::holdable() const
{
    // Pieces are compared untrimmed and case-sensitively, as the controller writes them.
    const QStringList pieces = attributes.split(u',');
    return pieces.contains(QStringLiteral("Hold"));
}

QString Snapshot::current_text() const
{
    if (!lines || line <= 0 || line > lines->size())
        return {};
    return lines->at(line - 1);
}

std::optional<std::pair<QString, QString>> Snapshot::waiting_for() const
{
    const QString text = current_text();
    if (text.isEmpty())
        return std::nullopt;
    if (auto found = progstate::parse_wait(text))
        return found;
    if (waiting_in.isEmpty())
        return std::nullopt;
    // The current line is the call of the routine the program waits in.
    const QStringList args = progstate::call_args(text, waiting_in);
    const auto signal = std::find_if(args.begin(), args.end(), progstate::is_signal_arg);
    if (signal == args.end())
        return std::nullopt;
    static const QStringList values{QStringLiteral("ON"), QStringLiteral("OFF"), QStringLiteral("TRUE"),
                                    QStringLiteral("FALSE")};
    const auto next = std::next(signal);
    // With `foo` as the routine, `foo($DIN[3], on)` gives `$DIN[3]` and `on`, the value as
    // written; `foo($DIN[3], 250)` leaves the value empty.
    const bool has_value = next != args.end() && values.contains(next->toUpper());
    return std::pair(*signal, has_value ? *next : QString());
}
