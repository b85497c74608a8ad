/*
 * Keeps the stack on which a statement's operands are turned back into text, and joins pieces of
 * text with brackets where precedence asks for them. Entries are expressions or Call and Tag
 * markers; pop() takes only an expression, and close_call() gathers those above the nearest
 * marker. Placeholders and cuts go through mark(), which sets unknown_ for the whole statement.
 */
#include "app/cod/statement.h"

#include "app/cod/limits.h"

#include <algorithm>

namespace cod {

// A plain text search, so a quoted string holding " < " counts too and may bring extra brackets.
bool holds_comparison(const QString& text)
{
    return text.contains(QLatin1String(" = ")) || text.contains(QLatin1String(" <> "))
        || text.contains(QLatin1String(" < ")) || text.contains(QLatin1String(" > "));
}

namespace {

// Past MAX_LINE a text is cut and stays as it is.
bool is_cut(const Expr& e)
{
    // A cut text has 16384 characters plus the 3 of CUT, so its length alone tells it apart;
    // brackets added later would stand behind the cut.
    return e.text.size() > MAX_LINE;
}

}  // namespace

// e.prec stays as it was, so a second call with the same prec would add another pair.
Expr paren(Expr e, int prec)
{
    if (e.prec < prec && !is_cut(e)) {
        e.text.prepend(u'(');
        e.text.append(u')');
    }
    return e;
}

Expr logical_operand(Expr e, int prec)
{
    // Comparisons with < and AND share prec 3, so only the compares test turns a < b AND c into (a
    // < b) AND c.
    if ((e.prec < prec || e.compares) && !is_cut(e)) {
        e.text.prepend(u'(');
        e.text.append(u')');
    }
    return e;
}

Statement::Statement(Bytes rec, const NameTable& names, const ModuleTable& mods)
    : rec_(rec), names_(names), mods_(mods)
{
}

void Statement::push(QString text, int prec)
{
    if (text.size() > MAX_LINE) {
        text.truncate(MAX_LINE);
        text += mark(CUT);
    }
    const bool compares = holds_comparison(text);
    push(Expr{std::move(text), prec, compares});
}

bool Statement::top_is_expr() const
{
    return !stack_.empty() && std::holds_alternative<Expr>(stack_.back());
}

// On an empty stack or a marker this yields a placeholder and removes nothing, so a missing
// operand cannot use up a marker.
Expr Statement::pop()
{
    if (!top_is_expr())
        return Expr{mark(QStringLiteral("\u2039?\u203a")), ATOM, false};
    Expr e = std::get<Expr>(std::move(stack_.back()));
    stack_.pop_back();
    return e;
}

QString Statement::mark(QString text)
{
    unknown_ = true;
    return text;
}

QString Statement::name(quint32 ident)
{
    const QString found = names_.value(ident);
    if (!found.isEmpty())
        return found;
    // Eight hex digits, padded: id 0x1A gives ‹0000001a›. An empty name in the table counts as
    // missing.
    return mark(QStringLiteral("\u2039%1\u203a").arg(ident, 8, 16, QLatin1Char('0')));
}

Expr Statement::close_call()
{
    qsizetype first = qsizetype(stack_.size());
    while (first > 0 && std::holds_alternative<Expr>(stack_[first - 1]))
        --first;
    const qsizetype count = qsizetype(stack_.size()) - first;

    std::vector<Piece> pieces;
    pieces.reserve(2 * count + 2);
    // A call marker stands right below the arguments; anything else there
    // (nothing, or another marker) leaves the call without its name.
    const bool has_call = first > 0 && std::holds_alternative<Call>(stack_[first - 1]);
    pieces.emplace_back(has_call ? std::get<Call>(stack_[first - 1]).name
                                 : mark(QStringLiteral("\u2039rotina\u203a")));
    // A named call without arguments is written as the bare name, with no brackets.
    if (count > 0 || !has_call) {
        pieces.emplace_back(QStringLiteral("("));
        for (qsizetype i = first; i < qsizetype(stack_.size()); ++i) {
            if (i > first)
                pieces.emplace_back(QStringLiteral(", "));
            pieces.emplace_back(std::get<Expr>(std::move(stack_[i])));
        }
        pieces.emplace_back(QStringLiteral(")"));
    }
    // Drops the arguments, whose texts were moved out above, and the call marker; a marker of
    // another kind stays.
    stack_.resize(has_call ? first - 1 : first);
    Expr call = compose_pieces(ATOM, pieces.data(), qsizetype(pieces.size()));
    call.prec = ATOM;
    return call;
}

Expr Statement::compose_pieces(int prec, Piece* pieces, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        if (pieces[i].text.size() > MAX_LINE)  // already cut: past the bound nothing more is written
            return Expr{std::move(pieces[i].text), prec, pieces[i].known && pieces[i].compares};

    // The text is built around the longest piece so that its buffer is moved, not copied, as an
    // expression grows.
    qsizetype longest = 0;
    for (qsizetype i = 1; i < count; ++i)
        if (pieces[i].text.size() > pieces[longest].text.size())
            longest = i;
    QString before, after;
    for (qsizetype i = 0; i < longest; ++i)
        before += pieces[i].text;
    for (qsizetype i = longest + 1; i < count; ++i)
        after += pieces[i].text;

    Piece& middle = pieces[longest];
    QString text = std::move(middle.text);
    bool compares;
    // With so short a middle, a separator can span all three parts, as in " ", "<>", " ", so the
    // whole text is searched.
    if (text.size() < 3) {
        text = before + text + after;
        compares = holds_comparison(text);
    } else {
        // A separator that is not inside the middle piece reaches at most
        // three characters into it from either end.
        compares = (middle.known ? middle.compares : holds_comparison(text))
            || holds_comparison(before + text.left(3)) || holds_comparison(text.right(3) + after);
        text.prepend(before);
        text.append(after);
    }
    if (text.size() > MAX_LINE) {
        text.truncate(MAX_LINE);
        text += mark(CUT);
    }
    return Expr{std::move(text), prec, compares};
}

QStringList Statement::expressions() const
{
    QStringList texts;
    for (const Entry& entry : stack_)
        if (const auto* e = std::get_if<Expr>(&entry))
            texts.append(e->text);
    return texts;
}

QString Statement::joined(const QStringList& texts)
{
    QString out;
    // Stops after the text that passes MAX_LINE; the result can exceed the bound and is not cut
    // here.
    for (qsizetype i = 0; i < texts.size() && out.size() <= MAX_LINE; ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        out += texts[i];
    }
    return out;
}

}  // namespace cod
