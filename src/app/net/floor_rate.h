#pragma once

#include <QtGlobal>

#include <chrono>

// The slowest transfer a client lets run: one of N bytes may take its time-out
// plus N bytes at FLOOR_RATE, so a slow but steady link completes while a peer
// that trickles its bytes is cut off. Shared by the FTP client and the release
// download.
namespace net {

// Bytes per second.
inline constexpr qint64 FLOOR_RATE = 64 * 1024;

// How long `bytes` take at FLOOR_RATE (whole milliseconds, never overflowing).
constexpr std::chrono::milliseconds at_floor_rate(qint64 bytes)
{
    return std::chrono::milliseconds(bytes / FLOOR_RATE * 1000 + bytes % FLOOR_RATE * 1000 / FLOOR_RATE);
}

}  // namespace net
