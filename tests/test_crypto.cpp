/*
 * Exercises protect() and unprotect(), the pair that turns a password into its stored text and
 * back, along with the key file they share. A stored password is "dpapi:" plus base64, while
 * unprotect() also reads the plain "b64:" form and refuses the rest by exception. The key's place
 * follows XDG_CONFIG_HOME, so one temporary folder serves the whole run, and a test that needs
 * another key, or none, points the variable elsewhere for its own scope. Qt Test runs the slots in
 * the order they are declared, and the first test depends on that.
 */
#include "app/core/crypto.h"
#include "app/util/errors.h"
#include "platform/data_protection.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestCrypto : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Declared after home_ and so destroyed before it: the variable's override ends while the
    // folder it names still exists.
    std::unique_ptr<ScopedEnv> config_home_;

private Q_SLOTS:
    void initTestCase()
    {
        config_home_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", QFile::encodeName(home_.path()));
    }

    // Has to stay the first test: a non-empty protect() creates the key file, and the last check
    // here would then fail.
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
        // Base64 may end in padding but hold none in the middle.
        QVERIFY(QRegularExpression(QStringLiteral("^dpapi:[A-Za-z0-9+/]+=*$")).match(stored).hasMatch());
        QVERIFY(!stored.contains(secret));
        // mid(6) drops the six characters of "dpapi:". Looking into the decoded bytes as well
        // rules out a password that was merely encoded.
        QVERIFY(!QByteArray::fromBase64(stored.mid(6).toLatin1()).contains(secret.toUtf8()));
        QCOMPARE(unprotect(stored), secret);
        QVERIFY(protect(secret) != stored);  // a fresh nonce every time
    }

    void key_file_is_private()
    {
        protect(QStringLiteral("x"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(platform::protection_key_path()).constData(), &info), 0);
        // The mask drops the file-type bits that st_mode also carries, leaving the permissions:
        // read and write for the owner, nothing for others.
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(info.st_size, 32);
    }

    // A crash while the key was written leaves a file that holds no key: no
    // password can depend on it, so a fresh key takes its place.
    void key_file_without_a_key_is_replaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("short") << QByteArray(5, 'k');
    }

    void key_file_without_a_key_is_replaced()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        const ScopedEnv elsewhere("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
        // QFile does not create missing folders, so the key's folder must exist before the file
        // can be planted in it.
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("VYRMonitor"))));
        // Asked for after the variable is changed, so the path lies in this row's own folder.
        QFile key(platform::protection_key_path());
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write(content);
        key.close();

        const QString stored = protect(QStringLiteral("segredo"));
        QCOMPARE(unprotect(stored), QStringLiteral("segredo"));
        // The file grew from 0 or 5 bytes to a full key of 32, so the key was saved and not just
        // held in memory.
        QCOMPARE(QFileInfo(key.fileName()).size(), 32);
    }

    // Copies of the program that start at the same moment end up with one
    // key between them: what each protected, each can read back.
    void copies_starting_together_share_one_key()
    {
        constexpr int COPIES = 3;
        // A race shows only now and then, hence many trials. Each has a new folder, so the copies
        // start without a key every time.
        for (int trial = 0; trial < 20; ++trial) {
            QTemporaryDir folder;
            const ScopedEnv elsewhere("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
            // The pipe is a starting gate. The copies block reading it, and nothing is ever
            // written: the read ends when the last write end is closed. That is why each copy
            // first closes the write end it inherited.
            int start[2];
            QCOMPARE(::pipe(start), 0);
            QList<pid_t> copies;
            for (int copy = 0; copy < COPIES; ++copy) {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    ::close(start[1]);
                    char go;
                    (void)::read(start[0], &go, 1);  // returns when the test lets every copy go
                    int status = 1;
                    // No exception may leave the child, or it would carry on as a second test run.
                    // The file closes at the end of this block, before _exit(), which skips
                    // destructors and so leaves the shared folder in place for the parent.
                    try {
                        QFile out(folder.filePath(QStringLiteral("stored-%1").arg(copy)));
                        if (out.open(QIODevice::WriteOnly) && out.write(protect(QStringLiteral("senha %1").arg(copy)).toLatin1()) > 0)
                            status = 0;
                    } catch (...) {
                    }
                    ::_exit(status);
                }
                QVERIFY(pid > 0);
                copies.append(pid);
            }
            ::close(start[0]);
            ::close(start[1]);
            for (const pid_t pid : copies) {
                int status = -1;
                QCOMPARE(::waitpid(pid, &status, 0), pid);
                QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QStringLiteral("trial %1").arg(trial)));
            }
            // Read back only after all copies have ended. Had two of them protected with different
            // keys, the one key left on disk could not open both texts.
            for (int copy = 0; copy < COPIES; ++copy) {
                QFile in(folder.filePath(QStringLiteral("stored-%1").arg(copy)));
                QVERIFY(in.open(QIODevice::ReadOnly));
                QCOMPARE(unprotect(QString::fromLatin1(in.readAll())), QStringLiteral("senha %1").arg(copy));
            }
        }
    }

    void another_key_is_refused()
    {
        const QString stored = protect(QStringLiteral("segredo"));
        QTemporaryDir other;
        // From here the key that protected the text is out of reach, as the new folder holds no
        // copy of it.
        const ScopedEnv elsewhere("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
        QVERIFY_THROWS_EXCEPTION(OSError, unprotect(stored));
    }

    void damaged_blob_is_refused()
    {
        QString stored = protect(QStringLiteral("segredo"));
        QByteArray blob = QByteArray::fromBase64(stored.mid(6).toLatin1());
        // Flips the lowest bit of the middle byte. The length and the base64 stay valid, so only a
        // check of the content can notice.
        blob[blob.size() / 2] = char(blob[blob.size() / 2] ^ 1);
        QVERIFY_THROWS_EXCEPTION(OSError, unprotect(QStringLiteral("dpapi:") + QString::fromLatin1(blob.toBase64())));
        // Valid base64 again, but just three bytes long.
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
        // Characters outside the alphabet are skipped: without the star, the blank and the line
        // break this is "c2VuaGE=".
        QTest::newRow("b64 junk skipped") << "b64:c2V*u aG\nE=" << "senha" << "";
        // "YQ==" completes a group and ends the data, so "YWJj" after it is not read.
        QTest::newRow("b64 ends at the padded group") << "b64:YQ==YWJj" << "a" << "";
        QTest::newRow("b64 early pad skipped") << "b64:=YQ==" << "a" << "";
        // A single pad after two characters does not complete the group. It is skipped, and "YWJj"
        // gives "abc".
        QTest::newRow("b64 data after a lone pad") << "b64:YW=Jj" << "abc" << "";
        QTest::newRow("b64 unpadded group") << "b64:YQ" << QString() << "";
        QTest::newRow("b64 lone character") << "b64:YWJjZ" << QString() << "";
        // Unlike the star above, a character beyond ASCII is refused, not skipped.
        QTest::newRow("b64 beyond ascii") << QString::fromUtf16(u"b64:YWJj\u00e9") << QString() << "";
        // Decodes to the single byte 0xFF, which no UTF-8 text contains.
        QTest::newRow("b64 not utf-8") << "b64:/w==" << QString() << "";
        // Broken base64 is a ValueError even behind "dpapi:", while a blob that decodes but cannot
        // be opened is an OSError.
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
        // Null and empty differ here: the "b64 empty" row expects an empty password, which is not
        // null, and must be accepted.
        if (!password.isNull()) {
            QCOMPARE(unprotect(stored), password);
            return;
        }
        try {
            unprotect(stored);
            QFAIL("accepted");
        } catch (const ValueError& e) {
            // Rows without a message check the exception's type alone.
            if (!message.isEmpty())
                QCOMPARE(e.message(), message);
        }
    }
};

QTEST_GUILESS_MAIN(TestCrypto)
#include "test_crypto.moc"
