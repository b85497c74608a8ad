#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

// A JSON value whose objects keep their members in insertion order, and its
// writer. The configuration file is written in one fixed form: two-space
// indentation, every member and element on a line of its own, ": " after a
// member name, non-ASCII characters written as themselves, no line break at
// the end. QJsonDocument sorts keys and indents by four, so it cannot write it.
namespace json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<QString, Value>>;

struct Value {
    std::variant<std::nullptr_t, bool, std::int64_t, double, QString, Array, Object> data;

    Value() : data(nullptr) {}
    Value(std::nullptr_t) : data(nullptr) {}
    Value(bool b) : data(b) {}
    Value(int i) : data(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : data(i) {}
    Value(double d) : data(d) {}
    Value(QString s) : data(std::move(s)) {}
    Value(const char*) = delete;  // say QStringLiteral, so no text is mis-decoded
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}
};

// The UTF-8 text of the value. Lines end with `newline`.
QByteArray write(const Value& value, const QByteArray& newline = "\n");

// A double as the writer shows it: the shortest text that reads back the same,
// always with a point or an exponent (15.0, not 15); NaN and Infinity by name.
QString number_text(double d);

// The quoted JSON form of a text: quote, backslash and control characters
// escaped (\n \r \t \b \f, others as \u00xx), everything else as it is.
QString quote(const QString& text);

}  // namespace json
