/*
 * Checks the path from a signed manifest to a Release, and the version arithmetic that decides
 * whether it is newer. Helpers start from one valid manifest and change a single value, and the
 * result is signed again so that verify_manifest gets past the signature and judges the content.
 * Refusals are compared by message, accepted manifests by the fields they produce. The rows also
 * fix the order of checks: signature first, then the JSON, then the program's name, then the rest.
 */
#include "app/update/release.h"
#include "support/release_signer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using updater::FileInfo;
using updater::Release;
using updater::UpdateError;

namespace {

// Lower case on purpose: digest_is_kept_in_lower_case sends it in capitals and expects this form
// back.
const QString SHA = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
// These texts are compared in full, so a change of wording in the updater must be repeated here.
const QString MISMATCH = QStringLiteral("a assinatura do manifesto não confere (arquivo alterado ou de outra origem)");
const QString UNREADABLE = QStringLiteral("assinatura do manifesto ilegível");
// Begins the refusals that come after the signature has been accepted.
const QString INVALID = QStringLiteral("manifesto inválido: ");

QJsonObject installer_entry()
{
    return {{"name", "VYRMonitor-0.4.0-setup.exe"}, {"size", 1234}, {"sha256", SHA}};
}

// A manifest that verifies as it stands, without the optional "portable" entry. A row that changes
// one value therefore has only that value to blame for its refusal.
QJsonObject valid_top()
{
    return {{"app", "vyr-monitor"},
            {"version", "0.4.0"},
            {"date", "2025-05-17"},
            {"notes", "- Backup mais rápido"},
            {"files", QJsonObject{{"installer", installer_entry()}}}};
}

// `object` with `key` set to `value`, or removed when the value is undefined.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    // Undefined removes the key while Null stays in the JSON as null. The rows for a missing and a
    // null "date" rely on the difference: they give "" and "None".
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// Nested QJsonObjects are copies, so the changed installer has to be put back into "files", and
// "files" back into the top level.
QJsonObject with_file(const QString& key, const QJsonValue& value)
{
    QJsonObject files = valid_top().value("files").toObject();
    files.insert("installer", with(installer_entry(), key, value));
    return with(valid_top(), "files", files);
}

QJsonObject with_portable(const QJsonValue& value)
{
    QJsonObject files = valid_top().value("files").toObject();
    return with(valid_top(), "files", with(files, "portable", value));
}

QByteArray bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

// The message verify_manifest fails with, or "" when it verifies.
QString failure(const QByteArray& data, const QByteArray& signature, const updater::PublicKey& key)
{
    // Only UpdateError counts as a refusal. Any other exception escapes, so it cannot be mistaken
    // for one.
    try {
        updater::verify_manifest(data, signature, key);
    } catch (const UpdateError& e) {
        return e.message();
    }
    return {};
}

}  // namespace

// The signer is a member so that the data functions, which sign the rows, and the tests, which
// pass its public key, use the same key pair.
class TestRelease : public QObject {
    Q_OBJECT

    ReleaseSigner signer_;

    // A row whose manifest is signed as published.
    void signed_row(const char* name, const QByteArray& data, const QString& expected, bool whole = true)
    {
        // The signature is made over exactly these bytes, however bad they are, so a refusal comes
        // from the content. Pass `whole` as false when the end of the message is not fixed by the
        // test.
        QTest::newRow(name) << data << signer_.signature_file(data) << expected << whole;
    }

private Q_SLOTS:
    void verify_manifest_refuses_or_accepts_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QString>("expected");  // "" when the manifest verifies
        QTest::addColumn<bool>("whole");        // else `expected` begins the message
        const QByteArray good = bytes(valid_top());
        const QByteArray sig = signer_.signature_file(good);
        // Trimmed so that the rows below can put their own blanks, breaks and padding around the
        // bare Base64.
        const QByteArray base64 = sig.trimmed();

        signed_row("valid", good, "");
        QByteArray flipped = good;
        // Turns the first "0.4.0" into "1.4.0". The JSON stays well formed, so only the signature
        // can reveal the change.
        flipped[flipped.indexOf("0.4.0")] = '1';
        QTest::newRow("a byte changed after signing") << flipped << sig << MISMATCH << true;
        QByteArray broken = good;
        // Overwrites the opening brace. The answer is still the signature's message, which shows
        // that nothing is parsed before the signature has been checked.
        broken[0] = 'x';
        QTest::newRow("a change that breaks the JSON") << broken << sig << MISMATCH << true;
        // The signature covers updater::CONTEXT followed by the data, so a signature over the data
        // alone must not count.
        QTest::newRow("signed without the prefix") << good << signer_.sign(good).toBase64() << MISMATCH << true;
        QTest::newRow("signed with another key") << good << ReleaseSigner().signature_file(good) << MISMATCH << true;

        // Blanks are dropped at both ends only. The next row puts a line feed after 40 characters,
        // inside the text, and is refused as unreadable.
        QTest::newRow("blanks around the Base64") << good << " \t" + base64 + "\r\n\r\n" << "" << true;
        QTest::newRow("Base64 broken over lines") << good << base64.left(40) + "\n" + base64.mid(40) << UNREADABLE << true;
        QTest::newRow("padding missing") << good << QByteArray(base64).replace("=", "") << UNREADABLE << true;
        QTest::newRow("padding doubled") << good << base64 + "==" << UNREADABLE << true;
        // Replaces each occurrence of one character with a hyphen, which belongs to the URL
        // variant of Base64 and not to the standard one. The length stays right, so the alphabet
        // alone is at fault.
        QTest::newRow("a character outside the alphabet") << good << QByteArray(base64).replace(base64[3], '-') << UNREADABLE << true;
        QTest::newRow("padding inside") << good << "QQ==" + base64 << UNREADABLE << true;
        // Nothing at all is valid Base64 for zero bytes, so this is a signature that does not
        // match rather than an unreadable one. The blank file ends up the same after trimming.
        QTest::newRow("empty signature file") << good << QByteArray() << MISMATCH << true;
        QTest::newRow("blank signature file") << good << QByteArray(" \n") << MISMATCH << true;
        // 63 bytes encode to exactly 84 characters without padding. The Base64 is therefore
        // readable, and it is the length of the signature that is wrong.
        QTest::newRow("signature one byte short") << good << signer_.sign(updater::CONTEXT + good).left(63).toBase64() << MISMATCH << true;

        signed_row("byte-order mark", "\xEF\xBB\xBF" + good, INVALID + "JSON inválido (marca de ordem de bytes na posição 0)");
        // Byte E9 opens a three-byte sequence in UTF-8, but a space follows it here.
        signed_row("not UTF-8", QByteArray(good).replace("Backup", "Backup \xE9"), INVALID + "o texto não é UTF-8 válido");
        // The reason in brackets is left open, so only the beginning of the message is compared.
        signed_row("not JSON", "{\"app\": ", INVALID + "JSON inválido (", false);
        signed_row("empty body", "", INVALID + "JSON inválido (", false);
        signed_row("top level not an object", "[1, 2]", INVALID + "o manifesto não é um objeto JSON");

        // A missing value and a null both read None in the message. Other values follow the same
        // style: True, 5, or a text in single quotes with its inner quote escaped.
        signed_row("app missing", bytes(with(valid_top(), "app", QJsonValue::Undefined)), INVALID + "manifesto de outro programa (None)");
        signed_row("app of another product", bytes(with(valid_top(), "app", "outro-app")), INVALID + "manifesto de outro programa ('outro-app')");
        signed_row("app in capitals", bytes(with(valid_top(), "app", "VYR-MONITOR")), INVALID + "manifesto de outro programa ('VYR-MONITOR')");
        signed_row("app null", bytes(with(valid_top(), "app", QJsonValue::Null)), INVALID + "manifesto de outro programa (None)");
        signed_row("app a number", bytes(with(valid_top(), "app", 5)), INVALID + "manifesto de outro programa (5)");
        signed_row("app true", bytes(with(valid_top(), "app", true)), INVALID + "manifesto de outro programa (True)");
        signed_row("app with a quote", bytes(with(valid_top(), "app", "it's")), INVALID + "manifesto de outro programa ('it\\'s')");
        // Two things are wrong here, and the message names the program: "app" is judged before
        // "files" is looked for.
        signed_row("another product without files",
                   bytes(with(with(valid_top(), "app", "x"), "files", QJsonValue::Undefined)), INVALID + "manifesto de outro programa ('x')");

        // For a missing key the message is just the key in quotes. A key that is present with the
        // wrong type gets "não é um objeto" as well.
        signed_row("files missing", bytes(with(valid_top(), "files", QJsonValue::Undefined)), INVALID + "'files'");
        signed_row("version missing", bytes(with(valid_top(), "version", QJsonValue::Undefined)), INVALID + "'version'");
        signed_row("files not an object", bytes(with(valid_top(), "files", QJsonArray{1})), INVALID + "'files' não é um objeto");
        signed_row("installer missing", bytes(with(valid_top(), "files", QJsonObject{})), INVALID + "'installer'");
        signed_row("installer not an object", bytes(with(valid_top(), "files", QJsonObject{{"installer", "x.exe"}})),
                   INVALID + "'installer' não é um objeto");
        signed_row("name missing", bytes(with_file("name", QJsonValue::Undefined)), INVALID + "'name'");
        signed_row("size missing", bytes(with_file("size", QJsonValue::Undefined)), INVALID + "'size'");
        signed_row("sha256 missing", bytes(with_file("sha256", QJsonValue::Undefined)), INVALID + "'sha256'");

        // A "portable" value that is neither empty nor an object is refused. The empty ones, such
        // as null, false or "", count as no portable file and appear in verified_fields_data.
        signed_row("portable a non-empty text", bytes(with_portable("x.zip")), INVALID + "'portable' não é um objeto");
        signed_row("portable true", bytes(with_portable(true)), INVALID + "'portable' não é um objeto");
        // The portable entry's name is held to the same rule as the installer's.
        signed_row("portable with a bad name", bytes(with_portable(with(installer_entry(), "name", ".x"))), INVALID + "arquivo '.x'");

        // The digest must have exactly 64 hex digits, so one fewer and one more are both refused.
        // The message names the file, not the digest.
        signed_row("63 hex digits", bytes(with_file("sha256", SHA.left(63))), INVALID + "arquivo 'VYRMonitor-0.4.0-setup.exe'");
        signed_row("65 hex digits", bytes(with_file("sha256", SHA + "0")), INVALID + "arquivo 'VYRMonitor-0.4.0-setup.exe'");
        signed_row("a letter beyond f", bytes(with_file("sha256", SHA.left(63) + "g")), INVALID + "arquivo 'VYRMonitor-0.4.0-setup.exe'");
        // The line feed comes after 64 good digits. A pattern that ends in `$` would let it
        // through, as `$` also matches before a final line feed.
        signed_row("digest with a line break", bytes(with_file("sha256", SHA + "\n")), INVALID + "arquivo 'VYRMonitor-0.4.0-setup.exe'");

        // A size must come to at least 1 once it is an integer: false counts as 0, and 0.9 is cut
        // down to 0.
        signed_row("size 0", bytes(with_file("size", 0)), INVALID + "arquivo 'VYRMonitor-0.4.0-setup.exe'");
        signed_row("size below 0", bytes(with_file("size", -5)), INVALID + "arquivo 'VYRMonitor-0.4.0-setup.exe'");
        signed_row("size false", bytes(with_file("size", false)), INVALID + "arquivo 'VYRMonitor-0.4.0-setup.exe'");
        signed_row("size a fraction below 1", bytes(with_file("size", 0.9)), INVALID + "arquivo 'VYRMonitor-0.4.0-setup.exe'");
        signed_row("size null", bytes(with_file("size", QJsonValue::Null)), INVALID + "tamanho não é um número inteiro (None)");
        signed_row("size a word", bytes(with_file("size", "abc")), INVALID + "tamanho não é um número inteiro ('abc')");
        // A text must hold a whole number, so "12.5" fails, although the JSON number 12.9 is
        // accepted elsewhere and cut to 12.
        signed_row("size a decimal text", bytes(with_file("size", "12.5")), INVALID + "tamanho não é um número inteiro ('12.5')");
        signed_row("size a list", bytes(with_file("size", QJsonArray{1})), INVALID + "tamanho não é um número inteiro ([1])");
        // A number this large is reported as out of range, since 64 signed bits end near 9.2e18.
        // Too many digits in a text are reported as not being an integer.
        signed_row("size beyond 64 bits", bytes(with_file("size", 1e30)), INVALID + "tamanho fora do intervalo (1e+30)");
        signed_row("size text beyond 64 bits", bytes(with_file("size", "99999999999999999999")),
                   INVALID + "tamanho não é um número inteiro ('99999999999999999999')");

        // A name may not begin with a dot, hyphen or underscore, although the valid name has dots
        // and a hyphen further on.
        signed_row("name starting with a dot", bytes(with_file("name", ".x")), INVALID + "arquivo '.x'");
        signed_row("name starting with a hyphen", bytes(with_file("name", "-x")), INVALID + "arquivo '-x'");
        signed_row("name starting with an underscore", bytes(with_file("name", "_x")), INVALID + "arquivo '_x'");
        signed_row("name with a blank", bytes(with_file("name", "a b.exe")), INVALID + "arquivo 'a b.exe'");
        // Both separators are refused, so a name cannot lead into another folder. The message
        // doubles the backslash.
        signed_row("name with a slash", bytes(with_file("name", "a/b")), INVALID + "arquivo 'a/b'");
        signed_row("name with a backslash", bytes(with_file("name", "a\\b")), INVALID + "arquivo 'a\\\\b'");
        signed_row("name with a final line break", bytes(with_file("name", "x.exe\n")), INVALID + "arquivo 'x.exe\\n'");
        signed_row("name beyond ASCII", bytes(with_file("name", "atualização.exe")), INVALID + "arquivo 'atualização.exe'");
        signed_row("name empty", bytes(with_file("name", "")), INVALID + "arquivo ''");
        // A number is turned into text before it is judged, so 7 becomes the acceptable name "7".
        signed_row("name a number", bytes(with_file("name", 7)), "");

        // The text "0" comes down to the single number 0, which is also what parse_version gives
        // for "" and "beta". "0.0" gives two numbers and passes.
        signed_row("version 0", bytes(with(valid_top(), "version", "0")), INVALID + "versão '0'");
        signed_row("version empty", bytes(with(valid_top(), "version", "")), INVALID + "versão ''");
        signed_row("version a word", bytes(with(valid_top(), "version", "beta")), INVALID + "versão 'beta'");
        signed_row("version the number 0", bytes(with(valid_top(), "version", 0)), INVALID + "versão '0'");
        signed_row("version 0.0", bytes(with(valid_top(), "version", "0.0")), "");
        // Only a short text of dotted numbers: any other character would show
        // in the dialog's label as the manifest wrote it.
        signed_row("version x.y", bytes(with(valid_top(), "version", "x.y")), INVALID + "versão 'x.y'");
        // The manifest is stricter than parse_version, which would read the numbers and ignore the
        // suffix.
        signed_row("version with a suffix", bytes(with(valid_top(), "version", "0.4.0-rc1")), INVALID + "versão '0.4.0-rc1'");
        signed_row("version with a blank", bytes(with(valid_top(), "version", "0.4.0 ")), INVALID + "versão '0.4.0 '");
        // The message spells the character out as an escape, so the override has no effect where
        // the message is displayed.
        signed_row("version with a right-to-left override",
                   bytes(with(valid_top(), "version", QString::fromUtf8("0.4.0\u202e).x"))),
                   INVALID + "versão '0.4.0\\u202e).x'");
        signed_row("version with a line separator", bytes(with(valid_top(), "version", QString::fromUtf8("1\u20282"))),
                   INVALID + "versão '1\\u20282'");
        signed_row("version with a control character", bytes(with(valid_top(), "version", "1\x1b[2J")),
                   INVALID + "versão '1\\x1b[2J'");
        // The quoted version is cut to 32 characters, "9." and 30 nines, with the ellipsis after
        // the closing quote. This keeps a huge value from filling the message.
        signed_row("version of 100 KB", bytes(with(valid_top(), "version", "9." + QString(102400, '9'))),
                   INVALID + "versão '9." + QString(30, '9') + "'…");
        // 32 characters is the longest version accepted. The next row has one more and is refused,
        // with its text cut to the same 32.
        signed_row("version of 32 characters", bytes(with(valid_top(), "version", "1." + QString(30, '0'))), "");
        signed_row("version of 33 characters", bytes(with(valid_top(), "version", "1." + QString(31, '0'))),
                   INVALID + "versão '1." + QString(30, '0') + "'…");
        signed_row("version with a v", bytes(with(valid_top(), "version", "v0.4.0")), "");
    }

    void verify_manifest_refuses_or_accepts()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, signature);
        QFETCH(QString, expected);
        QFETCH(bool, whole);
        const QString message = failure(data, signature, signer_.public_key());
        // An expected "" means the manifest verified, and every text starts with "", so that case
        // needs the exact comparison. Otherwise more than one character must follow the prefix: a
        // reason as well as the closing bracket.
        if (whole || expected.isEmpty())
            QCOMPARE(message, expected);
        else
            QVERIFY2(message.startsWith(expected) && message.size() > expected.size() + 1, qPrintable(message));
    }

    // The manifest is good and signed, but with the test's key. Called without a key,
    // verify_manifest must use its own and refuse; had it accepted, `message` would stay empty and
    // the comparison would fail.
    void without_a_key_the_built_in_one_decides()
    {
        const QByteArray data = bytes(valid_top());
        QString message;
        try {
            updater::verify_manifest(data, signer_.signature_file(data));
        } catch (const UpdateError& e) {
            message = e.message();
        }
        QCOMPARE(message, MISMATCH);
    }

    void verified_fields_data()
    {
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("portable");
        const QJsonObject top = valid_top();
        QTest::newRow("as given") << top << "0.4.0" << "2025-05-17" << "- Backup mais rápido" << qint64(1234) << false;
        // An absent date or note becomes an empty text, whereas the null date in the next row
        // becomes the word "None".
        QTest::newRow("no date nor notes")
            << with(with(top, "date", QJsonValue::Undefined), "notes", QJsonValue::Undefined) << "0.4.0" << "" << "" << qint64(1234) << false;
        QTest::newRow("null date") << with(top, "date", QJsonValue::Null) << "0.4.0" << "None" << "- Backup mais rápido" << qint64(1234) << false;
        QTest::newRow("version a number") << with(top, "version", 2) << "2" << "2025-05-17" << "- Backup mais rápido" << qint64(1234) << false;
        QTest::newRow("version a fraction") << with(top, "version", 2.5) << "2.5" << "2025-05-17" << "- Backup mais rápido" << qint64(1234) << false;
        // Blanks around the number and a plus sign are allowed when the size is a text.
        QTest::newRow("size in a text") << with_file("size", " +1234 ") << "0.4.0" << "2025-05-17" << "- Backup mais rápido" << qint64(1234) << false;
        QTest::newRow("size with a fraction") << with_file("size", 12.9) << "0.4.0" << "2025-05-17" << "- Backup mais rápido" << qint64(12) << false;
        QTest::newRow("size true") << with_file("size", true) << "0.4.0" << "2025-05-17" << "- Backup mais rápido" << qint64(1) << false;
        // Above 4294967295, so the size would be cut short if it passed through 32 bits anywhere.
        QTest::newRow("size beyond 32 bits") << with_file("size", qint64(5000000000)) << "0.4.0" << "2025-05-17" << "- Backup mais rápido" << qint64(5000000000) << false;
        // Each of these counts as having no portable file, so the manifest verifies and `portable`
        // stays unset.
        const QJsonValue empties[] = {QJsonValue::Null, false, 0, "", QJsonArray{}, QJsonObject{}};
        // The value is wrapped in an array because a JSON document needs one, which names the rows
        // "portable [null]", "portable [false]" and so on.
        for (const QJsonValue& empty : empties)
            QTest::addRow("portable %s", QJsonDocument(QJsonArray{empty}).toJson(QJsonDocument::Compact).constData())
                << with_portable(empty) << "0.4.0" << "2025-05-17" << "- Backup mais rápido" << qint64(1234) << false;
        QTest::newRow("portable given") << with_portable(with(installer_entry(), "name", "VYRMonitor-0.4.0.zip")) << "0.4.0"
                                        << "2025-05-17" << "- Backup mais rápido" << qint64(1234) << true;
    }

    void verified_fields()
    {
        QFETCH(QJsonObject, manifest);
        // Adds a key the format does not know to every row, so each of them also shows that extra
        // keys do no harm.
        const QByteArray data = bytes(with(manifest, "ignored", "extra"));
        const Release release = updater::verify_manifest(data, signer_.signature_file(data), signer_.public_key());
        // QTEST compares the value with the named column of the current row, so these names must
        // match those in verified_fields_data.
        QTEST(release.version, "version");
        QTEST(release.date, "date");
        QTEST(release.notes, "notes");
        QTEST(release.installer.size, "size");
        QTEST(release.portable.has_value(), "portable");
        if (release.portable)
            QCOMPARE(release.portable->name, QString("VYRMonitor-0.4.0.zip"));
    }

    void digest_is_kept_in_lower_case()
    {
        const QByteArray data = bytes(with_file("sha256", SHA.toUpper()));
        const Release release = updater::verify_manifest(data, signer_.signature_file(data), signer_.public_key());
        // Compares name, size and digest together; the digest went in with capital letters.
        QCOMPARE(release.installer, (FileInfo{"VYRMonitor-0.4.0-setup.exe", 1234, SHA}));
        QCOMPARE(release.installer.url(), updater::BASE_URL + "VYRMonitor-0.4.0-setup.exe");
    }

    // Blanks around the text go first, then any run of v and V. The rest is split at the dots, and
    // each part gives the digits it starts with, or 0 if there are none: "2.10rc1" gives 2 and 10,
    // "1..2" gives 1, 0 and 2. The list is never empty.
    void parse_version_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("numbers");
        QTest::newRow("plain") << "0.3.4" << QList<qint64>{0, 3, 4};
        QTest::newRow("leading V") << "V0.3.4" << QList<qint64>{0, 3, 4};
        QTest::newRow("run of v and V") << "vVv0.3.4" << QList<qint64>{0, 3, 4};
        QTest::newRow("blanks around") << " \t1.2\n" << QList<qint64>{1, 2};
        QTest::newRow("suffix after digits") << "2.10rc1" << QList<qint64>{2, 10};
        QTest::newRow("suffix after a hyphen") << "1.2-beta" << QList<qint64>{1, 2};
        QTest::newRow("word part") << "1.2.beta" << QList<qint64>{1, 2, 0};
        QTest::newRow("empty part") << "1..2" << QList<qint64>{1, 0, 2};
        QTest::newRow("final dot") << "1." << QList<qint64>{1, 0};
        QTest::newRow("leading zeros") << "01.002" << QList<qint64>{1, 2};
        QTest::newRow("empty") << "" << QList<qint64>{0};
        QTest::newRow("blanks only") << "   " << QList<qint64>{0};
        QTest::newRow("a word") << "beta" << QList<qint64>{0};
        QTest::newRow("a lone V") << "V" << QList<qint64>{0};
        // Once the v is gone the first part is " 1". It starts with a blank, not a digit, and so
        // counts as 0.
        QTest::newRow("blank after the v") << "v 1.2" << QList<qint64>{0, 2};
        // A part that does not fit is held at the largest qint64 instead of wrapping round, so it
        // still compares as a very high version.
        QTest::newRow("too large for 64 bits") << "99999999999999999999.1"
                                               << QList<qint64>{std::numeric_limits<qint64>::max(), 1};
    }

    void parse_version()
    {
        QFETCH(QString, text);
        QTEST(updater::parse_version(text), "numbers");
    }

    void is_newer_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("10 above 9") << "0.3.10" << "0.3.9" << true;
        QTest::newRow("minor above") << "0.4" << "0.3.4" << true;
        QTest::newRow("longer with a zero") << "0.3.4.0" << "0.3.4" << true;
        QTest::newRow("shorter") << "0.3" << "0.3.4" << false;
        QTest::newRow("equal") << "0.3.4" << "0.3.4" << false;
        QTest::newRow("with a V") << "V0.3.4" << "0.3.4" << false;
        // The suffix is ignored, which leaves 0.3.4 on both sides, and an equal version is not
        // newer.
        QTest::newRow("release candidate") << "0.3.4-rc1" << "0.3.4" << false;
        QTest::newRow("older") << "0.2.99" << "0.3.4" << false;
        QTest::newRow("major decides") << "1.0" << "0.99.99" << true;
    }

    void is_newer()
    {
        QFETCH(QString, version);
        QFETCH(QString, current);
        // Built directly, without a manifest, so only the comparison is under test.
        const Release release{version, {}, {}, FileInfo{"x.exe", 1, SHA}, std::nullopt};
        QTEST(release.is_newer(current), "newer");
    }

    void is_newer_compares_with_the_running_version()
    {
        const Release same{VERSION, {}, {}, FileInfo{"x.exe", 1, SHA}, std::nullopt};
        // One more part makes the list longer with the same beginning, so this is newer whatever
        // number VERSION holds.
        const Release next{VERSION + ".1", {}, {}, FileInfo{"x.exe", 1, SHA}, std::nullopt};
        QVERIFY(!same.is_newer());
        QVERIFY(next.is_newer());
    }

    void public_key_takes_only_32_bytes()
    {
        // One byte too few and one too many: a key of the wrong length is refused when it is
        // built, before any signature is checked with it.
        QVERIFY_THROWS_EXCEPTION(ValueError, updater::PublicKey::from_raw(QByteArray(31, 'k')));
        QVERIFY_THROWS_EXCEPTION(ValueError, updater::PublicKey::from_raw(QByteArray(33, 'k')));
        updater::public_key();  // the built-in key is a well-formed one
    }
};

QTEST_GUILESS_MAIN(TestRelease)
#include "test_release.moc"
