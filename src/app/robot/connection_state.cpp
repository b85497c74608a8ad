#include "app/robot/connection_state.h"

#include "app/robot/robot_status.h"
#include "app/util/text.h"

#include <limits>

using namespace robot_status;

std::optional<StatusReport> ConnectionState::begin(const QString& host, int port) const
{
    if (online_ || failures_ != 0)
        return std::nullopt;
    return StatusReport{CONNECTING, host + u':' + QString::number(port)};
}

StatusReport ConnectionState::succeeded(const QString& file_name, std::int64_t size)
{
    failures_ = 0;
    online_ = true;
    // The size is grouped with commas and every comma then read as a period,
    // one in the file name included.
    // The name is the controller's: its control characters show as marks.
    QString message = text::listing_line(file_name) + QStringLiteral(" (") + grouped_decimal(size) + QStringLiteral(" bytes)");
    return StatusReport{ONLINE, message.replace(u',', u'.')};
}

StatusReport ConnectionState::failed(FailureKind kind, const QString& failure, int offline_after)
{
    online_ = false;
    // A controller's reply or file name may be part of it: its control
    // characters show as marks.
    const QString text = text::listing_line(failure);
    if (kind == FailureKind::NoFile) {
        failures_ = 0;
        return StatusReport{NOFILE, text};
    }
    if (failures_ < std::numeric_limits<int>::max())
        ++failures_;
    switch (kind) {
    case FailureKind::Auth:
        return StatusReport{AUTH, QStringLiteral("Login recusado: ") + text};
    case FailureKind::Network:
        if (failures_ >= offline_after)
            return StatusReport{OFFLINE, QStringLiteral("Sem acesso há %1 ciclos: %2").arg(failures_).arg(text)};
        return StatusReport{RETRYING, QStringLiteral("Tentativa %1/%2: %3").arg(failures_).arg(offline_after).arg(text)};
    default:
        return StatusReport{ERROR, text};
    }
}

QString grouped_decimal(std::int64_t value)
{
    const QString digits = QString::number(value < 0 ? -static_cast<std::uint64_t>(value) : value);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits.at(i);
    }
    return value < 0 ? u'-' + out : out;
}
