#pragma once

#include "app/util/errors.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The code pages of controller files, as tables of our own (no ICU, which
// Windows builds may lack): cp850 (the controllers' default), cp437, cp1252,
// latin-1 and utf-8. Names are matched case-insensitively with "-", "_" and
// blanks alike, with the usual aliases ("850", "windows-1252", "latin1",
// "iso-8859-1", "utf8").
namespace codepage {

// A name that names no code page.
class LookupError : public Error {
public:
    using Error::Error;
    const char* type_name() const noexcept override { return "LookupError"; }
};

enum class Codec { Utf8, Latin1, Cp850, Cp437, Cp1252 };

std::optional<Codec> lookup(const QString& name);
bool is_known(const QString& name);

// Decodes with U+FFFD for every byte (or, in UTF-8, every ill-formed
// sequence) the code page cannot decode. Throws LookupError for an unknown name.
QString decode(const QByteArray& bytes, const QString& name);
QString decode(const QByteArray& bytes, Codec codec);

// Decodes or throws ValueError at the first byte the code page cannot decode.
QString decode_strict(const QByteArray& bytes, const QString& name);
QString decode_strict(const QByteArray& bytes, Codec codec);

// Strict UTF-8 decoding without an exception: absent for ill-formed input.
std::optional<QString> try_decode_utf8(const QByteArray& bytes);

// Encodes or throws ValueError at the first character the code page cannot
// represent (in cp1252 also U+0081, U+008D, U+008F, U+0090 and U+009D).
QByteArray encode_strict(const QString& text, const QString& name);
QByteArray encode_strict(const QString& text, Codec codec);

}  // namespace codepage
