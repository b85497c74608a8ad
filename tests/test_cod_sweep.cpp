// Robustness sweep of the .cod decoder: every truncation and a fixed set of
// byte substitutions of each fixture, and files made to be pathological,
// either decode within the bounds or raise CodError, and nothing else.
#include "app/cod/cod_reader.h"

#include "support/cod_bounds.h"
#include "support/cod_fixtures.h"

#include <QTest>

namespace {

// Empty when the bytes decode within the bounds or raise CodError.
QString outcome_fault(const QByteArray& data)
{
    try {
        return codbounds::violation(cod::decode(data), data.size());
    } catch (const cod::CodError&) {
        return {};
    } catch (const std::exception& e) {
        return QStringLiteral("raised ") + describe_error(e);
    }
}

// Bytes that matter to the format: zero, the terminator, the line breaks,
// END, the routine bit, the magic and all ones.
const QList<char> SUBSTITUTES{0x00, 0x01, 0x0A, 0x0D, 0x3E, 0x40, 0x7F, char(0xFF)};

}  // namespace

class TestCodSweep : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_truncation_data()
    {
        QTest::addColumn<QByteArray>("data");
        for (const auto& [name, data] : codfixtures::all())
            QTest::newRow(qPrintable(name)) << data;
        QTest::newRow("small marker chain") << codfixtures::marker_chain(3);
        QTest::newRow("small synthetic program") << codfixtures::synthetic_program(2000);
    }

    void every_truncation()
    {
        QFETCH(QByteArray, data);
        for (qsizetype length = 0; length <= data.size(); ++length) {
            const QString fault = outcome_fault(data.left(length));
            if (!fault.isEmpty())
                QFAIL(qPrintable(QStringLiteral("first %1 bytes: %2").arg(length).arg(fault)));
        }
    }

    void every_substitution_data()
    {
        every_truncation_data();
    }

    void every_substitution()
    {
        QFETCH(QByteArray, data);
        for (qsizetype at = 0; at < data.size(); ++at) {
            QList<char> values = SUBSTITUTES;
            values.append(char(data[at] ^ 0x40));
            for (const char value : values) {
                QByteArray changed = data;
                changed[at] = value;
                const QString fault = outcome_fault(changed);
                if (!fault.isEmpty())
                    QFAIL(qPrintable(QStringLiteral("byte %1 set to 0x%2: %3")
                                         .arg(at)
                                         .arg(quint8(value), 2, 16, QLatin1Char('0'))
                                         .arg(fault)));
            }
        }
    }

    void pathological_files_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("a megabyte of BEGIN markers") << codfixtures::marker_chain(4000);
        QTest::newRow("one record of NOT opcodes") << codfixtures::not_record();
        QTest::newRow("20,000 nested IFs") << codfixtures::nested_ifs(20000);
        QTest::newRow("a four-megabyte program") << codfixtures::synthetic_program(4 << 20);
    }

    void pathological_files()
    {
        QFETCH(QByteArray, data);
        const cod::Program program = cod::decode(data);
        QCOMPARE(codbounds::violation(program, data.size()), QString());
    }
};

QTEST_GUILESS_MAIN(TestCodSweep)
#include "test_cod_sweep.moc"
