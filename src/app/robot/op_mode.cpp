/*
 * Finds the mode word in an event's text with one bilingual expression and looks up its key-switch
 * position in a constant table. For stored events the SQL prefilter narrows the rows and mode_of()
 * decides on them.
 */
#include "app/robot/op_mode.h"

#include "app/events/store.h"
#include "app/robot/mode_prefilter.h"
#include "app/util/regex.h"

namespace {

// Built on first use: the expression dialect's own tables are set up at start-up.
// No word boundaries: the words also match inside longer ones ("subsistema em").
const Regex& mode_line()
{
    static const Regex re(QStringLiteral(
        "(?i)sistema em\\s+(\\S+)\\s+estado|system\\s+(?:in|to)\\s+(\\S+)\\s+state"));
    return re;
}

// Keys are upper case because mode_of() raises the word before the lookup.
const QHash<QString, QString> POSITIONS = {
    {QStringLiteral("PROG"), MANUAL},     {QStringLiteral("T1"), MANUAL},
    {QStringLiteral("T1P"), MANUAL},      {QStringLiteral("T2"), MANUAL},
    {QStringLiteral("AUTO-L"), LOCAL},    {QStringLiteral("AUTO"), LOCAL},
    {QStringLiteral("LOCAL"), LOCAL},     {QStringLiteral("AUTO-R"), REMOTE},
    {QStringLiteral("REMOTE"), REMOTE},   {QStringLiteral("REMOTO"), REMOTE},
};

}  // namespace

std::optional<OpMode> mode_of(const Event& ev)
{
    const QRegularExpressionMatch match = mode_line().search(ev.text);
    if (!match.hasMatch())
        return std::nullopt;
    // Only the group of the alternative that matched is captured: the first for Portuguese, the
    // second for English.
    const QString word = (match.hasCaptured(1) ? match.captured(1) : match.captured(2)).toUpper();
    return OpMode{word, POSITIONS.value(word), ev.log_ts.isEmpty() ? ev.received_at : ev.log_ts};
}

std::optional<OpMode> stored_mode(Store& store, const QString& robot_id)
{
    const std::optional<Event> line =
        store.newest_line(robot_id, MAY_ANNOUNCE_MODE, [](const Event& ev) { return mode_of(ev).has_value(); });
    // The predicate answers only yes or no, so the mode is read again from the row found.
    return line ? mode_of(*line) : std::nullopt;
}
