/*
 * Sends one GET over a connection of its own and reads the reply strictly in wire order. get
 * checks the host, builds an Exchange, which connects, sends the request, then parses heads until
 * a status of 200 or more ends the interim replies; read_body picks the framing from that status
 * and the headers. The body readers share the Exchange, whose socket carries the deadline. Bodies
 * are cut at max_body without an error.
 */
#include "app/net/http_client.h"

#include "app/core/app_constants.h"
#include "app/net/socket.h"
#include "app/util/text.h"

#include <algorithm>
#include <optional>

namespace http {
namespace {

using std::chrono::steady_clock;

constexpr qsizetype MAX_CHUNK_LINE = 1024;

// One request on one connection, against one deadline: the socket ends every
// wait by it, so a peer that trickles its reply cannot stretch the exchange.
class Exchange {
public:
    // The deadline starts counting before the connection is opened, so a slow connect leaves less
    // time for the reply.
    explicit Exchange(const Request& request)
        : socket_(net::Socket::connect(request.host, request.port, request.timeout, deadline_of(request)))
    {
    }

    void send(const QByteArray& bytes) { socket_.send_all(bytes); }

    // One line of the head, counted against the head budget.
    QByteArray head_line()
    {
        // The limit is what earlier lines left over, interim replies included: once 16000 of the
        // 16384 bytes are used, the next line may have 384.
        QByteArray line = read_line(head_left_, QStringLiteral("o cabeçalho da resposta"));
        head_left_ -= line.size();
        return line;
    }

    // One line, LF included, of at most `limit` bytes.
    QByteArray read_line(qsizetype limit, const QString& what)
    {
        QByteArray line = socket_.read_line(limit);
        if (line.endsWith('\n'))
            return line;
        // Without an LF, a full-length piece means the line is too long, and a shorter one that
        // the peer closed; a line of exactly limit bytes ending in LF has already passed.
        if (line.size() >= limit)
            throw HttpProtocolError(QStringLiteral("Resposta HTTP inválida: %1 passa de %2 bytes").arg(what).arg(limit));
        throw net::ConnectionClosedError(QStringLiteral("A conexão foi fechada durante %1").arg(what));
    }

    // Up to n bytes; empty when the peer has closed the connection.
    QByteArray read_some(qsizetype n)
    {
        QByteArray buffer(n, Qt::Uninitialized);
        buffer.truncate(socket_.receive(buffer.data(), n));
        return buffer;
    }

    // Exactly n bytes of a body whose length is known.
    QByteArray read_exactly(qsizetype n)
    {
        QByteArray out;
        // One receive may return fewer bytes than asked for, so the loop asks for the rest, and
        // never for more: bytes after n belong to the next chunk line. With n at 0 nothing is
        // read.
        while (out.size() < n) {
            const QByteArray piece = read_some(n - out.size());
            if (piece.isEmpty())
                throw net::ConnectionClosedError(QStringLiteral("A conexão foi fechada antes do fim da resposta"));
            out += piece;
        }
        return out;
    }

private:
    static net::Deadline deadline_of(const Request& request)
    {
        return {steady_clock::now() + request.deadline,
                QStringLiteral("Tempo total esgotado (%1 s) ao ler http://%2:%3")
                    .arg(net::seconds_text(request.deadline))
                    .arg(request.host)
                    .arg(request.port)};
    }

    net::Socket socket_;
    qsizetype head_left_ = MAX_HEAD_BYTES;
};

QByteArray without_line_end(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

HttpProtocolError malformed(const QString& what, const QByteArray& line)
{
    return HttpProtocolError(QStringLiteral("Resposta HTTP inválida: %1: %2")
                                 .arg(what, QString::fromLatin1(line.left(80))));
}

bool all_digits(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "HTTP/1.x SSS reason" -> status and reason.
std::pair<int, QByteArray> parse_status_line(const QByteArray& line)
{
    // For "HTTP/1.1 200 OK" first is 8, the code is bytes 9 to 11, byte 12 must be a space and the
    // reason starts at 13. "HTTP/1.1 200" also passes: its size is first + 4, and mid past the end
    // gives an empty reason.
    const qsizetype first = line.indexOf(' ');
    const QByteArray version = line.left(first);
    const bool version_ok = version.size() == 8 && version.startsWith("HTTP/") && version.at(6) == '.'
                            && all_digits(version.mid(5, 1)) && all_digits(version.mid(7, 1));
    const QByteArray code = first < 0 ? QByteArray() : line.mid(first + 1, 3);
    const bool rest_ok = line.size() == first + 4 || (line.size() > first + 4 && line.at(first + 4) == ' ');
    // A leading zero is refused, so the status is at least 100 and get's test for interim replies
    // matches 1xx alone.
    if (first < 0 || !version_ok || code.size() != 3 || !all_digits(code) || !rest_ok || code.at(0) == '0')
        throw malformed(QStringLiteral("linha de estado"), line);
    return {code.toInt(), line.mid(first + 5)};
}

std::pair<QByteArray, QByteArray> parse_header(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = line.left(colon);
    if (colon <= 0 || name.contains(' ') || name.contains('\t'))
        throw malformed(QStringLiteral("cabeçalho"), line);
    return {name, line.mid(colon + 1).trimmed()};
}

QList<QByteArray> header_values(const Reply& reply, const char* name)
{
    QList<QByteArray> values;
    for (const auto& [key, value] : reply.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

// The transfer coding applied last decides the framing.
bool is_chunked(const QList<QByteArray>& transfer_encodings)
{
    // last() needs a non-empty list, which read_body checks first. "gzip, chunked" is chunked;
    // "chunked, gzip" is not, and the body then runs until the peer closes.
    return transfer_encodings.last().split(',').last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
}

// The body length a reply declares; every Content-Length header must agree.
qint64 content_length(const QList<QByteArray>& values)
{
    for (const QByteArray& value : values) {
        if (!all_digits(value) || value != values.first())
            throw malformed(QStringLiteral("Content-Length"), value);
    }
    bool ok = false;
    const qint64 length = values.first().toLongLong(&ok);
    if (!ok)
        throw malformed(QStringLiteral("Content-Length"), values.first());
    return length;
}

QByteArray read_chunked(Exchange& exchange, qsizetype max_body)
{
    QByteArray body;
    while (body.size() < max_body) {
        const QByteArray line = without_line_end(exchange.read_line(MAX_CHUNK_LINE, QStringLiteral("o tamanho de um bloco")));
        const qsizetype extension = line.indexOf(';');
        const QByteArray size_text = (extension < 0 ? line : line.left(extension)).trimmed();
        bool ok = false;
        const qint64 size = size_text.toLongLong(&ok, 16);
        // toLongLong would accept a sign, which a chunk size may not have; "1a;x=1" gives 26 once
        // the extension is cut off.
        if (!ok || size < 0 || size_text.startsWith('+') || size_text.startsWith('-'))
            throw malformed(QStringLiteral("tamanho de bloco"), line);
        if (size == 0)
            break;
        // With max_body 64 and two chunks of 40 bytes, the second gives min(40, 24) = 24 and the
        // loop ends there. Taking the minimum in 64 bits keeps a huge declared size from being cut
        // by the cast.
        const qsizetype wanted = static_cast<qsizetype>(std::min<qint64>(size, max_body - body.size()));
        body += exchange.read_exactly(wanted);
        if (wanted < size)
            break;  // enough of the body: the rest stays unread
        const QByteArray end = exchange.read_line(3, QStringLiteral("o fim de um bloco"));
        if (!without_line_end(end).isEmpty())
            throw malformed(QStringLiteral("fim de bloco"), end);
    }
    return body;
}

QByteArray read_until_close(Exchange& exchange, qsizetype max_body)
{
    QByteArray body;
    while (body.size() < max_body) {
        const QByteArray piece = exchange.read_some(max_body - body.size());
        if (piece.isEmpty())
            break;
        body += piece;
    }
    return body;
}

QByteArray read_body(Exchange& exchange, const Reply& reply, qsizetype max_body)
{
    // These statuses carry no body whatever their headers say; reading one would only wait for the
    // peer to close or for the time-out.
    if (reply.status == 204 || reply.status == 304)
        return {};
    // Transfer-Encoding is looked at first, so a Content-Length sent with it is ignored.
    if (const QList<QByteArray> codings = header_values(reply, "Transfer-Encoding"); !codings.isEmpty())
        return is_chunked(codings) ? read_chunked(exchange, max_body) : read_until_close(exchange, max_body);
    if (const QList<QByteArray> lengths = header_values(reply, "Content-Length"); !lengths.isEmpty())
        return exchange.read_exactly(static_cast<qsizetype>(std::min<qint64>(content_length(lengths), max_body)));
    return read_until_close(exchange, max_body);
}

}  // namespace

void check_host(const QString& host)
{
    const bool bad = host.isEmpty() || std::any_of(host.begin(), host.end(), [](QChar c) {
        return text::is_space(c) || c.category() == QChar::Other_Control || c == u'/' || c == u'@' || c == u'?';
    });
    if (bad)
        throw ValueError(QStringLiteral("Endereço inválido para HTTP: '%1'").arg(host));
}

QByteArray request_bytes(const Request& request)
{
    // The target goes in unchanged and must already be in origin form. Asking for close lets a
    // body without a length end with the connection, and identity is asked for because nothing
    // here decodes compressed content.
    return QByteArrayLiteral("GET ") + request.target + QByteArrayLiteral(" HTTP/1.1\r\n")
           + QByteArrayLiteral("Host: ") + request.host.toUtf8() + ':' + QByteArray::number(request.port)
           + QByteArrayLiteral("\r\nConnection: close\r\nAccept-Encoding: identity\r\nUser-Agent: ") + USER_AGENT.toUtf8()
           + QByteArrayLiteral("\r\n\r\n");
}

Reply get(const Request& request)
{
    check_host(request.host);
    Exchange exchange(request);
    exchange.send(request_bytes(request));
    for (;;) {
        // A new Reply each turn drops the headers of an interim reply; the next status line
        // follows its blank line directly, as it has no body.
        Reply reply;
        std::tie(reply.status, reply.reason) = parse_status_line(without_line_end(exchange.head_line()));
        for (;;) {
            const QByteArray line = without_line_end(exchange.head_line());
            if (line.isEmpty())
                break;
            reply.headers.append(parse_header(line));
        }
        if (reply.status < 200)
            continue;  // an interim reply: the final one follows
        reply.body = read_body(exchange, reply, request.max_body);
        return reply;
    }
}

void require_success(const Reply& reply)
{
    if (reply.status < 200 || reply.status > 299)
        throw HttpStatusError(reply.status, QStringLiteral("HTTP %1 %2").arg(reply.status).arg(QString::fromLatin1(reply.reason)));
}

}  // namespace http
