/*
 * Keeps, for each thread, a pointer to the stop flag it heeds: HeedStop swaps it in and later
 * restores the outer one, and stop_slice() shortens or refuses waits by it.
 */
#include "app/net/stop.h"

#include <algorithm>
#include <utility>

namespace net {

namespace {

thread_local const std::atomic<bool>* heeded = nullptr;

}  // namespace

StoppedError::StoppedError()
    : TimeoutError(QStringLiteral("Espera interrompida: a leitura foi encerrada"))
{
}

HeedStop::HeedStop(const std::atomic<bool>& stop)
    : outer_(std::exchange(heeded, &stop))
{
}

HeedStop::~HeedStop()
{
    heeded = outer_;
}

Timeout stop_slice(Timeout wanted)
{
    if (!heeded)
        return wanted;
    if (heeded->load())
        throw StoppedError();
    return std::min(wanted, STOP_CHECK);
}

}  // namespace net
