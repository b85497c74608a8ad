#pragma once

#include <QString>

// Stored FTP passwords. protect() gives "dpapi:" + Base64 of a blob only the
// same user account can open; unprotect() also reads the former "b64:" form
// and refuses "keyring:" (no credential store is used). Errors: ValueError for
// a form or Base64/UTF-8 text that cannot be read, OSError when the platform
// refuses the blob.
QString protect(const QString& secret);
QString unprotect(const QString& stored);

// Lenient Base64: characters outside the alphabet are skipped, decoding ends
// with the first complete padded group; ValueError for text beyond ASCII or a
// text that ends inside a group.
QByteArray decode_base64_lenient(const QString& text);
