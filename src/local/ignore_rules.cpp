#include "local/ignore_rules.h"

#include "local/unicode_text.h"
#include "local/wildmatch.h"

#include <algorithm>

namespace qvn {

namespace {

bool IsSpecial(char c)
{
    return c == '*' || c == '?' || c == '[' || c == '\\';
}

// Trailing blanks go unless a "\" keeps the one behind it; a line ending in a lone "\" keeps all.
void TrimTrailingBlanks(std::string& line)
{
    std::size_t firstTrailing = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') {
            if (firstTrailing == std::string::npos)
                firstTrailing = i;
            continue;
        }
        if (line[i] == '\\') {
            ++i; // the byte it escapes is kept, whatever it is
            if (i == line.size())
                return;
        }
        firstTrailing = std::string::npos;
    }
    if (firstTrailing != std::string::npos)
        line.resize(firstTrailing);
}

// The bytes after the last byte that can belong to a wildcard, a set or an escape.
std::string TailOf(std::string_view pattern)
{
    const auto last = pattern.find_last_of("*?[]\\");
    return std::string(last == std::string_view::npos ? pattern : pattern.substr(last + 1));
}

// The longest run of literal bytes before the first set: every match holds it. Its "/" at either
// end is dropped, as a "**/" that takes no part takes its "/" with it.
std::string NeedleOf(std::string_view pattern)
{
    pattern = pattern.substr(0, pattern.find('['));
    std::string_view longest;
    // The literal start is compared as such; the needle is looked for behind it.
    std::size_t i =
        static_cast<std::size_t>(std::find_if(pattern.begin(), pattern.end(), IsSpecial) - pattern.begin());
    while (i < pattern.size()) {
        const std::size_t start = i;
        while (i < pattern.size() && !IsSpecial(pattern[i]))
            ++i;
        std::string_view run = pattern.substr(start, i - start);
        while (run.starts_with('/'))
            run.remove_prefix(1);
        while (run.ends_with('/'))
            run.remove_suffix(1);
        if (run.size() > longest.size())
            longest = run;
        // The wildcard, or the "" with the byte it escapes (literal, but not joined to its neighbours).
        if (i < pattern.size())
            i += pattern[i] == '\\' ? 2 : 1;
    }
    return std::string(longest);
}

// Short texts compared in place: a call to memcmp costs more than the bytes.
bool StartsWith(std::string_view text, std::string_view start)
{
    if (start.size() > text.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (text[i] != start[i])
            return false;
    return true;
}

bool EndsWith(std::string_view text, std::string_view end)
{
    if (end.size() > text.size())
        return false;
    const std::size_t offset = text.size() - end.size();
    for (std::size_t i = end.size(); i-- > 0;)
        if (text[offset + i] != end[i])
            return false;
    return true;
}

} // namespace

RuleList::RuleList(std::string source, std::string base, bool foldCase)
    : source_(std::move(source)), base_(std::move(base)), foldCase_(foldCase)
{
}

void RuleList::addText(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::int32_t number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        addLine(line, number);
    }
}

void RuleList::addLine(std::string_view line, std::int32_t number)
{
    line = line.substr(0, line.find('\0'));
    if (line.empty() || line.front() == '#')
        return;
    IgnoreRule rule;
    rule.written = line;
    TrimTrailingBlanks(rule.written);
    rule.source = source_;
    rule.line = number;
    std::string_view pattern = rule.written;
    if (pattern.starts_with('!')) {
        rule.negated = true;
        pattern.remove_prefix(1);
    }
    if (pattern.ends_with('/')) {
        rule.folderOnly = true;
        pattern.remove_suffix(1);
    }
    rule.anyDepth = pattern.find('/') == std::string_view::npos;
    if (!rule.anyDepth && pattern.starts_with('/'))
        pattern.remove_prefix(1);
    if (pattern.empty())
        return; // matches no name
    rule.pattern = foldCase_ ? LowerCase(pattern) : std::string(pattern);
    rule.literal = static_cast<std::size_t>(
        std::find_if(rule.pattern.begin(), rule.pattern.end(), IsSpecial) - rule.pattern.begin());
    rule.tail = TailOf(rule.pattern);
    rule.needle = NeedleOf(rule.pattern);
    // Where the start or the end already holds it, the needle tells nothing more.
    if (rule.needle.size() < 2 || rule.needle == rule.tail ||
        rule.needle == rule.pattern.substr(0, rule.literal))
        rule.needle.clear();
    const auto index = static_cast<std::int32_t>(rules_.size());
    const auto byte = [](char c) { return static_cast<std::uint16_t>(static_cast<unsigned char>(c)); };
    const std::string& tail = rule.tail;
    std::vector<Keyed>& list = tail.size() >= 2    ? byTailEnd_
                               : tail.size() == 1  ? byTailByte_
                               : rule.literal == 0 ? others_
                               : rule.anyDepth     ? byNameStart_
                                                   : byPathStart_;
    const Keyed keyed{tail.size() >= 2
                          ? static_cast<std::uint16_t>(byte(tail[tail.size() - 2]) << 8 | byte(tail.back()))
                      : tail.size() == 1  ? byte(tail.back())
                      : rule.literal == 0 ? std::uint16_t{0}
                                          : byte(rule.pattern.front()),
                      index};
    list.insert(std::upper_bound(list.begin(), list.end(), keyed), keyed);
    rules_.push_back(std::move(rule));
}

bool RuleList::matches(const IgnoreRule& rule, std::string_view path, std::size_t nameStart) const
{
    if (rule.anyDepth) {
        const std::string_view name = path.substr(nameStart);
        return EndsWith(name, rule.tail) &&
               StartsWith(name, std::string_view(rule.pattern).substr(0, rule.literal)) &&
               (rule.needle.empty() || name.find(rule.needle) != std::string_view::npos) &&
               WildMatch(rule.pattern, name, false, foldCase_);
    }
    // Anchored to the rules' folder: the path below it, its literal start compared as it stands and
    // only the rest matched, as git does (so "**" right after that start counts as a whole part).
    if (!base_.empty()) {
        if (path.size() < base_.size() + 1 || path[base_.size()] != '/' || !StartsWith(path, base_))
            return false;
        path.remove_prefix(base_.size() + 1);
    } else if (path.empty()) {
        return false;
    }
    const std::string_view literal = std::string_view(rule.pattern).substr(0, rule.literal);
    if (!StartsWith(path, literal) || !EndsWith(path, rule.tail))
        return false;
    if (literal.size() == rule.pattern.size())
        return path.size() == literal.size();
    if (!rule.needle.empty() && path.find(rule.needle) == std::string_view::npos)
        return false;
    return WildMatch(std::string_view(rule.pattern).substr(literal.size()), path.substr(literal.size()), true,
                     foldCase_);
}

const IgnoreRule* RuleList::lastMatch(std::string_view path, std::size_t nameStart, bool isFolder) const
{
    if (rules_.empty() || path.empty() || nameStart >= path.size())
        return nullptr;
    struct Span {
        const Keyed* first;
        const Keyed* last; // one past the end
    };
    const auto keyed = [](const std::vector<Keyed>& list, std::uint16_t key) {
        const auto [from, to] =
            std::equal_range(list.begin(), list.end(), Keyed{key, 0},
                             [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        return Span{list.data() + (from - list.begin()), list.data() + (to - list.begin())};
    };
    const std::size_t below = base_.empty() ? 0 : base_.size() + 1;
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(path[i]));
    };
    const std::size_t end = path.size() - 1;
    Span spans[] = {end > 0 ? keyed(byTailEnd_, static_cast<std::uint16_t>(byte(end - 1) << 8 | byte(end)))
                            : Span{},
                    keyed(byTailByte_, byte(end)),
                    keyed(byNameStart_, byte(nameStart)),
                    below < path.size() ? keyed(byPathStart_, byte(below)) : Span{},
                    {others_.data(), others_.data() + others_.size()}};
    // Each span rises by index: the last rule that matches is found from their ends.
    for (;;) {
        Span* latest = nullptr;
        for (Span& span : spans)
            if (span.first != span.last && (!latest || (span.last - 1)->index > (latest->last - 1)->index))
                latest = &span;
        if (!latest)
            return nullptr;
        const IgnoreRule& rule = rules_[static_cast<std::size_t>((--latest->last)->index)];
        if ((!rule.folderOnly || isFolder) && matches(rule, path, nameStart))
            return &rule;
    }
}

std::vector<std::string> PatternListLines(std::string_view value)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == ' ') {
            if (!line.empty())
                lines.push_back(std::move(line));
            line.clear();
            continue;
        }
        line += value[i];
        if (value[i] == '\\' && i + 1 < value.size())
            line += value[++i];
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

std::string PatternListValue(const std::vector<std::string>& lines)
{
    std::string value;
    for (std::string line : lines) {
        if (line.ends_with('\r'))
            line.pop_back();
        TrimTrailingBlanks(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (!value.empty())
            value += ' ';
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ' ')
                value += '\\';
            value += line[i];
            // An escaped byte stays escaped; an escaped blank is already written "\ ".
            if (line[i] == '\\' && i + 1 < line.size())
                value += line[++i];
        }
    }
    return value;
}

RuleList ProjectRuleList(std::string_view value, std::string source, bool foldCase)
{
    RuleList rules(std::move(source), "", foldCase);
    std::int32_t number = 0;
    for (const std::string& line : PatternListLines(value))
        rules.addLine(line, ++number);
    return rules;
}

std::string DefaultExcludePatterns()
{
    return ".git/ .svn/ .hg/ CVS/ .bzr/ *~ *.bak *.swp .*.sw? \\#*\\# .#* .DS_Store ._* Thumbs.db "
           "desktop.ini "
           ".qvnignore *.server";
}

std::string RuleReference(const IgnoreRule& rule)
{
    return rule.source + ":" + std::to_string(rule.line) + ":" + rule.written;
}

} // namespace qvn
