#include "local/wildmatch.h"

#include <cstddef>

namespace qvn {

namespace {

// AbortAll: no later start of the text can match either, so every "*" gives up. AbortToDoubleStar:
// a "*" that may not cross a "/" has reached one; only a "**" further out may still move on.
enum class Outcome { Match, NoMatch, AbortAll, AbortToDoubleStar };

struct Matcher {
    std::string_view pattern;
    std::string_view text;
    bool inPath;
    bool foldCase;

    // The byte at i, or 0 past the end: the matching below is written against text that ends in 0.
    static unsigned char At(std::string_view s, std::size_t i)
    {
        return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
    }

    static bool IsSpecial(unsigned char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

    bool InClass(std::string_view name, unsigned char c, bool& known) const
    {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        const bool digit = c >= '0' && c <= '9';
        const bool print = c >= 0x20 && c <= 0x7E;
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        known = true;
        if (name == "alnum")
            return upper || lower || digit;
        if (name == "alpha")
            return upper || lower;
        if (name == "blank")
            return c == ' ' || c == '\t';
        if (name == "cntrl")
            return c < 0x20 || c == 0x7F;
        if (name == "digit")
            return digit;
        if (name == "graph")
            return print && c != ' ';
        if (name == "lower")
            return lower || (foldCase && upper);
        if (name == "print")
            return print;
        if (name == "punct")
            return print && c != ' ' && !upper && !lower && !digit;
        if (name == "space")
            return space;
        if (name == "upper")
            return upper || (foldCase && lower);
        if (name == "xdigit")
            return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        known = false;
        return false;
    }

    // A set starting at pattern[p] == '[' against the byte t; p ends on its closing "]".
    Outcome MatchSet(std::size_t& p, unsigned char t) const
    {
        unsigned char pc = At(pattern, ++p);
        const bool negated = pc == '!' || pc == '^';
        if (negated)
            pc = At(pattern, ++p);
        unsigned char previous = 0;
        bool matched = false;
        // The first byte of a set is a member even when it is "]".
        do {
            if (pc == 0)
                return Outcome::AbortAll;
            if (pc == '\\') {
                pc = At(pattern, ++p);
                if (pc == 0)
                    return Outcome::AbortAll;
                matched = matched || t == pc;
            } else if (pc == '-' && previous != 0 && At(pattern, p + 1) != 0 && At(pattern, p + 1) != ']') {
                pc = At(pattern, ++p);
                if (pc == '\\') {
                    pc = At(pattern, ++p);
                    if (pc == 0)
                        return Outcome::AbortAll;
                }
                matched = matched || (t <= pc && t >= previous);
                pc = 0; // a range does not start another one
            } else if (pc == '[' && At(pattern, p + 1) == ':') {
                const std::size_t nameStart = p + 2;
                std::size_t q = nameStart;
                while (At(pattern, q) != 0 && At(pattern, q) != ']')
                    ++q;
                if (At(pattern, q) == 0)
                    return Outcome::AbortAll;
                if (q < nameStart + 1 || At(pattern, q - 1) != ':') {
                    // No ":]": the "[" is a member like any other byte.
                    matched = matched || t == '[';
                    previous = '[';
                    p = nameStart - 1;
                    pc = At(pattern, p);
                    continue;
                }
                bool known = false;
                matched = InClass(pattern.substr(nameStart, q - 1 - nameStart), t, known) || matched;
                if (!known)
                    return Outcome::AbortAll;
                p = q;
                pc = 0;
            } else {
                matched = matched || t == pc;
            }
            previous = pc;
            pc = At(pattern, ++p);
        } while (pc != ']');
        if (matched == negated || (inPath && t == '/'))
            return Outcome::NoMatch;
        return Outcome::Match;
    }

    Outcome Match(std::size_t p, std::size_t t) const
    {
        for (; p < pattern.size(); ++p, ++t) {
            unsigned char pc = At(pattern, p);
            const unsigned char tc = At(text, t);
            if (t >= text.size() && pc != '*')
                return Outcome::AbortAll;
            switch (pc) {
            case '\\':
                // A "\" at the end escapes nothing and matches nothing.
                pc = At(pattern, ++p);
                if (tc != pc)
                    return Outcome::NoMatch;
                break;
            case '?':
                if (inPath && tc == '/')
                    return Outcome::NoMatch;
                break;
            case '[': {
                const Outcome set = MatchSet(p, tc);
                if (set != Outcome::Match)
                    return set;
                break;
            }
            case '*':
                return MatchStar(p, t);
            default:
                if (tc != pc)
                    return Outcome::NoMatch;
                break;
            }
        }
        return t < text.size() ? Outcome::NoMatch : Outcome::Match;
    }

    // pattern[p] is the first "*" of a run, text[t] the first byte it may take.
    Outcome MatchStar(std::size_t p, std::size_t t) const
    {
        bool crossesSlash = !inPath;
        const std::size_t first = p;
        while (At(pattern, p + 1) == '*')
            ++p;
        const std::size_t rest = p + 1;
        if (p > first && inPath) {
            const unsigned char next = At(pattern, rest);
            const bool wholePart =
                (first == 0 || pattern[first - 1] == '/') &&
                (next == 0 || next == '/' || (next == '\\' && At(pattern, rest + 1) == '/'));
            // "a/**/b" also matches "a/b": try the run as no part at all first.
            if (wholePart && next == '/' && Match(rest + 1, t) == Outcome::Match)
                return Outcome::Match;
            crossesSlash = wholePart;
        }
        if (rest >= pattern.size()) {
            if (!crossesSlash && text.find('/', t) != std::string_view::npos)
                return Outcome::NoMatch;
            return Outcome::Match;
        }
        if (!crossesSlash && At(pattern, rest) == '/') {
            // One "*" before a "/" takes the rest of this part.
            const std::size_t slash = text.find('/', t);
            if (slash == std::string_view::npos)
                return Outcome::NoMatch;
            return Match(rest + 1, slash + 1);
        }
        const unsigned char literal = At(pattern, rest);
        for (; t < text.size(); ++t) {
            // A literal after the run: the text up to its next occurrence is the run's.
            if (!IsSpecial(literal)) {
                while (t < text.size() && (crossesSlash || At(text, t) != '/') && At(text, t) != literal)
                    ++t;
                if (t >= text.size() || At(text, t) != literal)
                    return Outcome::NoMatch;
            }
            const Outcome outcome = Match(rest, t);
            if (outcome != Outcome::NoMatch) {
                if (!crossesSlash || outcome != Outcome::AbortToDoubleStar)
                    return outcome;
            } else if (!crossesSlash && At(text, t) == '/') {
                return Outcome::AbortToDoubleStar;
            }
        }
        return Outcome::AbortAll;
    }
};

} // namespace

bool WildMatch(std::string_view pattern, std::string_view text, bool inPath, bool foldCase)
{
    return Matcher{pattern, text, inPath, foldCase}.Match(0, 0) == Outcome::Match;
}

} // namespace qvn
