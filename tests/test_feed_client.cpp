/*
 * Runs updater::fetch_release against servers on loopback and checks either the release it returns
 * or the text of the UpdateError it throws. A fetch asks for the manifest first and for its
 * signature second, so the list of requested files tells at which step it stopped. fetch_release
 * takes no address: the feed is shared state, which has to be in place before the call, and the
 * last test swaps it through use_feed and puts it back. The time-out is cut to 2 s where a server
 * stalls, and the expected messages quote that figure.
 */
#include "app/update/feed_client.h"
#include "support/release_site.h"
#include "support/scripted_http_server.h"

#include <QTest>
#include <QThread>

using namespace std::chrono_literals;
using updater::UpdateError;

namespace {

const QString SHA = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
// The installer itself is not requested in these tests; its name, size and digest only have to
// come back from the manifest unchanged.
const updater::FileInfo INSTALLER{QStringLiteral("VYRMonitor-0.4.0-setup.exe"), 4096, SHA};
const QString SIGNATURE = updater::MANIFEST + QStringLiteral(".sig");
// Stops at the opening parenthesis: a row adds the reason and ")" where the wording is fixed, or
// checks this beginning alone where the reason comes from the network layer.
const QString NO_ACCESS = QStringLiteral("sem acesso ao site da Veltrano (");
// Between the pieces of a trickled file: far below the time-out.
constexpr std::chrono::milliseconds TRICKLE_GAP{250};

// The message fetch_release fails with, or "" when it returns a release.
QString fetch_failure()
{
    // Only UpdateError becomes text. An exception of another type leaves this function and fails
    // the test, so it cannot pass for a release.
    try {
        updater::fetch_release();
    } catch (const UpdateError& e) {
        return e.message();
    }
    return {};
}

// `bytes` grown with blanks to exactly `size` bytes (JSON and Base64 readers
// both skip them at the end).
QByteArray padded(QByteArray bytes, qsizetype size)
{
    // It can only grow its input: `size` must be at least bytes.size(), or the result is longer
    // than asked for.
    return bytes + QByteArray(size - bytes.size(), ' ');
}

}  // namespace

class TestFeedClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fetch_release_returns_the_verified_release_off_the_gui_thread()
    {
        ReleaseSite site;
        site.publish("0.4.0", INSTALLER);
        // Written by the job's thread and read here only after wait() has returned, so the two
        // threads do not touch it at once.
        std::optional<updater::Release> release;
        QThread* job = QThread::create([&release] { release = updater::fetch_release(); });
        job->start();
        QVERIFY(job->wait(60000));
        // QThread::create leaves the object to its caller, and it may be deleted only once the
        // thread has finished.
        delete job;
        QVERIFY(release);
        QCOMPARE(release->version, QString("0.4.0"));
        QCOMPARE(release->installer, INSTALLER);
        QCOMPARE(site.server().requested(), (QStringList{updater::MANIFEST, SIGNATURE}));
        // The headers are checked on both requests, for a stale or re-encoded signature would
        // spoil the check as much as such a manifest would.
        for (const auto& request : site.server().requests()) {
            QCOMPARE(request.headers.value("User-Agent"), USER_AGENT);
            QCOMPARE(request.headers.value("Cache-Control"), QString("no-cache"));
            QCOMPARE(request.headers.value("Accept-Encoding"), QString("identity"));
        }
    }

    void fetch_release_outcomes_data()
    {
        QTest::addColumn<QString>("manifest");   // how the manifest is answered
        QTest::addColumn<QString>("signature");  // how its signature is answered
        QTest::addColumn<QString>("expected");   // "" for a release
        QTest::addColumn<bool>("whole");         // else `expected` begins the message
        QTest::addColumn<QStringList>("requested");
        const QStringList both{updater::MANIFEST, SIGNATURE};
        // A manifest that fails on the way ends the fetch before its signature is asked for.
        const QStringList first{updater::MANIFEST};
        const QString absent = QStringLiteral("ainda não há versão publicada no site");
        const QString too_big = QStringLiteral("manifesto grande demais");
        // A 404 on either file means nothing is published yet and has its own message; other error
        // codes are quoted by number.
        QTest::newRow("manifest 404") << "404" << "signed" << absent << true << first;
        QTest::newRow("signature 404") << "signed" << "404" << absent << true << both;
        QTest::newRow("manifest 503") << "503" << "signed" << "o site respondeu 503" << true << first;
        QTest::newRow("signature 500") << "signed" << "500" << "o site respondeu 500" << true << both;
        // Both limits are inclusive: 262,144 bytes (256 KiB) pass and one more is refused, just as
        // 1,024 and 1,025 do for the signature.
        QTest::newRow("manifest of 262,144 bytes") << "262144" << "signed" << "" << true << both;
        QTest::newRow("manifest of 262,145 bytes") << "262145" << "signed" << too_big << true << first;
        QTest::newRow("signature of 1,024 bytes") << "signed" << "1024" << "" << true << both;
        QTest::newRow("signature of 1,025 bytes") << "signed" << "1025" << too_big << true << both;
        // The signature is made over the empty content, so it matches and the fetch gets as far as
        // reading the JSON. The parser's own words stand in the parentheses, hence only the
        // beginning is compared.
        QTest::newRow("empty manifest") << "0" << "signed" << "manifesto inválido: JSON inválido (" << false << both;
        QTest::newRow("silent manifest") << "silence" << "signed" << NO_ACCESS + "nenhum dado em 2 s)" << true << first;
        QTest::newRow("silent signature") << "signed" << "silence" << NO_ACCESS + "nenhum dado em 2 s)" << true << both;
        // The headers are no data of the file: nothing of it came.
        QTest::newRow("manifest headers, then nothing") << "headers" << "signed" << NO_ACCESS + "nenhum dado em 2 s)" << true
                                                        << first;
        QTest::newRow("signature headers, then nothing") << "signed" << "headers" << NO_ACCESS + "nenhum dado em 2 s)"
                                                         << true << both;
        // Bytes keep coming, each well within the time-out, but the whole file
        // would take many times it: cut off as too slow, not as silent.
        const QString too_slow = NO_ACCESS + "transferência lenta demais: não terminou em 2 s)";
        // With a piece every 250 ms about eight fit into the 2 s, so a time-out restarted by each
        // arrival would not fire here.
        QTest::newRow("trickled manifest") << "trickle" << "signed" << too_slow << true << first;
        QTest::newRow("trickled signature") << "signed" << "trickle" << too_slow << true << both;
        // 1,000 bytes announced, 11 sent, the connection closed: a network
        // drop, not a manifest altered.
        QTest::newRow("manifest cut short") << "cut" << "signed" << NO_ACCESS << false << first;
        QTest::newRow("signature cut short") << "signed" << "cut" << NO_ACCESS << false << both;
        QTest::newRow("redirect to http") << "to http" << "signed" << NO_ACCESS << false << first;
        // The redirected manifest is fetched under its new name, while the signature is still
        // asked for under its usual one.
        QTest::newRow("redirect on the site") << "to https" << "signed" << "" << true
                                              << QStringList{updater::MANIFEST, "moved.json", SIGNATURE};
    }

    void fetch_release_outcomes()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, signature);
        QFETCH(QString, expected);
        QFETCH(bool, whole);
        ReleaseSite site;
        // This value reappears as "2 s" in the expected messages; the two must change together.
        site.set_timeout(2s);
        ScriptedHttpServer plain;  // an http address on loopback that must never be asked
        ReleaseServer& server = site.server();
        const QByteArray good = manifest_for("0.4.0", INSTALLER);
        // Follows what is really served, so that the signature below covers the padded or empty
        // manifest and not the original one.
        QByteArray served = good;
        if (manifest == "signed") {
            server.serve(updater::MANIFEST, good);
        } else if (manifest == "404" || manifest == "503") {
            server.serve(updater::MANIFEST, "falhou", manifest.toInt());
        } else if (manifest == "silence") {
            server.silence(updater::MANIFEST);
        } else if (manifest == "headers") {
            server.stall(updater::MANIFEST, good, 0);
        } else if (manifest == "trickle") {
            server.pace(updater::MANIFEST, good, 4, TRICKLE_GAP);
        } else if (manifest == "cut") {
            // Padded to 1000 bytes so that the announced length is known and the 11 bytes sent
            // fall well short of it.
            server.cut(updater::MANIFEST, padded(good, 1000), 11);
        } else if (manifest == "to http") {
            server.redirect(updater::MANIFEST, QStringLiteral("http://127.0.0.1:%1/latest.json").arg(plain.port()));
        } else if (manifest == "to https") {
            server.redirect(updater::MANIFEST, server.base_url() + "moved.json");
            server.serve("moved.json", good);
        } else {
            // What is left are the rows that give a size in bytes; padding keeps the JSON valid,
            // so length alone decides the outcome.
            served = manifest == "0" ? QByteArray() : padded(good, manifest.toInt());
            server.serve(updater::MANIFEST, served);
        }
        // Made only now, when `served` is final. Rows whose manifest fails still sign the good
        // one, which is then not asked for.
        const QByteArray sig = site.signer().signature_file(served);
        if (signature == "signed")
            server.serve(SIGNATURE, sig);
        else if (signature == "silence")
            server.silence(SIGNATURE);
        else if (signature == "headers")
            server.stall(SIGNATURE, sig, 0);
        else if (signature == "trickle")
            server.pace(SIGNATURE, sig, 1, TRICKLE_GAP);
        else if (signature == "cut")
            server.cut(SIGNATURE, padded(sig, 1000), 11);
        else if (signature == "404" || signature == "500")
            server.serve(SIGNATURE, "falhou", signature.toInt());
        else
            server.serve(SIGNATURE, padded(sig, signature.toInt()));

        const QString message = fetch_failure();
        // A partial match also demands the closing parenthesis and at least one character before
        // it: a bare "(" and ")" with no reason between them fails.
        if (whole)
            QCOMPARE(message, expected);
        else
            QVERIFY2(message.startsWith(expected) && message.endsWith(')') && message.size() > expected.size() + 1,
                     qPrintable(message));
        // Qt may send a GET once more on the same connection after following a
        // redirect: what counts is which files are asked for, in what order.
        QStringList asked = server.requested();
        asked.removeDuplicates();
        QTEST(asked, "requested");
        // A fetch that followed the redirect down to http would show here, even if it failed
        // afterwards with the same message.
        QVERIFY(plain.requests().isEmpty());
    }

    void certificates_are_checked_data()
    {
        QTest::addColumn<QString>("certificate_host");
        QTest::addColumn<bool>("trusted");
        // Each row breaks one condition only: here the authority is trusted but the name is wrong,
        // below the name is right but the authority is not trusted.
        QTest::newRow("another host's certificate") << "wrong.example" << true;
        QTest::newRow("an authority not trusted") << "localhost" << false;
    }

    void certificates_are_checked()
    {
        QFETCH(QString, certificate_host);
        QFETCH(bool, trusted);
        ReleaseSite site(certificate_host, trusted);
        site.publish("0.4.0", INSTALLER);
        const QString message = fetch_failure();
        QVERIFY2(message.startsWith(NO_ACCESS) && message.size() > NO_ACCESS.size() + 1, qPrintable(message));
        // Refused in the handshake: not a request reached the server.
        QVERIFY(site.server().requested().isEmpty());
    }

    void transport_failures_are_described_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing listens") << false << NO_ACCESS;
        QTest::newRow("connected but silent") << true << NO_ACCESS + "nenhum dado em 2 s)";
    }

    void transport_failures_are_described()
    {
        QFETCH(bool, listening);
        QFETCH(QString, expected);
        ScriptedHttpServer mute(ScriptedHttpServer::silence());
        // Either a server that accepts and says nothing, or a port nobody listens on.
        const int port = listening ? mute.port() : ScriptedHttpServer::closed_port();
        updater::Feed feed;
        // The address is https, so with the mute server it is the TLS handshake that waits for an
        // answer; the time-out has to cover that stage too.
        feed.base_url = QStringLiteral("https://127.0.0.1:%1/downloads/vyr-monitor/").arg(port);
        feed.timeout = 2s;
        const updater::Feed previous = updater::use_feed(feed);
        const QString message = fetch_failure();
        // Restored before the check, because a failing QVERIFY2 returns at once and would leave
        // this feed to whatever runs next.
        updater::use_feed(previous);
        // Measured against NO_ACCESS, not `expected`: in the silent row `expected` is already the
        // whole message, so nothing longer can be asked of it.
        QVERIFY2(message.startsWith(expected) && message.endsWith(')') && message.size() > NO_ACCESS.size() + 1,
                 qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestFeedClient)
#include "test_feed_client.moc"
