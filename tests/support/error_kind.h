#pragma once

#include "app/util/errors.h"

#include <QString>

// The stable type name of the Error that fn raises ("" when it raises none),
// so one table column can hold the expected outcome of each case.
template <typename Fn>
QString error_kind(Fn&& fn)
{
    try {
        fn();
    } catch (const Error& e) {
        return QString::fromLatin1(e.type_name());
    }
    return {};
}
