#pragma once

#include <QHash>
#include <QString>

namespace cod {

// System arrays by their one-byte code ($DIN, $DOUT, ...), shared by the
// operand decoder and the statements that address an array element.
const QHash<int, QString>& SYS_ARRAYS();

}  // namespace cod
