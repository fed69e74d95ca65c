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
        if (line[i] == '\\' && ++i == line.size())
            return;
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
    const auto index = static_cast<std::int32_t>(rules_.size());
    if (rule.tail.empty())
        withoutTail_.push_back(index);
    else
        byLastByte_[static_cast<unsigned char>(rule.tail.back())].push_back(index);
    rules_.push_back(std::move(rule));
}

bool RuleList::matches(const IgnoreRule& rule, std::string_view path, std::size_t nameStart) const
{
    if (rule.anyDepth) {
        const std::string_view name = path.substr(nameStart);
        return name.ends_with(rule.tail) &&
               name.starts_with(std::string_view(rule.pattern).substr(0, rule.literal)) &&
               WildMatch(rule.pattern, name, false, foldCase_);
    }
    // Anchored to the rules' folder: the path below it, its literal start compared as it stands and
    // only the rest matched, as git does (so "**" right after that start counts as a whole part).
    if (!base_.empty()) {
        if (path.size() < base_.size() + 1 || path[base_.size()] != '/' || !path.starts_with(base_))
            return false;
        path.remove_prefix(base_.size() + 1);
    } else if (path.empty()) {
        return false;
    }
    const std::string_view literal = std::string_view(rule.pattern).substr(0, rule.literal);
    if (!path.starts_with(literal) || !path.ends_with(rule.tail))
        return false;
    if (literal.size() == rule.pattern.size())
        return path.size() == literal.size();
    return WildMatch(std::string_view(rule.pattern).substr(literal.size()), path.substr(literal.size()), true,
                     foldCase_);
}

const IgnoreRule* RuleList::lastMatch(std::string_view path, std::size_t nameStart, bool isFolder) const
{
    if (rules_.empty() || path.empty())
        return nullptr;
    const std::vector<std::int32_t>& ending = byLastByte_[static_cast<unsigned char>(path.back())];
    // Both lists rise by index: the last rule that matches is found from their ends.
    auto e = ending.rbegin();
    auto w = withoutTail_.rbegin();
    while (e != ending.rend() || w != withoutTail_.rend()) {
        const bool fromEnding = w == withoutTail_.rend() || (e != ending.rend() && *e > *w);
        const std::int32_t index = fromEnding ? *e++ : *w++;
        const IgnoreRule& rule = rules_[static_cast<std::size_t>(index)];
        if ((!rule.folderOnly || isFolder) && matches(rule, path, nameStart))
            return &rule;
    }
    return nullptr;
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
           ".qvnignore";
}

} // namespace qvn
