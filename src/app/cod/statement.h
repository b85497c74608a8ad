#pragma once

#include "app/cod/bytes.h"
#include "app/cod/names.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>
#include <vector>

// One code record of a program body being decoded: the expression stack that
// its operand byte code runs on, the parts of a motion it notes, and whether
// it wrote an unknown mark. Expressions are never trees: every stack entry is
// finished PDL2 text with the precedence of its outermost operator, and
// parentheses are written only where the precedences demand them.
namespace cod {

// Precedence of atoms: names, literals, elements, calls and every text pushed
// without one. Higher binds tighter: "*" 5, "-" and "NOT " 4, "AND", "<" and
// ">" 3, "OR" 2, "=" and "<>" 1.
constexpr int ATOM = 9;

struct Expr {
    QString text;
    int prec = ATOM;
    // Whether the text holds " = ", " <> ", " < " or " > " anywhere; kept
    // with the text so that long chains never scan it again.
    bool compares = false;
};

// A call being built; its arguments lie above it on the stack.
struct Call {
    QString name;
};

// The operand decoder's own markers: an OR chain, an ENCODE list, a port
// with its name.
struct Tag {
    enum Kind { Or, Encode, Port } kind;
    QString port;
};

using Entry = std::variant<Expr, Call, Tag>;

// The parts of a motion statement the operand decoder noted.
struct Move {
    std::optional<QString> dest;
    QString type;  // "JOINT", "LINEAR" or empty
    bool advance = false;
};

// What a statement decodes to: its text without indentation, its shift
// against the current block level (-99: column 0) and the change of the level
// for the lines after it.
struct Line {
    QString text;
    int here = 0;
    int after = 0;
    bool operator==(const Line&) const = default;
};

bool holds_comparison(const QString& text);

// e's text, in parentheses when e binds less tightly than `prec`.
Expr paren(Expr e, int prec);
// As paren, and a comparison is always put in parentheses (an operand of AND
// and OR).
Expr logical_operand(Expr e, int prec);

class Statement {
public:
    Statement(Bytes rec, const NameTable& names, const ModuleTable& mods);

    void push(QString text, int prec = ATOM);
    // The top expression; "‹?›" (marked) when the stack is empty or a marker
    // lies on top, which stays where it is.
    Expr pop();
    // Flags the statement as holding an unknown mark and gives the text back.
    QString mark(QString text);
    // The identifier's name, or its id in hexadecimal as a mark.
    QString name(quint32 ident);
    // Takes the arguments and the call marker off: "F(a, b)", or "F" alone.
    Expr close_call();

    // Runs the operand byte code from p; returns where it stopped (the
    // terminator byte 0x01, or at or past the end of the record).
    qint64 operands(qint64 p);
    // The record's line and shifts.
    Line decode();

    const std::vector<Entry>& stack() const { return stack_; }
    bool unknown() const { return unknown_; }
    const Move& move() const { return move_; }

private:
    struct Piece;

    // Joins operand texts and glue into one expression: the longest piece's
    // buffer is kept and the others added at its ends, so a long chain of
    // operators costs what it adds, not what it holds; past MAX_LINE the
    // text is cut and marked.
    template <typename... Parts>
    Expr compose(int prec, Parts&&... parts);
    Expr compose_pieces(int prec, Piece* pieces, qsizetype count);
    void push(Expr e) { stack_.emplace_back(std::move(e)); }
    bool top_is_expr() const;
    // The texts of all expressions on the stack, deepest first.
    QStringList expressions() const;
    // The texts joined with ", ", short of nothing within MAX_LINE.
    static QString joined(const QStringList& texts);

    void binary(quint8 op);
    void or_chain();
    void qualified_name(quint8 k);
    void port_assignment();
    void motion_destination();
    QString sys_array(quint8 code);

    Line assignment_to_sysvar(qint64 q);
    Line case_values(qint64 q);
    Line encode();
    Line for_loop();
    Line write();
    Line motion(quint8 flag, quint8 code);

    Bytes rec_;
    const NameTable& names_;
    const ModuleTable& mods_;
    std::vector<Entry> stack_;
    bool unknown_ = false;
    Move move_;
};

struct Statement::Piece {
    Piece(Expr&& e) : text(std::move(e.text)), compares(e.compares), known(true) {}
    Piece(QString glue) : text(std::move(glue)) {}
    QString text;
    bool compares = false;
    bool known = false;  // whether `compares` was carried in rather than to be found
};

template <typename... Parts>
Expr Statement::compose(int prec, Parts&&... parts)
{
    std::array<Piece, sizeof...(Parts)> pieces{Piece(std::forward<Parts>(parts))...};
    return compose_pieces(prec, pieces.data(), qsizetype(pieces.size()));
}

}  // namespace cod
