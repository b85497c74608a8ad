/*
 * Assembles program files in memory from the builder's pieces. Names are tied together by id: a
 * declaration and the operands that refer to it carry the same number. The tour and its expected
 * lines describe one program twice, so a change to either needs the matching change in the other.
 * The remaining builders take a count or a size, or fill one record to its limit, to produce large
 * inputs.
 */
#include "support/cod_fixtures.h"

#include "support/cod_builder.h"

namespace codfixtures {

using namespace codbuild;

namespace {

// Ids must differ from one another, or an operand would refer to two names. The last one is listed
// in the system-variable table, not among the declarations.
enum : quint32 {
    SPEED = 0x0100,
    K = 0x0101,
    MSG = 0x0102,
    COUNTER = 0x0103,
    P1 = 0x0104,
    TAB = 0x0105,
    NAME_S = 0x0106,
    HELPER = 0x0107,
    A = 0x0108,
    B = 0x0109,
    I = 0x010A,
    PROG_SPD_OVR = 0x02000010,
};

// Set on an IF record whose following comment record belongs on the same line, as in "IF counter <
// speed THEN   -- checa".
constexpr int JOINS_COMMENT = 0x20;
constexpr int STATEMENT_ASSIGN = 54;

}  // namespace

QByteArray minimal()
{
    return CodFile{}.build();
}

QByteArray tour()
{
    CodFile file;
    file.program_name = "tour";
    // Index 2 is also the first descriptor byte of name_s, which is how that variable is expected
    // as EXPORTED FROM UTIL. The other variables of the section have 0xFF there and name no
    // module.
    file.modules = {{2, "UTIL"}};
    file.stack = 2000;
    // Both parameters have type 1 and are expected grouped as "a, b : INTEGER"; return type 3 is
    // expected as BOOLEAN.
    item::Routine helper{"helper", HELPER, {{"a", A, 1}, {"b", B, 1}}, 3};
    helper.with_body = true;
    helper.locals = item::local_var({{"i", I}}, 1);
    helper.body = {statement(op::ident(I) + op::ident(A), STATEMENT_ASSIGN), statement({}, 42)};
    // The order here is the order of the expected lines. The byte 0xA0 in msg must come back as
    // "á", and its flags 0x09 go with a CONST line of its own outside the section. The routine
    // comes last, directly before the main BEGIN marker.
    file.declarations = item::comment("-- demo") + item::program() + item::comment("-- variaveis")
        + item::const_heading() + item::integer_const("speed", SPEED, 5) + item::real_const("k", K, 1.5f)
        + item::string_const("msg", MSG, "ol\xa0", 0x09) + item::var_heading()
        + item::var({{"counter", COUNTER}}, bytes({0xFF, 1}))
        + item::var({{"p1", P1}}, bytes({0xFF, 6, 2}))
        + item::var({{"tab", TAB}}, bytes({0xFF, 32, 10, 0, 0, 0}))
        + item::var({{"name_s", NAME_S}}, bytes({2, 4, 20, 0, 0, 0}), 0x10) + item::blank() + helper.build();
    // Operands precede the operator that uses them: counter, speed, 21 reads as "counter < speed".
    // An assignment lists its target first, but code 82 carries the target's id in the tail, after
    // the value. The one-byte record 02 stands for ENDMOVE and has no terminator or statement
    // code.
    file.body = {
        statement(op::ident(COUNTER) + op::ident(SPEED) + bytes({21}), 28, {}, JOINS_COMMENT),
        statement({}, 10, "-- checa" + bytes({0})),
        statement(op::ident(COUNTER) + op::ident(COUNTER) + bytes({239, 55}), STATEMENT_ASSIGN),
        statement({}, 29),
        statement(op::call(HELPER) + op::ident(COUNTER) + op::small(2), 68),
        statement({}, 30),
        statement(op::small(80), 82, u32(PROG_SPD_OVR)),
        statement(op::motion_type(73) + op::ident(P1) + bytes({174, 0}), 85),
        statement(op::small(50) + bytes({215, 6}), 86),
        bytes({2}),
        statement(bytes({0xFA}), 42),
    };
    file.sysvars = {{"PROG_SPD_OVR", PROG_SPD_OVR}};
    return file.build();
}

QStringList tour_lines()
{
    // The eleven body records give ten lines, because the comment record joins the IF line. Text
    // with accents or special quotes goes through fromUtf8.
    return {
        "-- demo",
        "PROGRAM tour STACK = 2000",
        "  -- variaveis",
        "CONST",
        "  speed = 5",
        "  k = 1.5",
        QString::fromUtf8("CONST msg = 'olá'"),
        "VAR",
        "  counter : INTEGER",
        "  p1 : POSITION FOR ARM[2]",
        "  tab : ARRAY[10] OF REAL",
        "  name_s : STRING[20] EXPORTED FROM UTIL NOSAVE",
        "",
        "ROUTINE helper(a, b : INTEGER) : BOOLEAN",
        "  i : INTEGER",
        "BEGIN",
        "  i := a",
        "  RETURN",
        "END helper",
        "BEGIN",
        "  IF counter < speed THEN   -- checa",
        "    counter := counter - 1",
        "  ELSE",
        "    helper(counter, 2)",
        "  ENDIF",
        "  $PROG_SPD_OVR := 80",
        "  MOVE LINEAR TO p1,",
        "    WITH $PROG_SPD_OVR = 50,",
        "  ENDMOVE",
        QString::fromUtf8("  ‹não reconhecido: operando 0xfa›"),
        "END tour",
    };
}

QList<std::pair<QString, QByteArray>> all()
{
    return {{"minimal", minimal()}, {"tour", tour()}};
}

QByteArray marker_chain(int comments)
{
    // Each marker is followed by a complete body (length 3, payload 00 01 3E),
    // so every one of them is a candidate for the main BEGIN.
    const QByteArray framed = bytes({0x0D, 0x00, 0x03, 0x00, 0x00, 0x01, 0x3E});
    QByteArray text;
    // Each copy takes 7 bytes, so 36 copies fill 252; one more would make 259, beyond the
    // comment's one-byte length.
    while (text.size() + framed.size() <= 252)
        text += framed;
    CodFile file;
    file.declarations = item::program();
    for (int i = 0; i < comments; ++i)
        file.declarations += item::comment(text);
    return file.build();
}

QByteArray not_record()
{
    // A record's length has 16 bits, and statement adds three bytes: flag, terminator and code.
    // That leaves room for 65,532 operand bytes in the largest record.
    const int nots = 65535 - 3;
    return CodFile{.body = {statement(QByteArray(nots, char(48)), 28)}}.build();
}

QByteArray nested_ifs(int depth)
{
    CodFile file;
    // The remainder keeps the operand between 2 and 201, inside the one-byte range of op::small at
    // any depth.
    for (int i = 0; i < depth; ++i)
        file.body.append(statement(op::small(2 + i % 200), 28));
    // The closing records come only after the last IF, so all the levels are open at once.
    for (int i = 0; i < depth; ++i)
        file.body.append(statement({}, 30));
    return file.build();
}

QByteArray synthetic_program(qsizetype bytes_wanted)
{
    constexpr quint32 FIRST_VAR = 0x1000;
    constexpr int VARS = 64;
    CodFile file;
    file.program_name = "synthetic";
    file.declarations = item::comment("-- gerado para medir") + item::program() + item::var_heading();
    for (int v = 0; v < VARS; ++v)
        file.declarations += item::var({{QByteArray("reg") + QByteArray::number(v), FIRST_VAR + v}},
                                       bytes({0xFF, v % 2 ? 2 : 1}));
    // Takes the first id after the 64 registers, 0x1040.
    const quint32 point = FIRST_VAR + VARS;
    file.declarations += item::var({{"pnt0001p", point}}, bytes({0xFF, 6, 1}));

    // Wraps around the declared registers, so var(70) is reg6 and no operand names an undeclared
    // id.
    auto var = [](int i) { return op::ident(FIRST_VAR + quint32(i % VARS)); };
    // The size is built once and then kept as a running sum; building the file again for each
    // block would make the cost grow with the square of its length.
    qsizetype size = file.build().size();
    // Blocks are added whole until the size is reached, so the result can exceed the request by
    // part of a block. A request below the size of the declarations gives an empty body.
    for (int i = 0; size < bytes_wanted; ++i) {
        // Each block closes what it opens, 28 with 30 and 35 with 36, so nesting does not deepen
        // as blocks repeat.
        const QList<QByteArray> block = {
            statement(var(i + 6) + var(i) + var(i + 1) + op::small(3) + bytes({59, 55}), STATEMENT_ASSIGN),
            statement(var(i + 2) + op::integer(100 + i) + bytes({21}) + var(i + 3) + op::small(7) + bytes({26, 41}),
                      28, {}, JOINS_COMMENT),
            statement({}, 10, "-- passo " + QByteArray::number(i) + bytes({0})),
            statement(op::motion_type(73) + op::ident(point) + bytes({174, 0}) + op::small(60) + bytes({215, 6}),
                      73),
            statement({}, 29),
            statement(var(i + 4) + op::real(0.5f), STATEMENT_ASSIGN),
            statement({}, 30),
            statement(var(i + 5) + op::small(2) + op::small(10), 35),
            statement(op::predefined(602) + op::string("valor") + var(i + 5), 48),
            statement({}, 36),
        };
        for (const QByteArray& rec : block) {
            file.body.append(rec);
            // The 2 is the length prefix that record puts before each payload.
            size += rec.size() + 2;
        }
    }
    return file.build();
}

}  // namespace codfixtures
