#include "app/core/crypto.h"
#include "app/util/errors.h"
#include "platform/data_protection.h"
#include "support/scoped_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestCrypto : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<ScopedEnv> config_home_;

private Q_SLOTS:
    void initTestCase()
    {
        config_home_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", QFile::encodeName(home_.path()));
    }

    void empty_is_empty()
    {
        QCOMPARE(protect(QString()), QString());
        QCOMPARE(unprotect(QString()), QString());
        // No key was needed for that.
        QVERIFY(!QFile::exists(platform::protection_key_path()));
    }

    void round_trip()
    {
        const QString secret = QString::fromUtf16(u"senha-çãé €");
        const QString stored = protect(secret);
        QVERIFY(QRegularExpression(QStringLiteral("^dpapi:[A-Za-z0-9+/]+=*$")).match(stored).hasMatch());
        QVERIFY(!stored.contains(secret));
        QVERIFY(!QByteArray::fromBase64(stored.mid(6).toLatin1()).contains(secret.toUtf8()));
        QCOMPARE(unprotect(stored), secret);
        QVERIFY(protect(secret) != stored);  // a fresh nonce every time
    }

    void key_file_is_private()
    {
        protect(QStringLiteral("x"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(platform::protection_key_path()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(info.st_size, 32);
    }

    void another_key_is_refused()
    {
        const QString stored = protect(QStringLiteral("segredo"));
        QTemporaryDir other;
        const ScopedEnv elsewhere("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
        QVERIFY_THROWS_EXCEPTION(OSError, unprotect(stored));
    }

    void damaged_blob_is_refused()
    {
        QString stored = protect(QStringLiteral("segredo"));
        QByteArray blob = QByteArray::fromBase64(stored.mid(6).toLatin1());
        blob[blob.size() / 2] = char(blob[blob.size() / 2] ^ 1);
        QVERIFY_THROWS_EXCEPTION(OSError, unprotect(QStringLiteral("dpapi:") + QString::fromLatin1(blob.toBase64())));
        QVERIFY_THROWS_EXCEPTION(OSError, unprotect(QStringLiteral("dpapi:AAAA")));
    }

    void stored_forms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("password");  // null: refused with ValueError
        QTest::addColumn<QString>("message");   // expected message when fixed
        const QString unknown = QStringLiteral("Formato de senha salva desconhecido");
        const QString keyring = QStringLiteral("Senha não encontrada no chaveiro do sistema");
        QTest::newRow("b64 empty") << "b64:" << "" << "";
        QTest::newRow("b64 text") << "b64:c2VuaGE=" << "senha" << "";
        QTest::newRow("b64 accents") << "b64:w6fDo28=" << QString::fromUtf16(u"ção") << "";
        QTest::newRow("b64 junk skipped") << "b64:c2V*u aG\nE=" << "senha" << "";
        QTest::newRow("b64 ends at the padded group") << "b64:YQ==YWJj" << "a" << "";
        QTest::newRow("b64 early pad skipped") << "b64:=YQ==" << "a" << "";
        QTest::newRow("b64 data after a lone pad") << "b64:YW=Jj" << "abc" << "";
        QTest::newRow("b64 unpadded group") << "b64:YQ" << QString() << "";
        QTest::newRow("b64 lone character") << "b64:YWJjZ" << QString() << "";
        QTest::newRow("b64 beyond ascii") << QString::fromUtf16(u"b64:YWJj\u00e9") << QString() << "";
        QTest::newRow("b64 not utf-8") << "b64:/w==" << QString() << "";
        QTest::newRow("dpapi lone character") << "dpapi:QUJDR" << QString() << "";
        QTest::newRow("keyring") << "keyring:" << QString() << keyring;
        QTest::newRow("keyring id") << "keyring:robo-1" << QString() << keyring;
        QTest::newRow("capital prefix") << "DPAPI:AAAA" << QString() << unknown;
        QTest::newRow("blank before prefix") << " dpapi:AAAA" << QString() << unknown;
        QTest::newRow("plain text") << "senha" << QString() << unknown;
    }

    void stored_forms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, password);
        QFETCH(QString, message);
        if (!password.isNull()) {
            QCOMPARE(unprotect(stored), password);
            return;
        }
        try {
            unprotect(stored);
            QFAIL("accepted");
        } catch (const ValueError& e) {
            if (!message.isEmpty())
                QCOMPARE(e.message(), message);
        }
    }
};

QTEST_GUILESS_MAIN(TestCrypto)
#include "test_crypto.moc"
