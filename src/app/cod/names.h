#pragma once

#include "app/cod/bytes.h"

#include <QHash>
#include <QString>

// The name tables of a .cod file: the module table (which program this is and
// which modules it refers to), the symbol names found in the code area and the
// system-variable table that follows it.
namespace cod {

// Module index (0 is the program itself) to module name.
using ModuleTable = QHash<int, QString>;
// Identifier id to name.
using NameTable = QHash<quint32, QString>;

// The module table at the offset held at file offset 17. CodError "tabela de
// módulos fora do arquivo" when that offset lies outside; IndexError when an
// entry's index or length byte lies past the end.
ModuleTable modules(Bytes d);

// Every identifier entry starting from offset 32 up to `end` whose id is of
// classes 0x00 to 0x0F; the entry at the lowest offset names an id.
NameTable symbols(Bytes d, qint64 end);

// The system-variable table at `end`, each name with its "$". Whole or not at
// all: ShortRead or IndexError when it runs past the end.
NameTable sysvars(Bytes d, qint64 end);

// The name of module 0, or "?" when the table has none.
QString program_name(const ModuleTable& mods);

}  // namespace cod
