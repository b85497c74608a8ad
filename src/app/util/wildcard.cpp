/*
 * Matches a text against a shell-style pattern in two stages: compile() turns the pattern into
 * tokens, then matches() walks tokens and text side by side. Both strings are converted to UTF-32
 * first, so "?" or a set consumes a whole code point even where QString holds a surrogate pair.
 * Every token except a star consumes exactly one character, which lets the walk return to the
 * latest star by resetting two indices, without recursion.
 */
#include "app/util/wildcard.h"

#include <vector>

namespace wildcard {

namespace {

// One element of a pattern: "*", or a test of exactly one character.
struct Token {
    enum Kind { Star, Any, Literal, Set };

    explicit Token(Kind k, char32_t c = 0) : kind(k), literal(c) {}

    Kind kind;
    char32_t literal;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // of a set; a single character is a range of one

    bool accepts(char32_t c) const
    {
        switch (kind) {
        case Any: return true;
        case Literal: return c == literal;
        case Set: {
            bool inside = false;
            for (const auto& [low, high] : ranges)
                inside = inside || (low <= c && c <= high);
            return inside != negated;
        }
        case Star: return false;
        }
        return false;
    }
};

std::vector<Token> compile(const std::u32string& p)
{
    std::vector<Token> tokens;
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c == U'*') {
            // A run of stars matches the same texts as one, so "a**b" compiles to the same tokens
            // as "a*b".
            if (tokens.empty() || tokens.back().kind != Token::Star)
                tokens.emplace_back(Token::Star);
            continue;
        }
        if (c == U'?') {
            tokens.emplace_back(Token::Any);
            continue;
        }
        if (c == U'[') {
            // A "]" right after "[" or "[!" belongs to the set.
            size_t j = i + 1;
            if (j < p.size() && p[j] == U'!')
                ++j;
            if (j < p.size() && p[j] == U']')
                ++j;
            while (j < p.size() && p[j] != U']')
                ++j;
            // j is on the closing bracket here. When none was found, control falls through and "["
            // becomes a literal, as in "[!]", whose only "]" counts as a member.
            if (j < p.size()) {
                Token set(Token::Set);
                size_t k = i + 1;
                if (p[k] == U'!') {
                    set.negated = true;
                    ++k;
                }
                while (k < j) {
                    // A range needs its upper end before the closing bracket: "[a-c]" gives one
                    // range, while in "[a-]" k + 2 equals j, so "a" and "-" become single members.
                    // A reversed range such as "z-a" accepts nothing.
                    if (k + 2 < j && p[k + 1] == U'-') {
                        set.ranges.emplace_back(p[k], p[k + 2]);
                        k += 3;
                    } else {
                        set.ranges.emplace_back(p[k], p[k]);
                        ++k;
                    }
                }
                tokens.push_back(std::move(set));
                i = j;
                continue;
            }
        }
        tokens.emplace_back(Token::Literal, c);
    }
    return tokens;
}

}  // namespace

bool matches(const QString& text, const QString& pattern)
{
    const std::vector<Token> tokens = compile(pattern.toStdU32String());
    const std::u32string s = text.toStdU32String();
    // Greedy walk that backtracks to the last "*" on a mismatch.
    size_t t = 0, c = 0;
    size_t star = std::u32string::npos, star_c = 0;
    while (c < s.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Star) {
            // The star first matches nothing; star_c marks where the text it covers would end.
            star = t++;
            star_c = c;
        } else if (t < tokens.size() && tokens[t].accepts(s[c])) {
            ++t;
            ++c;
        } else if (star != std::u32string::npos) {
            // Gives the last star one more character and retries from the token after it. With
            // "*ab" on "aab", "b" fails against the second "a", so the star takes the first "a"
            // and the retry at index 1 succeeds. Earlier stars never need revisiting, as the last
            // one can absorb whatever they would.
            t = star + 1;
            c = ++star_c;
        } else {
            return false;
        }
    }
    // With the text used up, only stars can still match, since they accept an empty run; any other
    // token left means failure.
    while (t < tokens.size() && tokens[t].kind == Token::Star)
        ++t;
    return t == tokens.size();
}

}  // namespace wildcard
