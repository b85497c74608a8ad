/*
 * Fetches the controller's status word over HTTP as decimal text, turns it into a signed 64-bit
 * number and tests single bits of it. The parser accepts one whole number with blanks around it
 * and throws ValueError for anything else, so a garbled reply is not taken for a state.
 */
#include "app/robot/sys_state.h"

#include "app/net/http_client.h"
#include "app/util/errors.h"

#include <charconv>
#include <cmath>

namespace {

bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Negative times become zero; 1.5 gives 1500 ms.
std::chrono::milliseconds seconds_to_ms(double seconds)
{
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(std::max(0.0, seconds) * 1000.0)));
}

// The shift works on the unsigned form, so a negative word is tested by its two's complement bits.
bool bit_set(std::int64_t word, int bit)
{
    return ((static_cast<std::uint64_t>(word) >> bit) & 1u) != 0;
}

}  // namespace

std::int64_t parse_status_word(const QByteArray& body)
{
    qsizetype begin = 0;
    qsizetype end = body.size();
    while (begin < end && is_ascii_space(body.at(begin)))
        ++begin;
    while (end > begin && is_ascii_space(body.at(end - 1)))
        --end;
    const char* first = body.constData() + begin;
    const char* last = body.constData() + end;
    // from_chars takes a minus but not a plus sign.
    if (first < last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(first, last, value, 10);
    // Refuses an empty body, a number beyond 64 bits and trailing text such as "12x". "+-5" also
    // fails, since its plus sign was left in place.
    if (first == last || error != std::errc() || stop != last)
        throw ValueError(QStringLiteral("Estado do controlador inválido: '%1'")
                             .arg(QString::fromLatin1(body.mid(begin, end - begin))));
    return value;
}

std::int64_t read_sys_state(const QString& host, int port, double timeout)
{
    http::Request request;
    request.host = host;
    request.port = port;
    request.target = QByteArrayLiteral("/get?sys_state");
    request.timeout = seconds_to_ms(timeout);
    request.deadline = seconds_to_ms(timeout * DEADLINE_TIMEOUTS);
    request.max_body = STATUS_BODY_BYTES;
    const http::Reply reply = http::get(request);
    // Must precede the parsing, so that an error reply's body is not read as a status word.
    http::require_success(reply);
    return parse_status_word(reply.body);
}

bool drives_off(std::int64_t sys_state)
{
    return bit_set(sys_state, DRIVES_OFF_BIT);
}

bool estop_pressed(std::int64_t sys_state)
{
    return bit_set(sys_state, ESTOP_BIT);
}
