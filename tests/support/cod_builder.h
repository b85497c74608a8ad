#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

// Writes synthetic compiled programs (.cod) for the decoder's tests: the
// fixed header, declaration items, code records and their operands, the
// system-variable and module tables. Integers are little-endian.
namespace codbuild {

QByteArray bytes(std::initializer_list<int> values);
QByteArray u16(int value);
QByteArray u32(quint32 value);
QByteArray f32(float value);
// Identifier entry: u8 length, the name, u32 id.
QByteArray entry(const QByteArray& name, quint32 id);
// u16 payload length, then the payload.
QByteArray record(const QByteArray& payload);
// A code record's payload: flag byte, operand area, terminator 0x01,
// statement code, statement bytes.
QByteArray statement(const QByteArray& operands, int code, const QByteArray& tail = {}, int flag = 0);
// The main END record's payload.
QByteArray main_end();

// Operand instructions.
namespace op {
QByteArray ident(quint32 id);        // 157: a name
QByteArray integer(qint32 value);    // 151
QByteArray small(int value);         // 240: value 2 to 257
QByteArray real(float value);        // 152
QByteArray string(const QByteArray& text);  // 154
QByteArray predefined(int code);     // 158
QByteArray motion_type(int code);    // 91
QByteArray call(quint32 id);         // 89, closed by 90 or by statement 68
}  // namespace op

// Declaration items.
namespace item {
QByteArray program();
QByteArray comment(const QByteArray& text);
QByteArray blank();
QByteArray const_heading();
QByteArray integer_const(const QByteArray& name, quint32 id, qint32 value, int flags = 0);
QByteArray real_const(const QByteArray& name, quint32 id, float value, int flags = 0);
QByteArray string_const(const QByteArray& name, quint32 id, const QByteArray& text, int flags = 0);
QByteArray var_heading();
// One item declaring names of one type: kind 1, flags, count, descriptor, names.
QByteArray var(const QList<std::pair<QByteArray, quint32>>& names, const QByteArray& descriptor, int flags = 0);
// A routine's local variable: kind 2, flags, count, type code, descriptor, names.
QByteArray local_var(const QList<std::pair<QByteArray, quint32>>& names, int type, const QByteArray& descriptor = {},
                     int flags = 0);

struct Parameter {
    QByteArray name;
    quint32 id;
    int type;
    int flag = 0;
};

// A routine item; with a body, its local declaration items, the local BEGIN
// marker, its statement records (flag bit 0x40 added) and the local END.
struct Routine {
    QByteArray name;
    quint32 id;
    QList<Parameter> parameters = {};
    int returns = 0;
    int module = 0;
    int global = 0;
    bool with_body = false;
    QByteArray locals = {};
    QList<QByteArray> body = {};
    QByteArray build() const;
};
}  // namespace item

// A whole file. The declaration area starts at `declaration_start` (bytes
// before it are zero) and is followed by the main BEGIN marker, the body
// records and the main END record; the code area ends there, the
// system-variable table and the module table follow, and the file is padded
// with zeros to at least 64 bytes.
struct CodFile {
    QByteArray program_name = "MAIN";
    QList<std::pair<int, QByteArray>> modules = {};  // entries after the program's own
    int stack = 0;
    int prog_arm = 0;
    int declaration_start = 25;
    QByteArray declarations = item::program();
    QList<QByteArray> body = {};  // payloads; the main END record is added
    QList<std::pair<QByteArray, quint32>> sysvars = {};  // names without "$"

    QByteArray build() const;
};

}  // namespace codbuild
