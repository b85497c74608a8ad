#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The controller's status word, read from its web server ("/get?sys_state")
// and tested bit by bit: bit 26 is set while the emergency stop is pressed,
// bit 29 while the drives are off.

inline constexpr int DRIVES_OFF_BIT = 29;
inline constexpr int ESTOP_BIT = 26;
// Seconds allowed for connecting and for each wait for the reply.
inline constexpr double TIMEOUT = 3.0;
// The whole request never holds its thread longer than this many time-outs.
inline constexpr double DEADLINE_TIMEOUTS = 2.0;
inline constexpr int WEB_PORT = 80;
// Bytes of the reply body read at most.
inline constexpr qsizetype STATUS_BODY_BYTES = 64;

// The word in the body: a decimal integer with an optional sign, white space
// around it allowed; ValueError for anything else (an empty body, a number
// beyond 64 bits).
std::int64_t parse_status_word(const QByteArray& body);

// One GET of "/get?sys_state" over a new connection. Failures: those of
// http::get (network, time-out, malformed reply, invalid host),
// http::HttpStatusError for a status other than 2xx, ValueError for a body
// that is not a status word.
std::int64_t read_sys_state(const QString& host, int port = WEB_PORT, double timeout = TIMEOUT);

// The bits are tested on the word's unsigned (two's-complement) form.
bool drives_off(std::int64_t sys_state);
bool estop_pressed(std::int64_t sys_state);
