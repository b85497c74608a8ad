#include "app/ftp/ftp_client.h"

#include "support/error_kind.h"
#include "support/scripted_ftp_peer.h"

#include <QTest>

#include <stdexcept>

using Reply = ScriptedFtpPeer::Reply;
using Rules = ScriptedFtpPeer::Rules;

// Lets Reply be a column type of the QTest data tables below.
Q_DECLARE_METATYPE(Reply)

namespace {

// Generous, for tests where no time-out is due; those that wait for one use 300 ms instead.
constexpr net::Timeout TIMEOUT{5000};

// The error kind of an NLST the peer answers with reply ("" for none), each
// listed line handed to on_line; afterwards the control connection must
// still be in step.
QString listing_with(const Reply& reply, const FtpClient::LineHandler& on_line)
{
    ScriptedFtpPeer peer;
    peer.on(QStringLiteral("NLST"), reply);
    FtpClient client(TIMEOUT);
    client.connect(peer.host(), peer.port());
    // error_kind turns the exception into a name, so the check below runs after a failed listing
    // as well.
    const QString error = error_kind([&] { client.list_lines(QStringLiteral("NLST"), on_line); });
    // A leftover reply would be read here in place of the right one, for example "226 Done"
    // instead of "200 Type set". The text returned then matches no row's expected error.
    if (client.completion_command(QStringLiteral("TYPE I")) != u"200 Type set")
        return QStringLiteral("out of step");
    return error;
}

}  // namespace

class TestFtpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void greeting_data()
    {
        QTest::addColumn<Reply>("greeting");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("welcome");
        QTest::newRow("one line") << Reply::line("220 Pronto") << "" << "220 Pronto";
        // "220-ainda" repeats the code but has a hyphen after it, so the reply goes on; "220
        // Pronto" ends it. The lines are kept whole and joined by line feeds.
        QTest::newRow("multi-line, ends at the code followed by a blank")
            << Reply::lines({"220-Bem-vindo", " Sys_id: C5G-01", "220-ainda", "220 Pronto"}) << ""
            << "220-Bem-vindo\n Sys_id: C5G-01\n220-ainda\n220 Pronto";
        // The first digit picks the error type: 4 for a refusal that may pass, 5 for a lasting
        // one.
        QTest::newRow("class 4") << Reply::line("421 Ocupado") << "FtpTransientError" << "";
        QTest::newRow("class 5") << Reply::line("530 Fora") << "FtpPermanentError" << "";
        QTest::newRow("no digits") << Reply::line("Hello there") << "FtpProtocolError" << "";
        QTest::newRow("closed before greeting") << Reply::closing() << "ConnectionClosedError" << "";
        QTest::newRow("silent server") << Reply::silence() << "TimeoutError" << "";
        // Data keeps coming, so it is a limit on the reply, and not silence, that has to end this
        // one.
        QTest::newRow("multi-line greeting that never ends")
            << Reply::endless_reply("220-Bem-vindo ao controlador\r\n") << "FtpProtocolError" << "";
    }

    void greeting()
    {
        QFETCH(Reply, greeting);
        QFETCH(QString, error);
        QFETCH(QString, welcome);
        ScriptedFtpPeer peer;
        peer.set_greeting(greeting);
        // Short only for the row that must wait it out; elsewhere a slow machine should not turn
        // into a time-out.
        FtpClient client(net::Timeout(error == u"TimeoutError" ? 300 : 5000));
        QCOMPARE(error_kind([&] { client.connect(peer.host(), peer.port()); }), error);
        // A refused greeting is not kept as the welcome, though its text did arrive.
        QCOMPARE(client.welcome(), welcome);
        QCOMPARE(client.is_open(), error.isEmpty());
    }

    void login_data()
    {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("error");
        QTest::newRow("user and password") << Rules{} << "robo" << QStringList{"USER robo", "PASS s3nha"} << "";
        QTest::newRow("empty user is anonymous") << Rules{} << "" << QStringList{"USER anonymous", "PASS s3nha"} << "";
        // A 230 to USER completes the login, so the password is not sent at all.
        QTest::newRow("no password asked") << Rules{{"USER", Reply::line("230 Ok")}} << "robo" << QStringList{"USER robo"} << "";
        // The account is sent empty, which leaves the blank after ACCT in the command.
        QTest::newRow("account asked") << Rules{{"PASS", Reply::line("332 Conta?")}} << "robo"
                                       << QStringList{"USER robo", "PASS s3nha", "ACCT "} << "";
        QTest::newRow("account refused") << Rules{{"PASS", Reply::line("332 Conta?")}, {"ACCT", Reply::line("530 Não")}} << "robo"
                                         << QStringList{"USER robo", "PASS s3nha", "ACCT "} << "FtpPermanentError";
        // Class 3 once more after ACCT ends the login with an error; it does not start another
        // round of questions.
        QTest::newRow("still asking after the account")
            << Rules{{"PASS", Reply::line("332 Conta?")}, {"ACCT", Reply::line("331 De novo")}} << "robo"
            << QStringList{"USER robo", "PASS s3nha", "ACCT "} << "FtpReplyError";
        QTest::newRow("password refused") << Rules{{"PASS", Reply::line("530 Login incorrect.")}} << "robo"
                                          << QStringList{"USER robo", "PASS s3nha"} << "FtpPermanentError";
        QTest::newRow("busy") << Rules{{"USER", Reply::line("421 Too many users")}} << "robo" << QStringList{"USER robo"}
                              << "FtpTransientError";
    }

    void login()
    {
        QFETCH(Rules, rules);
        QFETCH(QString, user);
        QFETCH(QStringList, sent);
        QFETCH(QString, error);
        ScriptedFtpPeer peer;
        peer.on(rules);
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        QCOMPARE(error_kind([&] { client.login(user, QStringLiteral("s3nha")); }), error);
        // A refused login leaves the connection open, so QUIT still reaches the peer and closes
        // the list compared below.
        client.quit();
        QCOMPARE(peer.commands(), sent + QStringList{"QUIT"});
    }

    void replies_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        // 4 characters of "200 " plus 8186 make 8190, and CR LF brings the line to 8192. The limit
        // counts the line end and is inclusive.
        const QString longest = QStringLiteral("200 ") + QString(8186, u'x');  // 8192 with CR LF
        QTest::newRow("completion") << Reply::line("200 Ok") << "" << "200 Ok";
        QTest::newRow("multi-line joined by line feeds") << Reply::lines({"211-Status", "211 End"}) << "" << "211-Status\n211 End";
        QTest::newRow("line of 8192 with its end") << Reply::line(longest) << "" << longest;
        QTest::newRow("line of 8193 with its end") << Reply::line(longest + u'x') << "FtpError" << "";
        Reply lf_only;
        lf_only.raw = "200 Ok\n";
        QTest::newRow("LF alone ends a line") << lf_only << "" << "200 Ok";
        // Classes 1 and 3 are well-formed replies, only not the completion asked for, so they give
        // FtpReplyError; a class outside 1 to 5 is a protocol error.
        QTest::newRow("class 3 where a completion is due") << Reply::line("350 Mais") << "FtpReplyError" << "";
        QTest::newRow("class 1 where a completion is due") << Reply::line("150 Mais") << "FtpReplyError" << "";
        QTest::newRow("class 4") << Reply::line("450 Depois") << "FtpTransientError" << "";
        QTest::newRow("class 5") << Reply::line("550 Nunca") << "FtpPermanentError" << "";
        QTest::newRow("no digits") << Reply::line("oops") << "FtpProtocolError" << "";
        QTest::newRow("class 6") << Reply::line("600 ?") << "FtpProtocolError" << "";
        // The hyphen promises more lines, so the end of the connection here is a loss and not the
        // end of a reply.
        QTest::newRow("closed mid-reply") << Reply::closing("211-Status\r\n") << "ConnectionClosedError" << "";
        QTest::newRow("silent") << Reply::silence() << "TimeoutError" << "";

        // Filled to one line below the limit, so the closing "211 Fim" makes exactly
        // MAX_REPLY_LINES; the row after next slips one more line in before it.
        QStringList most_lines{"211-Status"};
        while (most_lines.size() < FtpClient::MAX_REPLY_LINES - 1)
            most_lines.append(QStringLiteral(" linha %1").arg(most_lines.size()));
        QTest::newRow("MAX_REPLY_LINES lines") << Reply::lines(most_lines + QStringList{"211 Fim"}) << ""
                                               << (most_lines + QStringList{"211 Fim"}).join(u'\n');
        QTest::newRow("one line more") << Reply::lines(most_lines + QStringList{" mais", "211 Fim"}) << "FtpProtocolError"
                                       << "";
        // Lines of 8000 characters stay below the 8192 allowed for one line, so it is the sum of
        // them that must be refused.
        QStringList wide{"211-Status"};
        while (wide.join(u'\n').size() <= FtpClient::MAX_REPLY_BYTES)
            wide.append(QString(8000, u'w'));
        QTest::newRow("over MAX_REPLY_BYTES") << Reply::lines(wide + QStringList{"211 Fim"}) << "FtpProtocolError" << "";
        QTest::newRow("never ends") << Reply::endless_reply("211-Mais uma linha\r\n") << "FtpProtocolError" << "";
    }

    void replies()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        QFETCH(QString, text);
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("NOOP"), reply);
        FtpClient client(net::Timeout(error == u"TimeoutError" ? 300 : 5000));
        client.connect(peer.host(), peer.port());
        // Stays empty when the command throws, which is why the error rows expect an empty text.
        QString answer;
        QCOMPARE(error_kind([&] { answer = client.completion_command(QStringLiteral("NOOP")); }), error);
        QCOMPARE(answer, text);
    }

    // The rest of a reply past the caps would be taken for the next reply.
    void endless_reply_closes_the_connection()
    {
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("NOOP"), Reply::endless_reply("211-Mais uma linha\r\n"));
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        // The client closes by itself as part of raising this error; the caller does not have to.
        QVERIFY_THROWS_EXCEPTION(FtpProtocolError, client.command(QStringLiteral("NOOP")));
        QVERIFY(!client.is_open());
    }

    // A trickle of bytes, each well within the time-out, ends at the
    // exchange's or the transfer's deadline, long before the last byte.
    void trickling_server_meets_the_deadline_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<Reply>("reply");
        // 306 bytes at one every 20 ms take about 6 s, twenty times the 300 ms allowed. The
        // listing (20 names of 15 bytes) and the retrieval come to 300 bytes each, so they last
        // about as long.
        const QByteArray line = "220 " + QByteArray(300, 'x') + "\r\n";
        const QByteArray names = QByteArray("history_1.log\r\n").repeated(20);
        QTest::newRow("greeting") << "greeting" << Reply::trickled(line, 20);
        // Inside a reply opened by "200-", the line starting with "220 " carries another code and
        // does not end it; only the trickled "200 Ok" would.
        QTest::newRow("reply") << "NOOP" << Reply::trickled("200-" + line + "200 Ok\r\n", 20);
        QTest::newRow("listing") << "NLST" << Reply::trickled_transfer(names, 20);
        QTest::newRow("retrieval") << "RETR" << Reply::trickled_transfer(QByteArray(300, 'r'), 20);
    }

    void trickling_server_meets_the_deadline()
    {
        QFETCH(QString, step);
        QFETCH(Reply, reply);
        ScriptedFtpPeer peer;
        if (step == u"greeting")
            peer.set_greeting(reply);
        else
            peer.on(step, reply);
        FtpClient client(net::Timeout(300));
        // In the greeting row connect() itself throws, so none of the steps below is reached.
        const QString failure = error_kind([&] {
            client.connect(peer.host(), peer.port());
            if (step == u"NOOP")
                client.command(QStringLiteral("NOOP"));
            else if (step == u"NLST")
                client.nlst();
            else if (step == u"RETR")
                client.retrieve(QStringLiteral("a.log"));
        });
        QCOMPARE(failure, QStringLiteral("TimeoutError"));
        client.close();
        // The whole scripted answer: the control replies plus, for a transfer, its data. A plain
        // reply has no data and adds nothing. Having sent less than this, the peer was cut off
        // before its last byte.
        const qint64 wire = step == u"greeting" ? reply.raw.size() : reply.raw.size() + reply.data.value_or(QByteArray()).size();
        QVERIFY2(peer.bytes_sent() < wire, qPrintable(QStringLiteral("%1 of %2").arg(peer.bytes_sent()).arg(wire)));
    }

    // A server that sends nothing is told as a silence, one that trickles as
    // too slow; either way the session ends there: its late answer would be
    // taken for the next command's, and a QUIT would only wait once more.
    void timed_out_session_is_closed_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        // "0.3 s" is the 300 ms given to the client below; change both together.
        const QString silence = QStringLiteral("Tempo de espera esgotado (0.3 s) ao receber os dados da transferência FTP");
        QTest::newRow("silent reply") << "NOOP" << Reply::silence()
                                      << "Tempo total esgotado (0.3 s) aguardando a resposta do servidor FTP";
        // The first byte would come after 60 s, so the client sees an opened transfer with nothing
        // in it, a different message from the trickled one.
        QTest::newRow("silent listing") << "NLST" << Reply::trickled_transfer("a.log\r\n", 60000) << silence;
        QTest::newRow("silent retrieval") << "RETR" << Reply::trickled_transfer("r", 60000) << silence;
        // One byte every 20 ms is 50 bytes a second, far below the floor of 64 KiB/s that the
        // message names. Data does arrive, so this must not be reported as silence.
        QTest::newRow("trickled retrieval") << "RETR" << Reply::trickled_transfer(QByteArray(300, 'r'), 20)
                                            << "Transferência FTP lenta demais (abaixo de 64 KiB/s)";
    }

    void timed_out_session_is_closed()
    {
        QFETCH(QString, step);
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        ScriptedFtpPeer peer;
        peer.on(step, reply);
        FtpClient client(net::Timeout(300));
        client.connect(peer.host(), peer.port());
        try {
            if (step == u"NOOP")
                client.command(QStringLiteral("NOOP"));
            else if (step == u"NLST")
                client.nlst();
            else
                client.retrieve(QStringLiteral("a.log"));
            QFAIL("no time-out");
        } catch (const net::TimeoutError& e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY(!client.is_open());
        // On a session already closed this must neither throw nor send a QUIT.
        client.quit_quietly();
        if (step == u"NOOP") {
            // The mute server hears everything the client still sends.
            QTest::qWait(100);
            // The short wait gives a stray QUIT time to arrive; without it the list could be read
            // too early and the check would pass by chance.
            QCOMPARE(peer.commands(), QStringList{"NOOP"});
        }
    }

    // Longer than the time-out, but steadily above the floor rate.
    void slow_steady_transfer_completes()
    {
        // 512 KiB, sent in 16 pieces of 32 KiB with 100 ms between them: about 1.5 s in all, three
        // times the time-out, at roughly 320 KiB/s. A fixed deadline for the whole transfer would
        // cut it off.
        const QByteArray content = QByteArray(32 * 1024, 's').repeated(16);
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("RETR"), Reply::trickled_transfer(content, 100, 32 * 1024));
        FtpClient client(net::Timeout(500));
        client.connect(peer.host(), peer.port());
        QCOMPARE(client.retrieve(QStringLiteral("a.log")), content);
    }

    void error_carries_the_whole_reply()
    {
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("NOOP"), Reply::lines({"550-Primeira", "550 Última"}));
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        try {
            client.command(QStringLiteral("NOOP"));
            QFAIL("no error");
        } catch (const FtpPermanentError& e) {
            // The lines are joined as in a normal reply, so a reason given before the last line is
            // not lost.
            QCOMPARE(e.message(), QStringLiteral("550-Primeira\n550 Última"));
        }
    }

    void unsafe_commands_are_refused_before_sending_data()
    {
        QTest::addColumn<QString>("command");
        // Sent as it stands, this would reach the server as two commands, the second one a
        // deletion.
        QTest::newRow("CR LF smuggling a second command") << QStringLiteral("PASS segredo\r\nDELE x");
        QTest::newRow("lone LF") << QStringLiteral("PASS seg\nredo");
        QTest::newRow("lone CR") << QStringLiteral("PASS seg\rredo");
        // Commands go out as Latin-1, which has the accented letters used elsewhere in these tests
        // but no euro sign.
        QTest::newRow("outside Latin-1") << QStringLiteral("PASS segredo€");
    }

    void unsafe_commands_are_refused_before_sending()
    {
        QFETCH(QString, command);
        ScriptedFtpPeer peer;
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        try {
            client.command(command);
            QFAIL("no error");
        } catch (const ValueError& e) {
            // "seg" and not "segredo": two rows break the word in the middle, and a search for the
            // whole word would miss a leaked half. The verb stays in the message so that the
            // caller can tell which command was refused.
            QVERIFY(!e.message().contains(QStringLiteral("seg")));
            QVERIFY(e.message().contains(QStringLiteral("PASS")));
        }
        // The connection is still in step: nothing of the refused command went out.
        QCOMPARE(client.completion_command(QStringLiteral("TYPE I")), QStringLiteral("200 Type set"));
        QCOMPARE(peer.commands(), QStringList{"TYPE I"});
    }

    void password_never_in_error_text()
    {
        ScriptedFtpPeer peer;
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        try {
            client.login(QStringLiteral("robo"), QStringLiteral("abc\r\nDELE x"));
            QFAIL("no error");
        } catch (const ValueError& e) {
            QVERIFY(!e.message().contains(QStringLiteral("abc")));
            // what() is a separate way out for the text, often the one that ends up in a log, so
            // it is checked as well.
            QVERIFY(!QString::fromUtf8(e.what()).contains(QStringLiteral("abc")));
        }
        // USER had already gone when the password was refused; PASS was stopped before sending any
        // part of it.
        QCOMPARE(peer.commands(), QStringList{"USER robo"});
    }

    void latin1_text_both_ways()
    {
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("CWD"), Reply::line("250 Pasta ação"));
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        // Accented letters take one byte in Latin-1 and two in UTF-8, so a mismatch in either
        // direction would garble the command or the reply.
        QCOMPARE(client.completion_command(QStringLiteral("CWD Relatório")), QStringLiteral("250 Pasta ação"));
        QCOMPARE(peer.commands(), QStringList{"CWD Relatório"});
    }

    void passive_set_up_data()
    {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("error");
        // The peer announces an address it does not listen on. Only the port of the 227 may be
        // used, with the host of the control connection; the listing arriving at all proves it.
        QTest::newRow("227 naming another address: the control peer is used") << Rules{} << "10.9.8.7" << "";
        QTest::newRow("227 without numbers") << Rules{{"PASV", Reply::line("227 Entering Passive Mode")}} << "" << "FtpProtocolError";
        // The last two numbers give the port as high * 256 + low: 300 * 256 + 1 = 76801, above the
        // highest port, 65535.
        QTest::newRow("227 with a port out of range")
            << Rules{{"PASV", Reply::line("227 Entering Passive Mode (127,0,0,1,300,1)")}} << "" << "FtpProtocolError";
        // A 200 is a success but carries no port, so the class alone is not enough here.
        QTest::newRow("other completion code") << Rules{{"PASV", Reply::line("200 Ok")}} << "" << "FtpReplyError";
        QTest::newRow("refused") << Rules{{"PASV", Reply::line("500 Nope")}} << "" << "FtpPermanentError";
    }

    void passive_set_up()
    {
        QFETCH(Rules, rules);
        QFETCH(QString, announced);
        QFETCH(QString, error);
        ScriptedFtpPeer peer;
        peer.on(rules);
        if (!announced.isEmpty())
            peer.set_pasv_address(announced);
        peer.add_file(QStringLiteral("a.log"), "abc");
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        QStringList names;
        QCOMPARE(error_kind([&] { names = client.nlst(); }), error);
        if (error.isEmpty())
            QCOMPARE(names, QStringList{"a.log"});
        // Just the first two commands are compared, since a failed set-up stops there while the
        // good row goes on to the listing.
        QCOMPARE(peer.commands().mid(0, 2), (QStringList{"TYPE A", "PASV"}));
    }

    void epsv_over_ipv6()
    {
        // Held by pointer so that it can be built inside the try, where a machine without IPv6
        // makes the constructor throw, and used after it.
        std::unique_ptr<ScriptedFtpPeer> peer;
        try {
            peer = std::make_unique<ScriptedFtpPeer>(QStringLiteral("::1"));
        } catch (const std::runtime_error&) {
            QSKIP("no IPv6 loopback on this machine");
        }
        peer->add_file(QStringLiteral("a.log"), "abcdef");
        FtpClient client(TIMEOUT);
        client.connect(peer->host(), peer->port());
        QCOMPARE(client.retrieve(QStringLiteral("a.log"), 2), QByteArray("cdef"));
        // PASV can express only an IPv4 address, so over IPv6 the client has to ask with EPSV.
        // REST comes right before RETR because it applies to the transfer that follows it.
        QCOMPARE(peer->commands(), (QStringList{"TYPE I", "EPSV", "REST 2", "RETR a.log"}));

        // Replaces the rule for the next transfer on the same session: a reply of the right code
        // whose port is not a number.
        peer->on(QStringLiteral("EPSV"), Reply::line("229 Entering Extended Passive Mode (|||x|)"));
        QCOMPARE(error_kind([&] { client.retrieve(QStringLiteral("a.log")); }), QStringLiteral("FtpProtocolError"));
    }

    void listing_lines()
    {
        ScriptedFtpPeer peer;
        // CR LF, a lone LF and a lone CR each end a line. After "d" the first CR ends it and the
        // CR LF behind that gives the empty line; "e" counts although the data stops without a
        // line end.
        peer.on(QStringLiteral("LIST"), Reply::transfer("a\r\nb\nc\rd\r\r\ne"));
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        QStringList lines;
        const QString final_reply = client.list_lines(QStringLiteral("LIST /x"), [&](const QString& l) { lines.append(l); });
        QCOMPARE(lines, (QStringList{"a", "b", "c", "d", "", "e"}));
        QCOMPARE(final_reply, QStringLiteral("226 Done"));
        QCOMPARE(peer.commands(), (QStringList{"TYPE A", "PASV", "LIST /x"}));
    }

    void transfer_replies_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("names");
        // The stray 200 stands where the 150 is due. It must be dropped, not taken for the end of
        // the transfer, or the real replies would shift by one command.
        Reply early_completion = Reply::transfer("x\r\n");
        early_completion.raw = "200 Ok\r\n150 Here\r\n";
        QTest::newRow("completion before the preliminary reply is skipped") << early_completion << "" << QStringList{"x"};
        QTest::newRow("transfer answered with class 3") << Reply::line("350 Hm") << "FtpReplyError" << QStringList{};
        // The lines were handed on before the final reply was known, so a caller that gets this
        // error holds a listing that may be incomplete.
        QTest::newRow("final reply of class 4") << Reply::transfer("x\r\n", "451 Abortado\r\n") << "FtpTransientError"
                                                << QStringList{"x"};
        // 8191 characters and CR LF make 8193, one too many. The short line before it has already
        // been delivered.
        QTest::newRow("listing line over 8192")
            << Reply::transfer("ok\r\n" + QByteArray(8191, 'n') + "\r\n") << "FtpError" << QStringList{"ok"};
        QTest::newRow("listing line of 8192 with its end")
            << Reply::transfer(QByteArray(8190, 'n') + "\r\n") << "" << QStringList{QString(8190, u'n')};
    }

    // After any of these the control connection is still in step.
    void transfer_replies()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        QFETCH(QStringList, names);
        QStringList received;
        QCOMPARE(listing_with(reply, [&](const QString& l) { received.append(l); }), error);
        QCOMPARE(received, names);
    }

    void listings_are_capped_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("least");  // lines handed on before the end or the error
        QTest::addColumn<int>("most");
        const int cap = int(FtpClient::DEFAULT_LISTING_LINES);
        const QByteArray name = "history_x.log\r\n";
        QTest::newRow("DEFAULT_LISTING_LINES names") << Reply::transfer(name.repeated(cap)) << "" << cap << cap;
        // The cap is inclusive: exactly `cap` names are handed on, and the next one raises the
        // error without being delivered.
        QTest::newRow("one name more") << Reply::transfer(name.repeated(cap + 1)) << "FtpProtocolError" << cap << cap;
        QTest::newRow("names without end") << Reply::endless_transfer(name) << "FtpProtocolError" << cap << cap;
        // 1000 bytes with the line end, so the byte cap divided by that gives the number of full
        // lines that fit, and the 100 more go past it. How many arrive before the error is left
        // open: anything from none to that number.
        const QByteArray wide = QByteArray(999, 'w') + "\n";
        const int wide_lines = int(FtpClient::DEFAULT_LISTING_BYTES / wide.size());
        QTest::newRow("over DEFAULT_LISTING_BYTES") << Reply::transfer(wide.repeated(wide_lines + 100))
                                                    << "FtpProtocolError" << 0 << wide_lines;
    }

    // Past a cap the transfer is given up and the connection stays in step.
    void listings_are_capped()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        QFETCH(int, least);
        QFETCH(int, most);
        int received = 0;
        QCOMPARE(listing_with(reply, [&](const QString&) { ++received; }), error);
        QVERIFY2(received >= least && received <= most, qPrintable(QString::number(received)));
    }

    // A caller may bound a listing otherwise: past its own bound the error
    // says so by its type, and the session goes on.
    void a_listing_takes_the_callers_bound()
    {
        const QByteArray name = "UD_file.txt\r\n";
        // A name takes 13 bytes, so even 25001 of them are 325,013 bytes, well below 1 MiB: only
        // the line bound can be reached.
        const FtpClient::ListingLimits wide{25000, 1024 * 1024};
        for (const int count : {20000, 25001}) {
            ScriptedFtpPeer peer;
            peer.on(QStringLiteral("NLST"), Reply::transfer(name.repeated(count)));
            FtpClient client(TIMEOUT);
            client.connect(peer.host(), peer.port());
            int received = 0;
            bool too_large = false;
            try {
                client.list_lines(QStringLiteral("NLST"), [&](const QString&) { ++received; }, wide);
            } catch (const ListingTooLarge&) {
                too_large = true;
            }
            // 20000 names pass in full; of 25001 the first 25000 are delivered and the last one
            // raises ListingTooLarge.
            QCOMPARE(too_large, count > wide.max_lines);
            QCOMPARE(received, std::min(count, int(wide.max_lines)));
            QCOMPARE(client.completion_command(QStringLiteral("TYPE I")), QStringLiteral("200 Type set"));
        }
    }

    void retrieval_in_blocks_with_restart()
    {
        ScriptedFtpPeer peer;
        const QByteArray content = "0123456789abcdefghij";
        peer.add_file(QStringLiteral("a.log"), content);
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        QByteArray joined;
        qsizetype largest = 0;
        // The last two arguments are the largest block, 3 bytes, and the offset to restart at, 5.
        // Of the 20 bytes the last 15 must come, in order and in pieces of at most 3.
        client.retrieve_blocks(
            QStringLiteral("RETR a.log"),
            [&](QByteArrayView block) {
                joined += block;
                largest = std::max(largest, block.size());
            },
            3, 5);
        QCOMPARE(joined, content.mid(5));
        QVERIFY(largest <= 3);
        QCOMPARE(peer.commands(), (QStringList{"TYPE I", "PASV", "REST 5", "RETR a.log"}));
    }

    void retrieval_held_in_memory_is_capped_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QString>("error");
        // The cap is inclusive. One byte past it is an error and not a shortened file, so a caller
        // cannot mistake a part for the whole.
        QTest::newRow("at the cap") << FtpClient::MAX_RETRIEVAL << "";
        QTest::newRow("one byte past the cap") << FtpClient::MAX_RETRIEVAL + 1 << "FtpError";
    }

    void retrieval_held_in_memory_is_capped()
    {
        QFETCH(qsizetype, size);
        QFETCH(QString, error);
        ScriptedFtpPeer peer;
        peer.add_file(QStringLiteral("big.log"), QByteArray(size, 'b'));
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        QByteArray received;
        QCOMPARE(error_kind([&] { received = client.retrieve(QStringLiteral("big.log")); }), error);
        // On failure nothing is assigned, so the bytes already received do not reach the caller.
        QCOMPARE(received.size(), error.isEmpty() ? size : 0);
        QCOMPARE(client.completion_command(QStringLiteral("TYPE I")), QStringLiteral("200 Type set"));
    }

    void partial_retrieval_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("max_bytes");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("sent");
        const QStringList restarted = {"TYPE I", "PASV", "REST 5", "RETR a.log"};
        // Without a restart there is no REST: the file is read from its start and the client drops
        // the bytes before the offset.
        const QStringList whole = {"TYPE I", "PASV", "RETR a.log"};
        QTest::newRow("restarted, to the end") << qint64(5) << qint64(100) << true << QByteArray("56789abcdefghij") << restarted;
        QTest::newRow("restarted, cut") << qint64(5) << qint64(4) << true << QByteArray("5678") << restarted;
        // Bytes 0 to 4 are passed over and the next 4 are kept, so the result equals that of the
        // restarted row above.
        QTest::newRow("passing over, cut") << qint64(5) << qint64(4) << false << QByteArray("5678") << whole;
        QTest::newRow("passing over, to the end") << qint64(15) << qint64(100) << false << QByteArray("fghij") << whole;
        // The file has 20 bytes, so all of it is passed over; an offset past the end gives an
        // empty result and no error.
        QTest::newRow("passing over the end") << qint64(25) << qint64(100) << false << QByteArray() << whole;
        QTest::newRow("nothing wanted") << qint64(5) << qint64(0) << true << QByteArray() << QStringList{};
    }

    // The rest of a transfer given up leaves the connection in step.
    void partial_retrieval()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, max_bytes);
        QFETCH(bool, restart);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, sent);
        ScriptedFtpPeer peer;
        peer.add_file(QStringLiteral("a.log"), "0123456789abcdefghij");
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        QCOMPARE(client.retrieve_part(QStringLiteral("a.log"), offset, max_bytes, restart), bytes);
        QCOMPARE(peer.commands(), sent);
        QCOMPARE(client.completion_command(QStringLiteral("TYPE I")), QStringLiteral("200 Type set"));
    }

    void partial_retrieval_of_an_endless_file_is_bounded()
    {
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("RETR"), Reply::endless_transfer(QByteArray(4096, 'e')));
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        // 100000 is not a multiple of 4096: 24 pieces make 98,304 bytes, so the 25th has to be
        // trimmed to 1,696. The file has no end, so returning at all shows that reading stops
        // there.
        QCOMPARE(client.retrieve_part(QStringLiteral("a.log"), 0, 100000, false), QByteArray(100000, 'e'));
        QCOMPARE(client.completion_command(QStringLiteral("TYPE I")), QStringLiteral("200 Type set"));
    }

    void pwd_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("folder");
        QTest::newRow("quoted") << "257 \"/VD:/file\" is current" << "/VD:/file";
        // Inside the quotes a doubled quote stands for one, so it must not be taken for the
        // closing one.
        QTest::newRow("doubled quote") << "257 \"/a \"\"b\"\" c\" ok" << "/a \"b\" c";
        // With no closing quote, the rest of the line is the folder.
        QTest::newRow("no closing quote") << "257 \"/open" << "/open";
        // A reply without a quoted folder gives an empty string and no error, and so does a
        // completion other than 257.
        QTest::newRow("not quoted") << "257 /plain" << "";
        QTest::newRow("another completion") << "250 Ok" << "";
    }

    void pwd()
    {
        QFETCH(QString, reply);
        QFETCH(QString, folder);
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("PWD"), Reply::line(reply));
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        QCOMPARE(client.pwd(), folder);
    }

    void size_and_mdtm()
    {
        ScriptedFtpPeer peer;
        // A success with a code other than 213 gives no size, whereas a 213 without a number
        // raises ValueError: "unknown" and "unreadable" are kept apart.
        peer.on(QStringLiteral("SIZE odd"), Reply::line("211 Hm"));
        peer.on(QStringLiteral("SIZE bad"), Reply::line("213 muitos"));
        // The blanks around the time stamp are trimmed.
        peer.on(QStringLiteral("MDTM spaced"), Reply::line("213   20240102030405  "));
        peer.add_file(QStringLiteral("a.log"), "12345", QStringLiteral("20240102030405"));
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        QCOMPARE(client.size(QStringLiteral("a.log")), std::optional<qint64>(5));
        QCOMPARE(client.size(QStringLiteral("odd")), std::optional<qint64>());
        QVERIFY_THROWS_EXCEPTION(ValueError, client.size(QStringLiteral("bad")));
        QCOMPARE(client.mdtm(QStringLiteral("a.log")), QStringLiteral("20240102030405"));
        QCOMPARE(client.mdtm(QStringLiteral("spaced")), QStringLiteral("20240102030405"));
        // A refusal is raised, not returned as an empty time stamp.
        QVERIFY_THROWS_EXCEPTION(FtpPermanentError, client.mdtm(QStringLiteral("missing")));
    }

    void quit_closes_even_when_refused()
    {
        ScriptedFtpPeer peer;
        peer.on(QStringLiteral("QUIT"), Reply::line("500 Não"));
        FtpClient client(TIMEOUT);
        client.connect(peer.host(), peer.port());
        QVERIFY_THROWS_EXCEPTION(FtpPermanentError, client.quit());
        // The error tells of the refusal, but the caller is not left with an open connection to
        // clean up.
        QVERIFY(!client.is_open());
        // A command on a closed client fails at once with an OSError and does not wait for a
        // reply.
        QVERIFY_THROWS_EXCEPTION(OSError, client.command(QStringLiteral("NOOP")));

        // The quiet form swallows the refusal and closes all the same.
        FtpClient quiet(TIMEOUT);
        quiet.connect(peer.host(), peer.port());
        quiet.quit_quietly();
        QVERIFY(!quiet.is_open());
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "test_ftp_client.moc"
