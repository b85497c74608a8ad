// Byte readers, name tables and record framing of the .cod decoder.
#include "app/cod/bytes.h"
#include "app/cod/cod_reader.h"
#include "app/cod/framing.h"
#include "app/cod/names.h"

#include "support/cod_builder.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

using namespace cod;
using namespace codbuild;

namespace {

// The float's bytes are copied unchanged into an integer, since real_text takes the bit pattern.
// memcpy avoids the undefined behaviour of reading a float through an integer pointer, and it
// carries over the sign of -0 and of a NaN.
quint32 bits_of(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A file whose bytes from 32 on are `code`, so the scans see exactly it.
QByteArray from_32(const QByteArray& code)
{
    return QByteArray(32, '\0') + code;
}

// Each search restarts one byte after the last hit, not after its records, so a body that begins
// inside another one is listed too. The loop stops when next() returns an empty result.
QList<qint64> begins_of(const QByteArray& data, qint64 end)
{
    MainBodies bodies(Bytes(data), end);
    QList<qint64> found;
    for (auto b = bodies.next(32); b; b = bodies.next(*b + 1))
        found.append(*b);
    return found;
}

}  // namespace

// Qt Test runs the private slots. A slot whose name ends in _data fills a table, and the slot
// without that ending then runs once per row, fetching the columns by name. Slots without a table
// carry their inputs in their own bodies.
class TestCodBytes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The initialisers leave out symbols and unknown, so the defaults apply: unknown is 0 and
    // symbols is empty. The insert into a must not show in b, which proves that two programs do
    // not share one table.
    void program_defaults_and_error_text()
    {
        Program a{.name = "A", .lines = {"x"}, .begin_line = 1};
        Program b{.name = "B", .lines = {"y"}, .begin_line = 1};
        a.symbols.insert(1, "n");
        QCOMPARE(a.unknown, 0);
        QVERIFY(b.symbols.isEmpty());
        const CodError error(QString::fromUtf8("fim do corpo fora do arquivo"));
        QCOMPARE(error.message(), QString::fromUtf8("fim do corpo fora do arquivo"));
        QCOMPARE(describe_error(error), QString::fromUtf8("CodError: fim do corpo fora do arquivo"));
        // One INDENT is two blanks, so three of them make six.
        QCOMPARE(INDENT.repeated(3), QString(6, u' '));
    }

    // Values are little-endian: 34 12 reads as 0x1234. The data has six bytes, so the last place
    // for a 32-bit read is offset 2. Reads at 5 (two bytes) and at 3 (four bytes) each need byte
    // 6, which is not there. A multi-byte read that falls short raises ShortRead, while at() on
    // one missing byte raises IndexError.
    void integers()
    {
        const QByteArray data = bytes({0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF});
        const Bytes d(data);
        QCOMPARE(_u16(d, 0), quint16(0x1234));
        QCOMPARE(_u32(d, 2), 4294967295u);
        QVERIFY_THROWS_EXCEPTION(ShortRead, _u16(d, 5));
        QVERIFY_THROWS_EXCEPTION(ShortRead, _u32(d, 3));
        QVERIFY_THROWS_EXCEPTION(IndexError, d.at(6));
        // An offset near 2^32 stays an offset: no wrap back into the data.
        QVERIFY_THROWS_EXCEPTION(ShortRead, _u32(d, qint64(0xFFFFFFFF) + 3));
        // The end of a slice is clamped to the data, so 4 up to a huge end leaves bytes 4 and 5.
        // No error is raised.
        QCOMPARE(d.slice(4, qint64(0xFFFFFFFF) + 10).size(), 2);
    }

    // A slice remembers where it began. Slice(2, 5) has three bytes, and its index 3 is reported
    // as 2 + 3 = 0x5. The four-byte read at its index 1 is reported at its own start, 2 + 1 = 0x3,
    // not at the first missing byte.
    void read_errors_name_file_offsets()
    {
        const QByteArray data = bytes({1, 2, 3, 4, 5});
        const Bytes rec = Bytes(data).slice(2, 5);
        try {
            rec.at(3);
            QFAIL("no error");
        } catch (const IndexError& e) {
            QCOMPARE(e.message(), QString::fromUtf8("byte além do fim em 0x5"));
        }
        try {
            _u32(rec, 1);
            QFAIL("no error");
        } catch (const ShortRead& e) {
            QCOMPARE(e.message(), QString::fromUtf8("leitura de 4 bytes além do fim em 0x3"));
        }
    }

    void quoted_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        // Escaped once by C++, the expected text is A, two backslashes and B: the single byte 0x5C
        // comes out doubled. A quote inside the text, as in the next row, is not.
        QTest::newRow("backslash doubled") << bytes({0x41, 0x5C, 0x42}) << "'A\\\\B'";
        QTest::newRow("quote kept") << bytes({0x49, 0x27, 0x4D}) << "'I'M'";
        QTest::newRow("cp850") << bytes({0x87}) << QString::fromUtf8("'ç'");
        QTest::newRow("empty") << QByteArray() << "''";
        // CR and LF are replaced one for one, so the pair leaves two blanks and the length of the
        // text stays the same.
        QTest::newRow("line breaks become blanks") << QByteArray("a\r\nb") << "'a  b'";
        // The expected text contains a NUL, so its length of 4 is given explicitly. Without it the
        // string would end after the opening quote.
        QTest::newRow("other control bytes kept") << bytes({0x00, 0x09}) << QString::fromLatin1("'\0\t'", 4);
    }

    void quoted()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        QCOMPARE(_quoted(Bytes(raw)), text);
    }

    // The rows pin down six significant digits, with ".0" added to whole numbers in plain notation
    // but not to exponent forms. 100000 stays plain and 1000000 turns to 1e+06. At the low end
    // 0.0001 stays plain and 0.00001 turns to 1e-05.
    void real_text_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1.0f << "1.0";
        QTest::newRow("3") << 3.0f << "3.0";
        QTest::newRow("0.5") << 0.5f << "0.5";
        QTest::newRow("0.1") << 0.1f << "0.1";
        QTest::newRow("100000") << 100000.0f << "100000.0";
        QTest::newRow("1000000") << 1000000.0f << "1e+06";
        // Rounding comes before the choice of notation: at six digits 999999.5 becomes 1000000,
        // which then needs the exponent form.
        QTest::newRow("999999.5") << 999999.5f << "1e+06";
        QTest::newRow("1234567") << 1234567.0f << "1.23457e+06";
        QTest::newRow("0.0001") << 0.0001f << "0.0001";
        QTest::newRow("0.00001") << 0.00001f << "1e-05";
        QTest::newRow("0.000015") << 0.000015f << "1.5e-05";
        QTest::newRow("2.5e10") << 2.5e10f << "2.5e+10";
        QTest::newRow("-12") << -12.0f << "-12.0";
        QTest::newRow("-0") << -0.0f << "-0.0";
        QTest::newRow("inf") << std::numeric_limits<float>::infinity() << "inf";
        QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << "-inf";
        QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << "nan";
        // The sign of a NaN is dropped, although the signs of zero and of infinity are kept.
        QTest::newRow("-nan") << -std::numeric_limits<float>::quiet_NaN() << "nan";
    }

    void real_text()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        // The cod:: prefix is needed because inside this class the plain name finds the slot
        // real_text. The same holds for modules and sysvars below.
        QCOMPARE(cod::real_text(bits_of(value)), text);
    }

    // An entry is a length byte, the name and a 32-bit id, so "AB" takes 1 + 2 + 4 = 7 bytes.
    // Lengths 1 to 64 are accepted, as the rows for 0, 64 and 65 show. A refused entry gives no
    // result at all, which the table writes as an empty name; its next column is then not
    // compared.
    void name_at_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("name");  // empty: nothing
        QTest::addColumn<qint64>("next");
        const QByteArray ab = entry("AB", 7);
        QTest::newRow("entry ending at the end") << ab << qint64(0) << "AB" << qint64(7);
        QTest::newRow("at the end") << ab << qint64(7) << "" << qint64(0);
        QTest::newRow("id one byte short") << ab.left(6) << qint64(0) << "" << qint64(0);
        QTest::newRow("length 0") << bytes({0}) + u32(1) << qint64(0) << "" << qint64(0);
        QTest::newRow("length 65") << char(65) + QByteArray(65, 'a') + u32(1) << qint64(0) << "" << qint64(0);
        QTest::newRow("length 64") << entry(QByteArray(64, 'a'), 1) << qint64(0) << QString(64, u'a') << qint64(69);
        QTest::newRow("digit first") << entry("1A", 1) << qint64(0) << "" << qint64(0);
        QTest::newRow("hyphen") << entry("A-B", 1) << qint64(0) << "" << qint64(0);
        QTest::newRow("high byte") << entry("A\xe9", 1) << qint64(0) << "" << qint64(0);
        QTest::newRow("backtick") << entry("`A", 1) << qint64(0) << "" << qint64(0);
        // The entry starts at 1 behind a stray byte, so next is 1 + 1 + 4 + 4 = 10: an offset in
        // the data, not the size of the entry.
        QTest::newRow("dollar first, digits after") << bytes({9}) + entry("$x_9", 1) << qint64(1) << "$x_9"
                                                     << qint64(10);
    }

    void name_at()
    {
        QFETCH(QByteArray, data);
        QFETCH(qint64, at);
        QFETCH(QString, name);
        QFETCH(qint64, next);
        const auto found = _name_at(Bytes(data), at);
        QCOMPARE(found.has_value(), !name.isEmpty());
        if (found) {
            QCOMPARE(found->name, name);
            QCOMPARE(found->next, next);
            // The id is the last field, so its four bytes end exactly at next.
            QCOMPARE(found->id, _u32(Bytes(data), next - 4));
        }
    }

    // When an id appears twice the earlier name stays, so "second" is not stored. Id 0x10000003 is
    // left out while 0x0F000001 is kept. The order of the entries in the data therefore matters
    // for the result.
    void symbols_keep_the_low_classes_and_the_first_name()
    {
        const QByteArray code = entry("first", 0x0F000001) + entry("second", 0x0F000001) + entry("zero", 0x00000002)
            + entry("high", 0x10000003);
        const QByteArray data = from_32(code) + QByteArray(8, '\0');
        const NameTable names = symbols(Bytes(data), data.size());
        QCOMPARE(names, (NameTable{{0x0F000001, "first"}, {0x00000002, "zero"}}));
    }

    // "early" fills 31 to 40 and "late" 41 to 49. A scan from 32 meets the letters of "early" as
    // possible length bytes, but letters are above 64 and are refused. An end of 41 excludes
    // "late" and one of 43 includes it. An end beyond the data, 100 against 32 bytes, does no
    // harm.
    void symbols_see_only_offsets_32_up_to_the_end()
    {
        // An entry at 31 reaching past 32 is never seen, nor one at `end`.
        const QByteArray data = QByteArray(31, '\0') + entry("early", 1) + entry("late", 2) + QByteArray(4, '\0');
        QCOMPARE(symbols(Bytes(data), data.size()).keys(), QList<quint32>{2});
        QCOMPARE(symbols(Bytes(data), 41).keys(), QList<quint32>{});
        QVERIFY(symbols(Bytes(data), 32).isEmpty());
        QVERIFY(symbols(Bytes(data.left(32)), 100).isEmpty());
        // The entry may run past `end`, up to the end of the data.
        QCOMPARE(symbols(Bytes(data), 43).keys(), QList<quint32>{2});
    }

    // The table is a 16-bit count and then the entries. The first has just a length and a name and
    // gets index 0; later ones have an index byte in front.
    void modules_data()
    {
        QTest::addColumn<QByteArray>("table");  // placed at offset 24
        QTest::addColumn<ModuleTable>("mods");
        // The two extra bytes bring the table to four, the least that must follow its offset for
        // it to be accepted.
        QTest::newRow("empty") << u16(0) + bytes({0, 0}) << ModuleTable{};
        QTest::newRow("program only") << u16(1) + bytes({4}) + "MAIN" << ModuleTable{{0, "MAIN"}};
        // The third entry carries index 0 again and replaces MAIN: here the last name wins, unlike
        // in symbols, where the first one does.
        QTest::newRow("later entries") << u16(3) + bytes({4}) + "MAIN" + bytes({2, 4}) + "UTIL" + bytes({0, 3}) + "NEW"
                                       << ModuleTable{{0, "NEW"}, {2, "UTIL"}};
        QTest::newRow("name cut by the end") << u16(1) + bytes({9}) + "MAI" << ModuleTable{{0, "MAI"}};
        QTest::newRow("high bytes replaced") << u16(1) + bytes({2, 0x41, 0xE9}) << ModuleTable{{0, QString::fromUtf8("A\uFFFD")}};
    }

    void modules()
    {
        QFETCH(QByteArray, table);
        QFETCH(ModuleTable, mods);
        QByteArray data = QByteArray(24, '\0') + table;
        // The 32-bit value at offset 17 tells where the table starts, so it has to be written
        // before modules() is called.
        data.replace(17, 4, u32(24));
        QCOMPARE(cod::modules(Bytes(data)), mods);
    }

    // With 40 bytes of data, offset 0 is refused and so is 37, which leaves three bytes. Offset 36
    // leaves four and is accepted; its count of 0 gives an empty table.
    void modules_refused()
    {
        QByteArray data(40, '\0');
        data.replace(17, 4, u32(0));
        QVERIFY_THROWS_EXCEPTION(CodError, cod::modules(Bytes(data)));
        data.replace(17, 4, u32(37));  // length - 3
        QVERIFY_THROWS_EXCEPTION(CodError, cod::modules(Bytes(data)));
        data.replace(17, 4, u32(36));  // length - 4: count 0
        QVERIFY(cod::modules(Bytes(data)).isEmpty());
        data.replace(36, 2, u16(2));  // entry 1 has no index byte
        data[38] = 0;
        QVERIFY_THROWS_EXCEPTION(IndexError, cod::modules(Bytes(data)));
        try {
            // The offset is unsigned: 0xFFFFFFF0 lies far past the end and must be refused, not
            // taken as -16.
            data.replace(17, 4, u32(0xFFFFFFF0));
            cod::modules(Bytes(data));
            QFAIL("no error");
        } catch (const CodError& e) {
            QCOMPARE(e.message(), QString::fromUtf8("tabela de módulos fora do arquivo"));
        }
    }

    // A count and two bytes that do not affect the result come first. Each entry is then a length,
    // a name, one more byte without effect, and the id. Names gain a leading "$" and a high byte
    // becomes U+FFFD. Id 0x22000001 is kept, though symbols() drops ids that high.
    void sysvars()
    {
        const QByteArray table = u16(2) + bytes({0xAA, 0xBB}) + bytes({3}) + "ARM" + bytes({0x77}) + u32(0x22000001)
            + bytes({2}) + "X\xe9" + bytes({0x00}) + u32(5);
        const QByteArray data = QByteArray(10, '\0') + table;
        QCOMPARE(cod::sysvars(Bytes(data), 10),
                 (NameTable{{0x22000001, "$ARM"}, {5, QString::fromUtf8("$X\uFFFD")}}));
        QVERIFY(cod::sysvars(Bytes(u16(0)), 0).isEmpty());
        // Without the last byte the final id is cut, a ShortRead. Cutting at 14 leaves the count
        // and the two bytes after it, so the first length byte is missing, an IndexError.
        QVERIFY_THROWS_EXCEPTION(ShortRead, cod::sysvars(Bytes(data.left(data.size() - 1)), 10));
        QVERIFY_THROWS_EXCEPTION(IndexError, cod::sysvars(Bytes(data.left(14)), 10));
    }

    // A record is a 16-bit length and its payload, so an END record with three payload bytes takes
    // five. Framing stops behind the END that fits the kind of body, and next is the offset there.
    // On failure next stays at the record that could not be framed.
    void records_data()
    {
        QTest::addColumn<QByteArray>("code");  // from offset 0; end is its length
        QTest::addColumn<bool>("routine");
        QTest::addColumn<int>("count");  // -1: framing fails
        QTest::addColumn<qint64>("next");
        const QByteArray end_main = record(main_end());
        const QByteArray end_local = record(bytes({0x40, 0x01, 0x3E}));
        QTest::newRow("one END record") << end_main << false << 1 << qint64(5);
        QTest::newRow("records after END unread") << end_main + bytes({0, 0}) << false << 1 << qint64(5);
        QTest::newRow("record up to end") << record(bytes({7})) + end_main << false << 2 << qint64(8);
        // The first record fills 0 to 3. The second needs five bytes but has four, so framing
        // fails and next stays at 4.
        QTest::newRow("record crossing end") << record(bytes({7, 7})) + end_main.left(4) << false << -1 << qint64(4);
        QTest::newRow("length 0") << u16(0) + end_main << false << -1 << qint64(0);
        // Each kind of body passes over the other kind's END as an ordinary record. Both orders
        // give two records and end at 10.
        QTest::newRow("local END in main body") << end_local + end_main << false << 2 << qint64(10);
        QTest::newRow("main END in routine") << end_main + end_local << true << 2 << qint64(10);
        QTest::newRow("short payloads are no END") << record(bytes({0, 1})) + end_main << false << 2 << qint64(9);
        QTest::newRow("nothing") << QByteArray() << false << -1 << qint64(0);
    }

    void records()
    {
        QFETCH(QByteArray, code);
        QFETCH(bool, routine);
        QFETCH(int, count);
        QFETCH(qint64, next);
        const Framed framed = _records(Bytes(code), 0, code.size(), routine);
        // A missing list becomes -1, so that failed framing cannot be confused with an empty list.
        QCOMPARE(framed.recs ? int(framed.recs->size()) : -1, count);
        QCOMPARE(framed.next, next);
    }

    // In a routine the main END is an ordinary record, so framing reaches 5 without a local END.
    // That raises an error, whereas a main body in the same position returns no list.
    void routine_without_end_is_an_error()
    {
        try {
            _records(Bytes(record(main_end())), 0, 5, true);
            QFAIL("no error");
        } catch (const CodError& e) {
            QCOMPARE(e.message(), QString::fromUtf8("rotina local sem END"));
        }
    }

    // A main body is the marker 0D 00 followed by records that frame up to END. In the nested row
    // the outer marker is at 32, its record length at 34 and one filler byte at 36, which puts the
    // inner marker at 37.
    void begins_data()
    {
        QTest::addColumn<QByteArray>("code");  // from offset 32
        QTest::addColumn<QList<qint64>>("begins");
        const QByteArray body = bytes({0x0D, 0x00}) + record(main_end());
        QTest::newRow("none") << QByteArray(10, '\x01') << QList<qint64>{};
        QTest::newRow("one") << body << QList<qint64>{32};
        // The zero length behind the first marker cannot frame, so the search has to go on to the
        // marker at 36.
        QTest::newRow("first cannot frame") << bytes({0x0D, 0x00, 0x00, 0x00}) + body << QList<qint64>{36};
        // The second marker stands inside the first one's record and frames too.
        QTest::newRow("nested") << bytes({0x0D, 0x00}) + record(bytes({0x00}) + body) + record(main_end())
                                << QList<qint64>{32, 37};
        // The byte 0x00 that begins() appends would complete this marker, but it lies at `end`. A
        // marker has to fit wholly before `end`.
        QTest::newRow("marker at end - 1") << bytes({1, 0x0D}) << QList<qint64>{};
    }

    void begins()
    {
        QFETCH(QByteArray, code);
        QFETCH(QList<qint64>, begins);
        const QByteArray data = from_32(code) + bytes({0x00});
        QCOMPARE(begins_of(data, data.size() - 1), begins);
        // Markers below 32 are never looked at.
        const QByteArray early = QByteArray(20, '\0') + bytes({0x0D, 0x00}) + record(main_end()) + QByteArray(20, '\0');
        QCOMPARE(begins_of(early, early.size()), QList<qint64>{});
    }

    void begins_share_framing_of_a_long_chain()
    {
        // 20,000 markers, each the start of a chain of length-13 records
        // ending in one END record: found in one pass, in order.
        QByteArray code;
        for (int i = 0; i < 20000; ++i)
            code += bytes({0x0D, 0x00});
        const QByteArray data = from_32(code + record(main_end())) + bytes({0});
        const QList<qint64> found = begins_of(data, data.size() - 1);
        QVERIFY(!found.isEmpty());
        QVERIFY(std::is_sorted(found.cbegin(), found.cend()));
        // Every offset found is framed again from just behind its marker, as a check that does not
        // rely on the search. The test does not fix how many offsets there are.
        for (const qint64 b : found)
            QVERIFY(_records(Bytes(data), b + 2, data.size() - 1).recs.has_value());
    }
};

// The macro supplies a main without a GUI application. The .moc include after it is needed because
// a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCodBytes)
#include "test_cod_bytes.moc"
