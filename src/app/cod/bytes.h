#pragma once

#include "app/util/errors.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reading the bytes of a compiled program (.cod): a bounds-checked view, the
// integer, identifier and string readers every part of the decoder uses, and
// the texts it writes for numbers and offsets.
namespace cod {

// A read past the end of the bytes at hand (the whole file or one record).
// The decoder turns it into a CodError at its boundary, or into an unknown
// mark inside a statement.
class ReadError : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "ReadError"; }
};

// A 16- or 32-bit value that does not fit in the bytes left.
class ShortRead : public ReadError {
public:
    using ReadError::ReadError;
    const char* type_name() const noexcept override { return "ShortRead"; }
};

// A single byte read at or past the end.
class IndexError : public ReadError {
public:
    using ReadError::ReadError;
    const char* type_name() const noexcept override { return "IndexError"; }
};

// A read-only view of bytes of a .cod file. `origin` is the file offset of
// its first byte, so that read errors name file offsets even inside a record.
// Offsets are 64-bit everywhere: a 32-bit length near 2^32 added to an offset
// never wraps.
class Bytes {
public:
    Bytes() = default;
    Bytes(const char* data, qint64 size, qint64 origin = 0)
        : data_(reinterpret_cast<const unsigned char*>(data)), size_(size), origin_(origin) {}
    explicit Bytes(const QByteArray& bytes) : Bytes(bytes.constData(), bytes.size()) {}

    qint64 size() const { return size_; }
    qint64 origin() const { return origin_; }
    const char* data() const { return reinterpret_cast<const char*>(data_); }
    bool contains(qint64 p) const { return p >= 0 && p < size_; }

    // The byte at p; IndexError when p lies outside.
    quint8 at(qint64 p) const;
    // The byte at p, for callers that have tested contains(p).
    quint8 operator[](qint64 p) const { return data_[p]; }
    // The bytes from `from` up to `to`, both clamped to the view.
    Bytes slice(qint64 from, qint64 to) const;

private:
    const unsigned char* data_ = nullptr;
    qint64 size_ = 0;
    qint64 origin_ = 0;
};

quint16 _u16(Bytes d, qint64 p);
quint32 _u32(Bytes d, qint64 p);

// Where an identifier entry (u8 length 1 to 64, ASCII identifier, u32 id)
// lies, without making its text.
struct EntrySpan {
    qint64 at;  // offset of the length byte
    int length;
    quint32 id;
    qint64 next;  // just past the id
};
std::optional<EntrySpan> entry_at(Bytes d, qint64 p);

struct NameEntry {
    QString name;
    quint32 id;
    qint64 next;
};
// The identifier entry at p, or nothing when none starts there.
std::optional<NameEntry> _name_at(Bytes d, qint64 p);

bool is_ident_first(quint8 b);
bool is_ident_rest(quint8 b);

// A string literal: the bytes in code page 850, backslashes doubled, between
// single quotes.
QString _quoted(Bytes raw);

// Code page 850 text of a comment or a string, on one line.
QString cp850_line(Bytes raw);
// A name of the module or system-variable table: ASCII, each byte from 0x80
// up as U+FFFD, on one line.
QString table_name(Bytes raw);

// A 32-bit real given by its bit pattern, with six significant digits.
QString real_text(quint32 bits);

// "0x" and lowercase hexadecimal digits without leading zeros.
QString hex_offset(qint64 p);
// "0x" and exactly two lowercase hexadecimal digits.
QString hex_byte(quint8 b);

}  // namespace cod
