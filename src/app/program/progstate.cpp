/*
 * Turns controller listings, source lines and compiled program bytes into records and answers,
 * keeping no state between calls but its compiled expressions. The program-state listing becomes
 * active programs with call chains, from which one motion program per arm is picked and its
 * current user line worked out. The memory listing becomes a map of loaded programs, against which
 * an owner name ending in "~" is completed. A text copy is accepted for a compiled file by its
 * comments and names and, when the file decodes, by its date and line layout as well.
 */
#include "app/program/progstate.h"

#include "app/cod/cod_reader.h"
#include "app/util/codepage.h"
#include "app/util/regex.h"
#include "app/util/text.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace progstate {

namespace {

// Built on first use: the expression dialect's own tables are set up at start-up.
const Regex& wait_for()
{
    static const Regex re(QStringLiteral(R"((?i)\bWAIT\s+FOR\s+(.+?)\s*$)"));
    return re;
}

const Regex& wait_call()
{
    // The first argument may hold neither comma nor parenthesis, while the second may hold commas:
    // `wait_sig(a, b, c)` gives `a` and `b, c`.
    static const Regex re(QStringLiteral(R"((?i)\b(\w*wait\w*)\s*\(\s*([^,()]+?)\s*(?:,\s*([^()]+?))?\s*\))"));
    return re;
}

const Regex& signal_arg()
{
    // The anchors make the whole argument match, so `$DIN[3]` and `I12_part` are signals but
    // `$DIN[3] + 1` is not.
    static const Regex re(QStringLiteral(
        R"((?i)^(?:[IO]\d{1,4}_\w+|\$(?:DIN|DOUT|IN|OUT|FMI|FMO|BIT|GI|GO)\[.+\])\Z)"));
    return re;
}

// progdata: a program header, its attribute line, and a frame of its call chain.
const Regex& program_header()
{
    static const Regex re(QStringLiteral(R"(^Program (\S+):\s*$)"));
    return re;
}

const Regex& attribute_line()
{
    // Eight columns, the fifth a percentage. parse_prog_data takes the first as attributes, the
    // second as arm, the sixth as state and the seventh as line.
    static const Regex re(
        QStringLiteral(R"(^(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+%)\s+(\S+)\s+(\d+)\s+(\S+)\s*$)"));
    return re;
}

const Regex& frame_line()
{
    // Lines arrive here right-trimmed, so the blanks demanded after the fourth column mean that a
    // fifth follows: a row without a status does not match, and a captured status is not empty.
    static const Regex re(QStringLiteral(R"(^(\S+)\s+(\S+)\s+(\d+)\s+(\S+)\s+(.*?)\s*$)"));
    return re;
}

// memdata: a block header, a file line and a compile-time line.
const Regex& loaded_header()
{
    // A header starts in the first column, whereas the file and compile-time lines must be
    // indented, so no line can be taken for both.
    static const Regex re(QStringLiteral(R"(^(\S+)\s+\((.),(.)\))"));
    return re;
}

const Regex& file_line()
{
    static const Regex re(QStringLiteral(R"(^\s+(Codfile|Varfile):\s+(\S+))"));
    return re;
}

const Regex& ctime_line()
{
    static const Regex re(QStringLiteral(R"(^\s+CTime:\s+(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}|-))"));
    return re;
}

const Regex& prop_date_tag()
{
    static const Regex re(QStringLiteral(R"(--\$PROP_DATE:(.*?)\$)"));
    return re;
}

// The part of a source line before its first "--", wherever it stands.
QString code_of(const QString& line)
{
    const qsizetype comment = line.indexOf(QLatin1String("--"));
    return comment < 0 ? line : line.left(comment);
}

// A column of decimal digits (of any script) as a whole number; a number
// too large for an int counts as absent, 0.
int whole_number(const QString& digits)
{
    qint64 value = 0;
    for (const char32_t c : digits.toUcs4()) {
        value = value * 10 + QChar::digitValue(c);
        // Checking after every digit keeps the value within int range before the next
        // multiplication, so the 64-bit sum cannot overflow however long the column is.
        if (value > INT_MAX)
            return 0;
    }
    return static_cast<int>(value);
}

// The rule under the header of a call-chain table.
const QString CHAIN_RULE = QString(10, QChar(0x2500));

bool closes_chain(const QString& line)
{
    const QString rest = text::lstrip(line);
    return rest.startsWith(QLatin1String("Sysvars")) || rest.startsWith(u'$')
        || rest.startsWith(QLatin1String("<DIR>"));
}

bool is_program_frame(const Frame& frame)
{
    return PROGRAM_FRAME_TYPES.contains(frame.kind);
}

bool is_name_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}

bool is_name_char(char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9');
}

bool is_name_start(QChar c)
{
    // The ASCII test must come before the cast, which keeps just the low byte: U+0141 would
    // otherwise pass for "A".
    return c.unicode() < 0x80 && is_name_start(static_cast<char>(c.unicode()));
}

bool is_name_char(QChar c)
{
    return c.unicode() < 0x80 && is_name_char(static_cast<char>(c.unicode()));
}

// The index of the first line that reads BEGIN once stripped, in any letter case.
std::optional<qsizetype> begin_position(const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (text::strip(lines.at(i)).toUpper() == QLatin1String("BEGIN"))
            return i;
    }
    return std::nullopt;
}

// Every word of the lines, without its leading "$" characters, in ASCII lower case.
QSet<QString> words_of(const QStringList& lines)
{
    QSet<QString> words;
    for (const QString& line : lines) {
        qsizetype i = 0;
        while (i < line.size()) {
            if (!is_name_start(line.at(i))) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < line.size() && is_name_char(line.at(i)))
                ++i;
            QString word = line.mid(start, i - start);
            while (word.startsWith(u'$'))
                word.remove(0, 1);
            words.insert(word.toLower());
        }
    }
    return words;
}

}  // namespace

// ---- Wait condition

std::optional<std::pair<QString, QString>> parse_wait(const QString& line)
{
    const QString code = text::strip(code_of(line));
    if (code.isEmpty())
        return std::nullopt;
    // This form goes first because its condition may itself contain a wait call: `WAIT FOR
    // wait_ok(a)` must give `wait_ok(a)`, where the call pattern would give `a`.
    if (const auto m = wait_for().search(code); m.hasMatch())
        return std::pair(m.captured(1), QString());
    const auto m = wait_call().search(code);
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair(m.captured(2), m.hasCaptured(3) ? text::strip(m.captured(3)) : QString());
}

QStringList call_args(const QString& line, const QString& routine)
{
    const QString code = code_of(line);
    // Escaping makes the routine's name match literally, and the word boundary keeps `foo` from
    // being found inside `myfoo(`.
    const Regex call(QStringLiteral("(?i)\\b") + QRegularExpression::escape(routine) + QStringLiteral("\\s*\\("));
    const auto m = call.search(code);
    if (!m.hasMatch())
        return {};

    QStringList args;
    QString current;
    int depth = 0;
    for (qsizetype i = m.capturedEnd(); i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            // A closing bracket at depth 0 ends the call itself. Deeper ones belong to an
            // argument, so `foo(a[1,2], b)` gives `a[1,2]` and `b`.
            if (depth == 0)
                break;
            --depth;
        }
        if (c == u',' && depth == 0) {
            args.append(text::strip(current));
            current.clear();
        } else {
            current.append(c);
        }
    }
    // An empty last argument is dropped, so `foo()` has none, but an empty earlier one keeps its
    // place: `foo(,a)` gives an empty string and `a`. A call left open on the line gives what was
    // read up to its end.
    if (const QString last = text::strip(current); !last.isEmpty())
        args.append(last);
    return args;
}

bool is_signal_arg(const QString& argument)
{
    return signal_arg().found_in(argument);
}

// ---- Listings

QList<ActiveProgram> parse_prog_data(const QString& text)
{
    QList<ActiveProgram> programs;
    ActiveProgram* current = nullptr;
    bool in_chain = false;
    for (const QString& raw : text::split_lines(text)) {
        const QString line = text::rstrip(raw);
        if (const auto m = program_header().search(line); m.hasMatch()) {
            programs.append(ActiveProgram(m.captured(1)));
            // Appending can move the list's elements, so the pointer is taken anew straight after
            // it; an append elsewhere in the loop would leave it dangling.
            current = &programs.last();
            in_chain = false;
            continue;
        }
        if (!current)
            continue;
        if (line.startsWith(QLatin1String("Call Chain for program"))) {
            in_chain = true;
            continue;
        }
        if (in_chain) {
            if (closes_chain(line)) {
                in_chain = false;
                continue;
            }
            const auto m = frame_line().search(line);
            // Rows that are not frames are passed over without leaving the chain, so a blank line
            // between two frames loses neither.
            if (!m.hasMatch() || m.captured(1) == QLatin1String("Call") || m.captured(1) == CHAIN_RULE)
                continue;
            current->chain.append(
                Frame(m.captured(1), m.captured(2), whole_number(m.captured(3)), m.captured(4), m.captured(5)));
            continue;
        }
        // The first attribute line of a program wins. Its first column cannot be empty, so a
        // filled `attributes` shows that the line has been read.
        if (!current->attributes.isEmpty())
            continue;
        if (const auto m = attribute_line().search(line); m.hasMatch()) {
            current->attributes = m.captured(1);
            current->state = m.captured(6);
            current->line = whole_number(m.captured(7));
            current->arm = whole_number(m.captured(2));
        }
    }
    return programs;
}

LoadedMap parse_mem_data(const QString& text)
{
    LoadedMap loaded;
    LoadedMap::iterator last = loaded.end();
    for (const QString& line : text::split_lines(text)) {
        if (const auto m = loaded_header().search(line); m.hasMatch()) {
            const QString name = m.captured(1);
            // A name listed twice keeps one entry: the later block overwrites the fields it states
            // and leaves the others as they were.
            last = loaded.find(name);
            if (last == loaded.end())
                last = loaded.insert(name, LoadedProgram(name));
            continue;
        }
        if (last == loaded.end())
            continue;
        if (const auto m = file_line().search(line); m.hasMatch()) {
            (m.captured(1) == QLatin1String("Codfile") ? last->codfile : last->varfile) = m.captured(2);
            continue;
        }
        if (const auto m = ctime_line().search(line); m.hasMatch() && m.captured(1) != QLatin1String("-"))
            last->ctime = m.captured(1);
    }
    return loaded;
}

// ---- Motion program and position

QMap<int, ActiveProgram> motion_programs(const QList<ActiveProgram>& programs)
{
    QMap<int, ActiveProgram> motions;
    for (const ActiveProgram& program : programs) {
        // When two motion programs name the same arm, the one listed first stays.
        if (program.holdable() && !motions.contains(program.arm))
            motions.insert(program.arm, program);
    }
    return motions;
}

std::optional<ActiveProgram> motion_program(const QList<ActiveProgram>& programs, int arm)
{
    const QMap<int, ActiveProgram> motions = motion_programs(programs);
    if (motions.isEmpty())
        return std::nullopt;
    // An arm without a motion program falls back to the lowest arm that has one: asked for arm 1
    // with arms 2 and 3 running, it gives arm 2's program.
    return motions.value(arm, motions.first());
}

std::optional<Position> position(const ActiveProgram& program)
{
    const QList<Frame>& chain = program.chain;
    if (chain.isEmpty())
        return Position(program.name, program.line, program.name, program.state);

    // Owners are gathered from the whole chain first, because the innermost frame of a user's
    // program may itself be of another kind. That frame still holds the current line, as its owner
    // appears elsewhere in a user-program frame.
    QSet<QString> user_owners;
    for (const Frame& frame : chain) {
        if (is_program_frame(frame))
            user_owners.insert(frame.owner);
    }
    const auto user = std::find_if(chain.begin(), chain.end(),
                                   [&](const Frame& frame) { return user_owners.contains(frame.owner); });
    if (user == chain.end())
        return std::nullopt;
    // The chain runs innermost first, so this index counts the frames below the user's line. For
    // routines `sys`, `grip`, `part`, where `part` alone has a user owner, it is 2: the line is
    // `part`'s, the program waits in `grip`, and `inner` describes `sys`.
    const qsizetype user_idx = user - chain.begin();
    const Frame& innermost = chain.first();

    QString inner;
    // At index 1 the innermost frame is the very routine reported as waited in, so `inner` would
    // name it twice.
    if (user_idx > 1 && innermost.status != QLatin1String("-"))
        inner = innermost.routine + QStringLiteral(": ") + innermost.status;
    QList<ChainEntry> calls;
    for (qsizetype i = chain.size() - 1; i >= user_idx; --i) {
        if (is_program_frame(chain.at(i)))
            calls.append({chain.at(i).owner, chain.at(i).line});
    }
    return Position(user->owner, user->line, program.name, program.state,
                    user_idx > 0 ? chain.at(user_idx - 1).routine : QString(), innermost.status, inner, calls);
}

QStringList candidates(const QString& owner, const LoadedMap& loaded)
{
    if (!owner.endsWith(u'~'))
        return {owner};
    const QString prefix = owner.chopped(1).toUpper();
    QStringList names;
    for (const LoadedProgram& program : loaded) {
        // Programs without a compiled file are left out, and case is ignored: `grip~` fits a
        // loaded `GRIP_A`.
        if (!program.codfile.isEmpty() && program.name.toUpper().startsWith(prefix))
            names.append(program.name);
    }
    // The map's order, by name, is already the sorted order.
    return names;
}

QString resolve(const QString& owner, const LoadedMap& loaded, const std::optional<QSet<QString>>& caller_symbols)
{
    QStringList names = candidates(owner, loaded);
    // The caller's compiled names settle an ambiguous owner: if `grip~` fits `grip_a` and `grip_b`
    // and the caller stores `grip_b`, that one is chosen. If the caller names neither, both stay
    // and the first by name is taken.
    if (names.size() > 1 && caller_symbols && !caller_symbols->isEmpty()) {
        QStringList referenced;
        for (const QString& name : names) {
            if (caller_symbols->contains(name))
                referenced.append(name);
        }
        if (!referenced.isEmpty())
            names = referenced;
    }
    // With no candidate the owner comes back unchanged, its "~" included, so a caller can get a
    // name that is not in the map.
    return names.isEmpty() ? owner : names.first();
}

// ---- Compiled program and text copies

QSet<QString> cod_symbols(const QByteArray& data)
{
    // A length byte of 2 to 64, then a name of 2 to 64 characters taken as
    // far as it runs; the search goes on behind every candidate, kept or not.
    QSet<QString> names;
    const qsizetype n = data.size();
    qsizetype i = 0;
    // Two bytes must follow the length byte, which keeps both name checks below inside the data.
    while (i + 2 < n) {
        const auto length = static_cast<unsigned char>(data.at(i));
        if (length < 0x02 || length > 0x40 || !is_name_start(data.at(i + 1)) || !is_name_char(data.at(i + 2))) {
            ++i;
            continue;
        }
        qsizetype end = i + 3;
        while (end < n && end - (i + 1) < 64 && is_name_char(data.at(end)))
            ++end;
        const qsizetype name_length = end - (i + 1);
        // The run of name characters must be exactly as long as its length byte says: 03 before
        // `abc` and a NUL gives `abc`, while 02 before the same bytes gives nothing.
        if (name_length == length)
            names.insert(QString::fromLatin1(data.mid(i + 1, name_length)));
        i = end;
    }
    return names;
}

QStringList cod_comments(const QByteArray& data)
{
    // The bytes 0x01 0x0A, then "--" and everything up to the next NUL.
    static const QByteArray marker("\x01\x0a--", 4);
    QStringList comments;
    qsizetype from = 0;
    for (qsizetype at; (at = data.indexOf(marker, from)) >= 0;) {
        const qsizetype nul = data.indexOf('\0', at + marker.size());
        if (nul < 0)
            break;  // no later comment can have its NUL either
        // The copy starts two bytes into the marker, so the comment keeps its "--" and compares
        // equal to a stripped source line.
        comments.append(text::strip(codepage::decode(data.mid(at + 2, nul - (at + 2)), codepage::Codec::Cp850)));
        from = nul + 1;
    }
    return comments;
}

std::optional<QString> prop_date(const QStringList& lines)
{
    for (const QString& line : lines) {
        // The first tag decides, even when empty. An empty result and an absent one differ here,
        // but text_matches_cod lets neither rule a copy out.
        if (const auto m = prop_date_tag().search(line); m.hasMatch())
            return text::strip(m.captured(1));
    }
    return std::nullopt;
}

qsizetype count_lines(const QStringList& lines)
{
    qsizetype n = lines.size();
    while (n > 0 && text::is_blank(lines.at(n - 1)))
        --n;
    return n;
}

bool text_matches_cod(const QStringList& lines, const QByteArray& cod)
{
    // The position found here is needed twice: comments are compared from the line after it, and
    // the decoded text must have its BEGIN at the same index.
    const std::optional<qsizetype> begin = begin_position(lines);
    if (!begin)
        return false;

    QStringList comments;
    for (qsizetype i = *begin + 1; i < lines.size(); ++i) {
        const QString stripped = text::strip(lines.at(i));
        // Lines that are comments as a whole are collected; one trailing behind code is not. The
        // comparison below is of lists, so order and repeats count too.
        if (stripped.startsWith(QLatin1String("--")))
            comments.append(stripped);
    }
    if (comments != cod_comments(cod))
        return false;

    const QSet<QString> words = words_of(lines);
    const QSet<QString> symbols = cod_symbols(cod);
    // The test runs one way: the compiled names must occur in the text, comments included, while
    // extra words in the text do no harm. Names of one or two characters are ignored.
    const bool names_known = std::all_of(symbols.begin(), symbols.end(), [&](const QString& name) {
        return name.size() < 3 || words.contains(name.toLower());
    });
    if (!names_known)
        return false;

    QStringList decoded;
    try {
        decoded = cod::decode(cod).lines;
    } catch (const cod::CodError&) {
        return true;  // what cannot be decoded is judged by comments and names alone
    }
    const std::optional<QString> copy_date = prop_date(lines);
    const std::optional<QString> cod_date = prop_date(decoded);
    // Dates can rule a copy out only when both sides carry one that is not empty; otherwise the
    // layout checks below decide.
    if (copy_date && cod_date && !copy_date->isEmpty() && !cod_date->isEmpty() && *copy_date != *cod_date)
        return false;
    if (begin_position(decoded) != begin)
        return false;
    // Trailing blank lines are not counted on either side, so a copy that differs just in blank
    // lines at its end still matches.
    return count_lines(decoded) == count_lines(lines);
}

QString ftp_path(const QString& controller_path, bool colon_style)
{
    QString path = controller_path;
    path.replace(u'\\', u'/');
    if (!colon_style) {
        // Just the first colon goes: `UD:\a\b.cod` becomes `UD/a/b.cod` here, and `UD:/a/b.cod` in
        // colon style.
        if (const qsizetype colon = path.indexOf(u':'); colon >= 0)
            path.remove(colon, 1);
    }
    return path;
}

}  // namespace progstate
