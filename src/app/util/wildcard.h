#pragma once

#include <QString>

// Shell-style wildcards: "*" matches any run of characters (none included),
// "?" exactly one character, "[set]" one character of the set (ranges such as
// a-z allowed) and "[!set]" one outside it; a "[" without a closing "]" and
// every other character match themselves. The whole text must match; case
// counts.
namespace wildcard {

bool matches(const QString& text, const QString& pattern);

}  // namespace wildcard
