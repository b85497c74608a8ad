/*
 * Speaks the client side of FTP over one control connection and opens a passive data connection
 * for each transfer. command() encodes a line, sends it and reads the reply under one deadline;
 * replies of class 4 and 5 become exceptions in read_reply, so callers see only classes 1 to 3.
 * Listings and downloads both go through start_transfer and receive_data, which hands blocks to a
 * sink. An unread reply would be taken for the next command's answer, so a transfer its sink cuts
 * short still has its final reply read, and a timeout closes the connection.
 */
#include "app/ftp/ftp_client.h"

#include "app/util/text.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// The command word, for error texts that must not quote the argument.
QString verb_of(const QString& text)
{
    // Stops at the first character that is no ASCII letter, so "PASS abc" gives "PASS" and the
    // argument stays out of the error text.
    qsizetype n = 0;
    while (n < text.size() && n < 8 && text.at(n).isLetter() && text.at(n).unicode() < 0x80)
        ++n;
    return n ? text.left(n) : QStringLiteral("?");
}

QByteArray encode_command(const QString& text)
{
    // A line break inside an argument, such as a file name, would end this command and start a
    // second one.
    if (text.contains(u'\r') || text.contains(u'\n'))
        throw ValueError(QStringLiteral("Comando FTP %1 recusado: contém uma quebra de linha").arg(verb_of(text)));
    for (QChar c : text) {
        // toLatin1 would replace such a character without an error, and the command would then
        // name another file.
        if (c.unicode() > 0xFF)
            throw ValueError(QStringLiteral("Comando FTP %1 recusado: contém um caractere fora do Latin-1")
                                 .arg(verb_of(text)));
    }
    return text.toLatin1() + "\r\n";
}

QChar reply_class(const QString& reply)
{
    return reply.isEmpty() ? QChar() : reply.at(0);
}

// A 227 answer: the port of "(h1,h2,h3,h4,p1,p2)"; the address is not used.
int pasv_port(const QString& reply)
{
    // The pattern is not anchored, so the text around the numbers may vary: "227 Entering Passive
    // Mode (10,0,0,5,195,80)" gives 195 * 256 + 80 = 50000.
    static const QRegularExpression numbers(QStringLiteral("([0-9]+),([0-9]+),([0-9]+),([0-9]+),([0-9]+),([0-9]+)"));
    const auto m = numbers.match(reply);
    if (!m.hasMatch())
        throw FtpProtocolError(reply);
    const qint64 port = m.captured(5).toLongLong() * 256 + m.captured(6).toLongLong();
    if (m.captured(5).size() > 5 || m.captured(6).size() > 5 || port < 1 || port > 65535)
        throw FtpProtocolError(reply);
    return static_cast<int>(port);
}

// A 229 answer: the port of "(|||port|)", any delimiter in place of "|".
int epsv_port(const QString& reply)
{
    const qsizetype left = reply.indexOf(u'(');
    const qsizetype right = left < 0 ? -1 : reply.indexOf(u')', left + 1);
    // At least one character must stand between the parentheses, and the first and last must be
    // the same delimiter.
    if (right < 0 || right - left < 2 || reply.at(left + 1) != reply.at(right - 1))
        throw FtpProtocolError(reply);
    // "(|||50000|)" splits at "|" into "", "", "", "50000" and "": five parts, with the port at
    // index 3.
    const QStringList parts = reply.mid(left + 1, right - left - 1).split(reply.at(left + 1));
    if (parts.size() != 5)
        throw FtpProtocolError(reply);
    bool ok = false;
    const int port = parts.at(3).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw FtpProtocolError(reply);
    return port;
}

// The folder of a 257 reply: 257 "name" with "" standing for one quote.
QString parse_257(const QString& reply)
{
    if (!reply.startsWith(QLatin1String("257 \"")))
        return {};
    QString folder;
    // Index 5 is the first character after the opening quote. A reply 257 "/a""b" gives /a"b;
    // without a closing quote the rest of the reply is taken.
    for (qsizetype i = 5; i < reply.size(); ++i) {
        const QChar c = reply.at(i);
        if (c == u'"') {
            if (i + 1 >= reply.size() || reply.at(i + 1) != u'"')
                break;
            ++i;
        }
        folder.append(c);
    }
    return folder;
}

// Holds the control connection to one exchange's deadline while it lives;
// `expired` is the error text of its expiry.
class ExchangeDeadline {
public:
    // The deadline is an absolute time fixed here, so each further line of a reply eats into the
    // same allowance. Two of these must not nest on one socket: the inner one's end would lift the
    // outer one's deadline too.
    ExchangeDeadline(net::Socket& control, net::Timeout timeout, const QString& expired)
        : control_(control)
    {
        control_.set_deadline(net::Deadline{net::SteadyClock::now() + timeout, expired});
    }
    ~ExchangeDeadline() { control_.set_deadline(std::nullopt); }
    ExchangeDeadline(const ExchangeDeadline&) = delete;
    ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;

private:
    net::Socket& control_;
};

// Cuts a listing's data into lines at CR LF, LF or a lone CR, bounding each
// line's length (its line end included) by FtpClient::MAX_LINE and the whole
// listing by its limits.
class ListingLines {
public:
    ListingLines(const FtpClient::LineHandler& on_line, FtpClient::ListingLimits limits)
        : on_line_(on_line), limits_(limits)
    {
    }

    void feed(QByteArrayView data)
    {
        // Counted before the block is cut, so a block that crosses the limit hands on none of its
        // lines.
        bytes_ += data.size();
        if (bytes_ > limits_.max_bytes)
            too_large(QStringLiteral("%1 bytes").arg(limits_.max_bytes));
        for (const char b : data) {
            // A CR is settled only by the byte after it, which may come in the next block: "ab\r"
            // then "\ncd" gives one line "ab", while "ab\rcd" ends "ab" as a lone CR and goes on
            // to treat "c" as ordinary data.
            if (after_cr_) {
                after_cr_ = false;
                if (b == '\n') {
                    emit_line(2);
                    continue;
                }
                emit_line(1);
            }
            if (b == '\r') {
                after_cr_ = true;
            } else if (b == '\n') {
                emit_line(1);
            } else {
                line_.append(b);
                // Checked at every byte, so data without any line end cannot grow the buffer past
                // the bound.
                if (line_.size() > FtpClient::MAX_LINE)
                    too_long();
            }
        }
    }

    // To be called once, after the last block: hands on a line still waiting behind a final CR, or
    // a last line that has no line end. Data that ended in LF leaves nothing to do.
    void finish()
    {
        if (after_cr_)
            emit_line(1);
        else if (!line_.isEmpty())
            emit_line(0);
    }

private:
    void emit_line(qsizetype line_end)
    {
        // The check in feed() does not count the line end: a line of exactly MAX_LINE characters
        // passes there and is refused here once its LF is added.
        if (line_.size() + line_end > FtpClient::MAX_LINE)
            too_long();
        // Counted before the handler is called, so it gets at most max_lines lines.
        if (++lines_ > limits_.max_lines)
            too_large(QStringLiteral("%1 linhas").arg(limits_.max_lines));
        on_line_(QString::fromLatin1(line_));
        line_.clear();
    }

    [[noreturn]] static void too_long()
    {
        throw FtpError(QStringLiteral("Linha de listagem com mais de %1 caracteres").arg(FtpClient::MAX_LINE));
    }

    [[noreturn]] static void too_large(const QString& limit)
    {
        throw ListingTooLarge(QStringLiteral("Listagem FTP com mais de %1: interrompida").arg(limit));
    }

    // Held by reference: the handler must outlive this object.
    const FtpClient::LineHandler& on_line_;
    const FtpClient::ListingLimits limits_;
    QByteArray line_;
    // True while the last byte seen was a CR whose line is not handed on yet; kept from one block
    // to the next.
    bool after_cr_ = false;
    qsizetype lines_ = 0;
    qsizetype bytes_ = 0;
};

}  // namespace

FtpClient::FtpClient(net::Timeout timeout)
    : timeout_(timeout),
      exchange_expired_(QStringLiteral("Tempo total esgotado (%1 s) aguardando a resposta do servidor FTP")
                            .arg(net::seconds_text(timeout))),
      // A server that has sent nothing is silent, not slow.
      transfer_silent_(
          net::TimeoutError::waiting(timeout, QStringLiteral("receber os dados da transferência FTP")).message()),
      transfer_too_slow_(QStringLiteral("Transferência FTP lenta demais (abaixo de %1 KiB/s)").arg(FLOOR_RATE / 1024))
{
}

QString FtpClient::connect(const QString& host, int port)
{
    // An earlier session is dropped first, so the client can be connected again without a quit().
    close();
    control_ = net::Socket::connect(host, port, timeout_);
    try {
        welcome_ = await_reply();
    } catch (...) {
        close();
        throw;
    }
    return welcome_;
}

// Goes only as far as the server asks: a 2xx to USER ends the login with no password sent, a 3xx
// leads to PASS, and another 3xx to an ACCT with an empty argument. The last reply must be 2xx.
QString FtpClient::login(const QString& user, const QString& password)
{
    QString reply = command(QStringLiteral("USER ") + (user.isEmpty() ? QStringLiteral("anonymous") : user));
    if (reply_class(reply) == u'3')
        reply = command(QStringLiteral("PASS ") + password);
    if (reply_class(reply) == u'3')
        reply = command(QStringLiteral("ACCT "));
    return complete(reply);
}

// Runs one blocking step and gives back its result. A timeout closes the control connection even
// when the step worked on a data socket; any other exception passes through with the connection
// left as it was.
template <typename Step>
auto FtpClient::ending_on_timeout(const Step& step) -> decltype(step())
{
    try {
        return step();
    } catch (const net::TimeoutError&) {
        // The server's late answer would pass for the next command's, and a
        // QUIT would only wait once more: the session ends here.
        close();
        throw;
    }
}

void FtpClient::send_line(const QString& text)
{
    // Encoded before anything is sent, so a refused command leaves the session in step.
    const QByteArray line = encode_command(text);
    ending_on_timeout([&] { control_.send_all(line); });
}

QString FtpClient::read_line()
{
    // One byte beyond the limit is asked for, so that a line too long can be told from one of
    // exactly MAX_LINE.
    QByteArray line = ending_on_timeout([this] { return control_.read_line(MAX_LINE + 1); });
    if (line.size() > MAX_LINE)
        throw FtpError(QStringLiteral("Linha de resposta com mais de %1 caracteres").arg(MAX_LINE));
    // A blank line would still carry its line end, so nothing at all means the peer closed.
    if (line.isEmpty())
        throw net::ConnectionClosedError(QStringLiteral("O servidor FTP fechou a conexão"));
    if (line.endsWith("\r\n"))
        line.chop(2);
    else if (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromLatin1(line);
}

// Reads one whole reply, its lines joined by LF, and sorts it by its first digit. It sets no
// deadline itself; command() and await_reply() do.
QString FtpClient::read_reply()
{
    QString reply = read_line();
    // A hyphen after the code opens a reply of several lines: "211-Features" runs until a line
    // such as "211 End".
    if (reply.mid(3, 1) == QLatin1String("-")) {
        const QString code = reply.left(3);
        for (qsizetype lines = 1;;) {
            const QString next = read_line();
            reply += u'\n' + next;
            if (++lines > MAX_REPLY_LINES || reply.size() > MAX_REPLY_BYTES) {
                // The rest of such a reply would be read as the next one's.
                close();
                throw FtpProtocolError(QStringLiteral("Resposta FTP com mais de %1 linhas ou %2 caracteres: %3")
                                           .arg(MAX_REPLY_LINES)
                                           .arg(MAX_REPLY_BYTES)
                                           .arg(reply.left(200)));
            }
            // Lines between may hold any text, even other codes; only the same code without a
            // hyphen ends the reply, and a bare "211" counts as well.
            if (next.left(3) == code && next.mid(3, 1) != QLatin1String("-"))
                break;
        }
    }
    const QChar c = reply_class(reply);
    if (c == u'1' || c == u'2' || c == u'3')
        return reply;
    if (c == u'4')
        throw FtpTransientError(reply);
    if (c == u'5')
        throw FtpPermanentError(reply);
    throw FtpProtocolError(reply);
}

// Accepts only a 2xx reply: a 1xx or 3xx, which read_reply lets through, is an error where the
// command should be finished.
QString FtpClient::complete(const QString& reply)
{
    if (reply_class(reply) != u'2')
        throw FtpReplyError(reply);
    return reply;
}

// Reads a reply that no new command asked for, such as the welcome or the end of a transfer, with
// a full timeout of its own.
QString FtpClient::await_reply()
{
    const ExchangeDeadline within(control_, timeout_, exchange_expired_);
    return read_reply();
}

// Sending and the whole reply share one deadline. It calls read_reply, not await_reply, which
// would start the time anew.
QString FtpClient::command(const QString& text)
{
    const ExchangeDeadline within(control_, timeout_, exchange_expired_);
    send_line(text);
    return read_reply();
}

QString FtpClient::completion_command(const QString& text)
{
    return complete(command(text));
}

net::Socket FtpClient::open_passive()
{
    // The address a 227 answer names is ignored: servers behind NAT announce
    // addresses that cannot be reached, the control peer always can.
    int port = 0;
    // PASV can only describe an IPv4 address; EPSV gives a port alone and so serves the other
    // family.
    if (control_.family() == net::Family::IPv4) {
        const QString reply = command(QStringLiteral("PASV"));
        if (!reply.startsWith(QLatin1String("227")))
            throw FtpReplyError(reply);
        port = pasv_port(reply);
    } else {
        const QString reply = command(QStringLiteral("EPSV"));
        if (!reply.startsWith(QLatin1String("229")))
            throw FtpReplyError(reply);
        port = epsv_port(reply);
    }
    return ending_on_timeout([&] { return net::Socket::connect(control_.peer_address(), port, timeout_); });
}

// Gives the data connection once the server has announced the transfer with a 1xx. The order
// matters: the data connection is made before the command that uses it, and REST comes directly
// before that command.
net::Socket FtpClient::start_transfer(const QString& command_text, std::optional<qint64> rest)
{
    net::Socket data = open_passive();
    if (rest)
        command(QStringLiteral("REST %1").arg(*rest));
    QString reply = command(command_text);
    // A 2xx here is not taken as the end of the transfer: the reply after it must be the 1xx.
    if (reply_class(reply) == u'2')
        reply = await_reply();
    if (reply_class(reply) != u'1')
        throw FtpReplyError(reply);
    return data;
}

// True when the server ended the data, and then its final reply is still to be read by the caller;
// false when the sink wanted no more, and then abandon_transfer has already dealt with that reply.
bool FtpClient::receive_data(net::Socket& data, const BlockSink& on_block, qsizetype block_size)
{
    const auto started = net::SteadyClock::now();
    // At least one byte, since receiving into an empty block could pass for the end of the data.
    std::vector<char> block(static_cast<size_t>(std::max<qsizetype>(block_size, 1)));
    qint64 received = 0;
    for (;;) {
        // Reckoned from the start and moved on by the bytes received: with a timeout of 10 s and
        // data worth 20 s at the floor rate, the next block must come within 30 s of the start. A
        // server that trickles bytes therefore cannot hold the transfer open.
        data.set_deadline(net::Deadline{started + timeout_ + net::at_floor_rate(received), received ? transfer_too_slow_ : transfer_silent_});
        const qsizetype n = ending_on_timeout([&] { return data.receive(block.data(), static_cast<qsizetype>(block.size())); });
        if (n == 0)
            return true;
        received += n;
        bool more = false;
        try {
            more = on_block(QByteArrayView(block.data(), n));
        } catch (...) {
            abandon_transfer(data);
            throw;
        }
        if (!more) {
            abandon_transfer(data);
            return false;
        }
    }
}

void FtpClient::abandon_transfer(net::Socket& data) noexcept
{
    // Closed before the wait, so that the server stops sending and gives its final reply.
    data.close();
    try {
        await_reply();
    } catch (const FtpError&) {
        // 426 and the like: the server answered, the connection is in step.
    } catch (...) {
        close();
    }
}

QString FtpClient::list_lines(const QString& command_text, const LineHandler& on_line)
{
    return list_lines(command_text, on_line, ListingLimits{});
}

QString FtpClient::list_lines(const QString& command_text, const LineHandler& on_line, ListingLimits limits)
{
    command(QStringLiteral("TYPE A"));
    {
        net::Socket data = start_transfer(command_text, std::nullopt);
        ListingLines lines(on_line, limits);
        receive_data(
            data, [&lines](QByteArrayView block) { lines.feed(block); return true; }, BLOCK_SIZE);
        // finish() may throw after the data has ended, outside receive_data's own handling, so the
        // final reply has to be taken here.
        try {
            lines.finish();
        } catch (...) {
            abandon_transfer(data);
            throw;
        }
    }
    return complete(await_reply());
}

QStringList FtpClient::nlst()
{
    QStringList names;
    list_lines(QStringLiteral("NLST"), [&names](const QString& line) { names.append(line); });
    return names;
}

// The last reply of a transfer seen to its end, or nothing when the sink stopped it.
std::optional<QString> FtpClient::binary_transfer(const QString& command_text, std::optional<qint64> rest,
                                                  const BlockSink& on_block, qsizetype block_size)
{
    completion_command(QStringLiteral("TYPE I"));
    {
        net::Socket data = start_transfer(command_text, rest);
        // The final reply is already consumed here; waiting for another would only run into the
        // timeout.
        if (!receive_data(data, on_block, block_size))
            return std::nullopt;
    }
    return complete(await_reply());
}

QString FtpClient::retrieve_blocks(const QString& command_text, const BlockHandler& on_block,
                                   qsizetype block_size, std::optional<qint64> rest)
{
    // A sink that always wants more sees the transfer to its end.
    return *binary_transfer(
        command_text, rest, [&on_block](QByteArrayView block) { on_block(block); return true; }, block_size);
}

QByteArray FtpClient::retrieve(const QString& name, std::optional<qint64> rest, qint64 expected_size)
{
    QByteArray bytes;
    // The expected size only saves reallocations; it is capped, so a wrong one cannot reserve more
    // than a retrieval may hold.
    if (expected_size > 0)
        bytes.reserve(static_cast<qsizetype>(std::min<qint64>(expected_size, MAX_RETRIEVAL)));
    retrieve_blocks(
        QStringLiteral("RETR ") + name,
        [&](QByteArrayView block) {
            // Throwing from the handler makes receive_data abandon the transfer before the error
            // goes on to the caller.
            if (bytes.size() + block.size() > MAX_RETRIEVAL)
                throw FtpError(QStringLiteral("'%1' passa de %2 MiB: transferência interrompida")
                                   .arg(name)
                                   .arg(MAX_RETRIEVAL / (1024 * 1024)));
            bytes.append(block);
        },
        BLOCK_SIZE, rest);
    return bytes;
}

// Gives at most max_bytes from `offset` on, fewer when the file ends sooner. With `restart` the
// server is asked to begin there; without it the file is read from its start and the bytes before
// `offset` are dropped.
QByteArray FtpClient::retrieve_part(const QString& name, qint64 offset, qint64 max_bytes, bool restart,
                                   qint64 expected_size)
{
    const qint64 wanted = std::clamp<qint64>(max_bytes, 0, MAX_RETRIEVAL);
    if (wanted == 0)
        return {};
    QByteArray bytes;
    if (expected_size > offset)
        bytes.reserve(static_cast<qsizetype>(std::min(expected_size - offset, wanted)));
    qint64 to_pass_over = restart ? 0 : std::max<qint64>(0, offset);
    binary_transfer(
        QStringLiteral("RETR ") + name, restart ? std::optional(offset) : std::nullopt,
        [&](QByteArrayView block) {
            // With offset 1000 and blocks of 600, the first block is dropped whole and leaves 400
            // to pass over; the second drops 400 and yields 200, or fewer when less is wanted.
            const qsizetype passed = static_cast<qsizetype>(std::min<qint64>(to_pass_over, block.size()));
            to_pass_over -= passed;
            block = block.sliced(passed);
            bytes.append(block.first(std::min(block.size(), static_cast<qsizetype>(wanted - bytes.size()))));
            // Still true while bytes are being passed over, as nothing is gathered yet; false once
            // the part is full, which cuts the transfer short.
            return bytes.size() < wanted;
        },
        BLOCK_SIZE);
    return bytes;
}

// Nothing when the reply is positive but not a 213; a 4xx or 5xx, as from a server without SIZE,
// comes out as an exception from command().
std::optional<qint64> FtpClient::size(const QString& name)
{
    const QString reply = command(QStringLiteral("SIZE ") + name);
    if (!reply.startsWith(QLatin1String("213")))
        return std::nullopt;
    bool ok = false;
    const qint64 n = text::strip(reply.mid(3)).toLongLong(&ok);
    if (!ok)
        throw ValueError(QStringLiteral("Resposta de SIZE sem número: %1").arg(reply));
    return n;
}

QString FtpClient::mdtm(const QString& name)
{
    // Drops the three digits of the code and the separator after them; the time stamp stays text.
    return text::strip(completion_command(QStringLiteral("MDTM ") + name).mid(4));
}

// Empty when the server's reply is not a 257 with a quoted name.
QString FtpClient::pwd()
{
    return parse_257(completion_command(QStringLiteral("PWD")));
}

// The connection is closed whether or not the server answers well; an error still reaches the
// caller.
QString FtpClient::quit()
{
    QString reply;
    try {
        reply = completion_command(QStringLiteral("QUIT"));
    } catch (...) {
        close();
        throw;
    }
    close();
    return reply;
}

void FtpClient::quit_quietly() noexcept
{
    if (!is_open())
        return;
    try {
        quit();
    } catch (...) {
        // quit() has closed the connection.
    }
}

void FtpClient::close() noexcept
{
    // Only the control connection is held by the client; a data socket belongs to the transfer
    // that opened it.
    control_.close();
}
