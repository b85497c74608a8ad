#pragma once

#include <QString>

// The program folder (the executable's, absolute, links resolved) and the
// files read at run time beside it.
QString app_dir();
// app_dir()/assets/name; whether the file exists is not tested.
QString asset(const QString& name);
