#pragma once

#include <string_view>

// The stored rows whose text may announce an operating mode, as SQL over the
// events columns: the mode code hands it to the store's query, and the
// store's schema indexes the same rows. It is the letters of "sistema em ...
// estado" and "system in|to ... state" that match nothing but themselves in
// either ASCII case (every "s" is left out: it also matches U+017F). So every
// text mode_of (app/robot/op_mode.h) accepts passes this test, which LIKE
// makes in ASCII case only; mode_of then judges the rows found.
inline constexpr std::string_view MAY_ANNOUNCE_MODE = "(text LIKE '%tema em%tado%' OR text LIKE '%tem%tate%')";
