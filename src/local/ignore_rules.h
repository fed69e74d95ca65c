#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvn {

// One rule in gitignore's pattern format, from a rules file or a project's pattern list.
struct IgnoreRule {
    std::string written;   // as written, trailing blanks trimmed: what the user is shown
    std::string source;    // the rules file or project key it comes from
    std::int32_t line = 0; // its line there, or its place in a project's list, from 1
    bool negated = false;  // "!": takes back what a rule before it excluded
    bool folderOnly = false;
    bool anyDepth = false;   // no "/" but a trailing one: matched against a path's last part only
    std::string pattern;     // what is matched: no "!", no leading "/", no trailing "/"
    std::size_t literal = 0; // bytes of pattern before its first wildcard or "\"
    std::string tail;        // bytes that every text the pattern matches ends in
    std::string needle;      // bytes that every text the pattern matches holds somewhere
};

// The rules of one rules file (or list), for the folder it lies in. The last rule that matches a
// path decides, as in git.
class RuleList {
  public:
    // base: the rules' folder relative to the local folder, "/" between parts, "" for the local
    // folder itself. With foldCase the paths to match come lowered, and the patterns are lowered.
    RuleList(std::string source, std::string base, bool foldCase);

    // A rules file's bytes: lines split at "\n" (a "\r" before it dropped), a UTF-8 mark at the
    // start skipped, "#" lines and blank lines passed over, trailing blanks trimmed unless "\ ".
    void addText(std::string_view text);
    // One line, as a line of a rules file.
    void addLine(std::string_view line, std::int32_t number);

    // The last rule that matches path (relative to the local folder, "/" between parts; its last
    // part starts at nameStart); null when none does.
    const IgnoreRule* lastMatch(std::string_view path, std::size_t nameStart, bool isFolder) const;

    bool empty() const { return rules_.empty(); }
    const std::vector<IgnoreRule>& rules() const { return rules_; }
    const std::string& base() const { return base_; }

  private:
    bool matches(const IgnoreRule& rule, std::string_view path, std::size_t nameStart) const;

    std::string source_;
    std::string base_;
    bool foldCase_;
    std::vector<IgnoreRule> rules_;
    // A path is tried only against rules that can end, or begin, the way it does: rules by the
    // last two bytes of their tail (or its one byte), else by the first byte of their literal start
    // (of the last part of the path, or of the path below base), and the rest. Each list in the
    // order of the rules.
    struct Keyed {
        std::uint16_t key;
        std::int32_t index;
        auto operator<=>(const Keyed&) const = default;
    };
    std::vector<Keyed> byTailEnd_;
    std::vector<Keyed> byTailByte_;
    std::vector<Keyed> byNameStart_;
    std::vector<Keyed> byPathStart_;
    std::vector<Keyed> others_;
};

// "SOURCE:LINE:PATTERN": the rule as git check-ignore -v tells it.
std::string RuleReference(const IgnoreRule& rule);

// A project's pattern list as one value of the project file: the patterns in their order,
// separated by blanks; a blank inside a pattern is written "\ ", which a rules file reads the same.
std::vector<std::string> PatternListLines(std::string_view value);
// The value for lines as a user typed them, one pattern per line; comments and blank lines are
// not kept.
std::string PatternListValue(const std::vector<std::string>& lines);
// The rules of a project's list, for the local (or the remote) folder as a whole.
RuleList ProjectRuleList(std::string_view value, std::string source, bool foldCase);

// The patterns a new project starts with: version-control folders, editor backups and swap files,
// the clutter operating systems leave, the rules files themselves, and the copies of the server's
// files fetched for a look ("<name>.server").
std::string DefaultExcludePatterns();

} // namespace qvn
