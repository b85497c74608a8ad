// The words a refused system call reaches the user in: Portuguese reasons for
// the failures met on files, the file named before them.
#include "app/core/config.h"
#include "app/util/errors.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using platform::SystemError;

// The first two tests build the error from a code and need no file. The last one goes through
// save_config, so the code comes from a call the system really refused.
class TestSystemError : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The errno macros are used because their numbers differ between platforms.
    void common_failures_read_in_portuguese_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no space") << ENOSPC << "Não há mais espaço no dispositivo";
        QTest::newRow("quota") << EDQUOT << "Cota de disco excedida";
        QTest::newRow("no permission") << EACCES << "Permissão negada";
        QTest::newRow("not permitted") << EPERM << "Operação não permitida";
        QTest::newRow("read-only file system") << EROFS << "Sistema de arquivos somente para leitura";
        QTest::newRow("not a folder") << ENOTDIR << "Não é uma pasta";
        QTest::newRow("a folder") << EISDIR << "É uma pasta";
        QTest::newRow("exists") << EEXIST << "Já existe";
        QTest::newRow("not found") << ENOENT << "Arquivo ou pasta não encontrado";
        QTest::newRow("input/output") << EIO << "Erro de entrada/saída";
        QTest::newRow("too many open files") << EMFILE << "Arquivos abertos demais";
        // A process at its own limit and a system at its limit get the same words, so the text
        // alone does not tell the two codes apart.
        QTest::newRow("too many open in the system") << ENFILE << "Arquivos abertos demais";
    }

    void common_failures_read_in_portuguese()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        const SystemError error = SystemError::from_code(QStringLiteral("/dados/config.tmp"), code);
        QCOMPARE(error.code(), code);
        // The message is the path, a colon and a blank, then the reason. wording() gives the
        // reason without the path.
        QCOMPARE(error.message(), QStringLiteral("/dados/config.tmp: ") + reason);
        QCOMPARE(SystemError::wording(code), reason);
    }

    // A code without words of ours keeps the platform's, with its number.
    void other_failures_keep_the_platforms_words()
    {
        // EFBIG is absent from the table above, which is what makes it take the fallback. On
        // Linux, where it is 27, the message starts "/dados/x: [Errno 27] ".
        const SystemError error = SystemError::from_code(QStringLiteral("/dados/x"), EFBIG);
        QCOMPARE(error.message(),
                 QStringLiteral("/dados/x: [Errno %1] ").arg(EFBIG) + QString::fromLocal8Bit(std::strerror(EFBIG)));
    }

    void a_refused_save_names_the_file_in_portuguese_data()
    {
        QTest::addColumn<QString>("folder");  // under the temporary folder
        QTest::addColumn<QString>("reason");
        // "arquivo" is created as a plain file by the test, so a path below it fails with ENOTDIR.
        // "sumiu" is not created, so a path below it fails with ENOENT.
        QTest::newRow("the folder is a file") << "arquivo" << "Não é uma pasta";
        QTest::newRow("the folder is missing") << "sumiu" << "Arquivo ou pasta não encontrado";
    }

    // Real calls refused by the system, as the settings box shows them.
    void a_refused_save_names_the_file_in_portuguese()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QTemporaryDir root;
        QFile file(root.filePath(QStringLiteral("arquivo")));
        // The file has to exist before the save, or both rows would fail for a missing folder.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString path = QDir(root.filePath(folder)).filePath(QStringLiteral("config.json"));
        // The save is refused while writing config.tmp beside the target, so the message names
        // that file and not config.json.
        const QString temporary = QDir(root.filePath(folder)).filePath(QStringLiteral("config.tmp"));
        try {
            save_config(AppConfig{}, path);
            // Reached only when nothing was thrown, so a save that succeeds cannot pass unnoticed.
            QFAIL("saved");
        } catch (const OSError& e) {
            QCOMPARE(e.message(), QStringLiteral("Não foi possível gravar '%1': %2").arg(temporary, reason));
        }
    }
};

QTEST_MAIN(TestSystemError)
#include "test_system_error.moc"
