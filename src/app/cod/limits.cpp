/*
 * Charges written lines against one shared character budget and cuts what passes a bound.
 */
#include "app/cod/limits.h"

#include <algorithm>

namespace cod {

Budget Budget::for_input(qint64 input_bytes)
{
    return Budget(std::max(OUTPUT_FLOOR, OUTPUT_PER_BYTE * input_bytes));
}

bool Budget::take(qint64 chars)
{
    // A refusal leaves left_ untouched, so a shorter line may still fit later.
    if (chars > left_)
        return false;
    left_ -= chars;
    return true;
}

QString Budget::fit(QString line, bool& capped)
{
    if (line.size() > MAX_LINE) {
        line.truncate(MAX_LINE);
        line += CUT;
        capped = true;
    }
    if (take(line.size()))
        return line;
    capped = true;
    return CUT;
}

}  // namespace cod
