// The rules against git itself: a generated tree with rules files in many of its folders, every
// path of it asked of `git check-ignore --no-index` (the same files named .gitignore) and of the
// rules. Both must exclude exactly the same paths.
#include "local/folder_walk.h"
#include "local/site_rules.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace qvn {
namespace {

// A fixed sequence, the same on every machine (the standard distributions are not).
class Numbers {
  public:
    // The seed must not be 0: shifting and xoring zero gives zero again, and every number would be
    // 0. From any other seed the state never reaches 0.
    explicit Numbers(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        // Drops the lowest 11 bits and keeps the 32 above them.
        return static_cast<std::uint32_t>(state_ >> 11);
    }
    // `n` must be greater than 0, so pick needs a list that is not empty.
    std::size_t below(std::size_t n) { return next() % n; }
    // Draws 0 to 99, so chance(30) holds for 0 to 29.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    // Returns a reference into `from`. Callers that pass a temporary list must copy the string
    // within the same statement, as Part and Pattern do.
    template <typename T> const T& pick(const std::vector<T>& from) { return from[below(from.size())]; }

  private:
    std::uint64_t state_;
};

// Names the patterns below are made to hit and to miss: wildcard bytes, leading "#" and "!",
// blanks, case, digits, UTF-8.
const std::vector<std::string> kNames = {"a",           "b",
                                         "c",           "foo",
                                         "bar",         "baz",
                                         "foo.c",       "foo.h",
                                         "x.o",         "lib.a",
                                         "Makefile",    "README",
                                         "index.html",  "style.css",
                                         "app.js",      "build",
                                         "dist",        "node_modules",
                                         "src",         "doc",
                                         "tmp",         "cache",
                                         ".hidden",     ".env",
                                         ".env.local",  "#scratch#",
                                         "sp ace",      "trail ",
                                         "!bang",       "#hash",
                                         "star*",       "q?",
                                         "[br]",        "a-b",
                                         "x1",          "x22",
                                         "Z9",          "UPPER",
                                         "mixedCase",   "\xC3\xA9t\xC3\xA9.txt",
                                         "data.tar.gz", "core",
                                         "logs",        "debug.log",
                                         "a.b.c",       "foo~",
                                         ".foo.swp",    "-dash",
                                         "foob",        "fooX",
                                         "bar.foo",     "]x",
                                         "x]"};

// Some of these are malformed on purpose: a class without its "]", an unknown class name, a lone
// "\" at the end. The test does not say what they should match, only that git and the rules agree
// on it.
const std::vector<std::string> kNameGlobs = {"*.c",       "*.o",     "foo*",         "*oo*",
                                             "x?",        "[a-c]",   "[[:digit:]]*", "[[:alpha:]][[:digit:]]",
                                             "[]x]*",     "[a-]*",   "[ab",          "[[:bogus:]]",
                                             "*.[ch]",    "\\#*",    "\\!*",         "star\\*",
                                             "q\\?",      "\\[br]",  "*~",           "*.sw?",
                                             "\xC3\xA9*", "[x-z]*",  "trail\\ ",     "sp ace",
                                             "sp\\ ace",  "a\\-b",   "*.*.*",        "[[:space:]]*",
                                             "\\a",       "*.js",    ".env*",        "[[:alnum:]]",
                                             "[\\]]*",    "[a\\-z]", "*\\",          "[[:upper:]]*"};

// Globs that take most names: in folders below the top only.
const std::vector<std::string> kBroadGlobs = {
    "?",  "??",           "[!a-c]*", "[^ab]*",       "*[[:upper:]]*", ".*",
    "*s", "[[:punct:]]*", "*[!a-z]", "[[:lower:]]*", "*[[:xdigit:]]", "???*"};

std::string Escaped(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\')
            out += '\\';
        out += c;
    }
    if (out.starts_with('#') || out.starts_with('!'))
        out.insert(out.begin(), '\\');
    if (out.ends_with(' '))
        out.insert(out.end() - 1, '\\');
    return out;
}

// One part of a pattern between slashes: three times in eight a literal name, three times a glob,
// and once each a plain wildcard or a form with "*" inside or doubled.
std::string Part(Numbers& numbers)
{
    switch (numbers.below(8)) {
    case 0:
    case 1:
    case 2:
        return Escaped(numbers.pick(kNames));
    case 3:
    case 4:
    case 5:
        return numbers.pick(kNameGlobs);
    case 6:
        return numbers.chance(50) ? "*" : "?*";
    default:
        // "**" that is not a whole part is one "*".
        return numbers.pick(std::vector<std::string>{"**", "**", "x*", "**.js", "b**r", "*o**"});
    }
}

// catchAll: patterns that take whole folders at any depth ("**", "*/") may come up; at the top
// they would leave little else to test.
std::string Pattern(Numbers& numbers, bool catchAll)
{
    // `shape` picks the form: below 5 a single name, 5 to 8 several parts, 9 a pattern that takes
    // whole folders. Without catchAll the draw gives 0 or 5 to 8, so 9 cannot come up.
    std::string pattern;
    // At the top, mostly patterns of several parts, which take less than a name at any depth.
    const std::size_t shape = catchAll ? numbers.below(10) : numbers.chance(30) ? 0 : 5 + numbers.below(4);
    if (shape < 5) {
        pattern = numbers.chance(50)               ? Escaped(numbers.pick(kNames))
                  : catchAll && numbers.chance(30) ? numbers.pick(kBroadGlobs)
                                                   : numbers.pick(kNameGlobs);
    } else if (shape < 9) {
        // Two or three parts joined by "/".
        const std::size_t parts = 2 + numbers.below(2);
        for (std::size_t i = 0; i < parts; ++i)
            pattern += (i ? "/" : "") + Part(numbers);
        if (numbers.chance(10))
            pattern = Escaped(numbers.pick(kNames)) + "**/" + Part(numbers); // "**" after a literal start
    } else {
        pattern = numbers.pick(std::vector<std::string>{"**", "*", "/*", "**/", "*/", "/**/x1"});
    }
    // These additions build on one another. The "/" goes in front first and the "!" before it,
    // giving "!/foo", since "!" negates only as the first character. The blanks come last, after
    // any closing "/", so that they are trailing blanks, which a rules file drops. A pattern that
    // already has a slash there gets a second one, and this too must be read as git reads it.
    if (numbers.chance(30))
        pattern.insert(pattern.begin(), '/');
    if (numbers.chance(20))
        pattern += '/';
    if (numbers.chance(25))
        pattern.insert(pattern.begin(), '!');
    if (numbers.chance(8))
        pattern += "   ";
    return pattern;
}

// Makes the text of a rules file with `count` patterns; comments and blank lines come on top of
// that number. Some files begin with a UTF-8 byte order mark, which must not become part of the
// first pattern, and some end their lines with CR LF throughout, where the CR must not become part
// of any.
std::string RulesFile(Numbers& numbers, std::size_t count, bool catchAll)
{
    std::string text = numbers.chance(15) ? "\xEF\xBB\xBF" : "";
    const std::string end = numbers.chance(30) ? "\r\n" : "\n";
    for (std::size_t i = 0; i < count; ++i) {
        if (numbers.chance(5))
            text += "# a comment" + end;
        if (numbers.chance(5))
            text += end;
        text += Pattern(numbers, catchAll) + end;
    }
    return text;
}

struct Tree {
    std::vector<std::string> files;   // relative, "/" between parts
    std::vector<std::string> folders; // relative, "/" between parts
    // Patterns drawn by Grow, without the shapes the test appends later.
    std::size_t rules = 0;
};

// Fills `folder` with random files and folders and records each path in `tree`. The root has depth
// 0, and a folder at depth 4 gets files only, which ends the recursion.
void Grow(const test::TempDir& root, const std::string& folder, int depth, Numbers& numbers, Tree& tree)
{
    std::vector<std::string> names = kNames;
    // Shuffles by hand, since the result of std::shuffle may differ between standard libraries.
    // Taking the first names of a shuffled list also means that no name comes up twice in a
    // folder, so a file and a folder cannot collide.
    for (std::size_t i = names.size(); i > 1; --i)
        std::swap(names[i - 1], names[numbers.below(i)]);
    // 8 to 16 names remain, fewer than the list holds.
    names.resize(8 + numbers.below(9));
    // The root always gets a rules file, and a large one; below it about one folder in four gets 3
    // to 12 patterns.
    if (folder.empty() || numbers.chance(25)) {
        const std::size_t count = folder.empty() ? 60 : 3 + numbers.below(10);
        const std::string text = RulesFile(numbers, count, !folder.empty());
        const std::string prefix = folder.empty() ? "" : folder + "/";
        // git and the rules read the same text under different names. Both files are also recorded
        // as paths to ask about, as patterns such as ".*" can exclude the rules files themselves.
        root.writeFile(prefix + ".gitignore", text);
        root.writeFile(prefix + ".qvnignore", text);
        tree.files.push_back(prefix + ".gitignore");
        tree.files.push_back(prefix + ".qvnignore");
        tree.rules += count;
    }
    for (const std::string& name : names) {
        const std::string path = folder.empty() ? name : folder + "/" + name;
        if (depth < 4 && numbers.chance(30)) {
            root.makeFolder(path);
            tree.folders.push_back(path);
            Grow(root, path, depth + 1, numbers, tree);
        } else {
            root.writeFile(path, "x");
            tree.files.push_back(path);
        }
    }
}

// Turns a path into the form the rules and the walk use. No name in kNames contains a "\", so two
// paths cannot become the same.
std::string Stored(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// What git excludes of the given paths.
std::set<std::string> GitIgnored(const test::TempDir& scratch, const std::string& tree,
                                 const std::vector<std::string>& paths)
{
    // The repository lies outside the tree, so no ".git" folder turns up among the files being
    // compared.
    const std::string gitDir = scratch.makeFolder("repo.git");
    // An empty environment, a HOME without settings and no system configuration keep the ignore
    // files of the user and the machine out of git's answer.
    const std::vector<std::string> environment = {"env",
                                                  "-i",
                                                  "PATH=/usr/bin:/bin",
                                                  "HOME=" + scratch.path(),
                                                  "GIT_CONFIG_NOSYSTEM=1",
                                                  "GIT_DIR=" + gitDir,
                                                  "GIT_WORK_TREE=" + tree};
    const std::string errors = scratch.file("git.err");
    auto command = environment;
    command.insert(command.end(), {"git", "init", "-q"});
    EXPECT_EQ(test::Run(command, "", errors).exitCode, 0) << test::ReadFile(errors);
    std::string input;
    // Ends each path with a NUL for "-z". Without that option git would quote names with bytes
    // such as those of "\xC3\xA9" in its output, and they would not compare equal. Going through
    // standard input also keeps "-dash" from being taken for an option.
    for (const std::string& path : paths)
        input += path + '\0';
    // From a file: git answers while it reads, and a pipe both ways would fill up.
    const std::string inputFile = scratch.writeFile("paths", input);
    command = environment;
    // The shell is there for the redirection. Its arguments after the script are $0 ("sh"), $1
    // (the tree) and $2 (the list of paths), so neither path needs quoting inside the script.
    command.insert(
        command.end(),
        {"sh", "-c", "exec git -C \"$1\" check-ignore --no-index --stdin -z <\"$2\"", "sh", tree, inputFile});
    const test::RunResult result = test::Run(command, "", errors);
    // 0: some path is ignored, 1: none is.
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << test::ReadFile(errors);
    std::set<std::string> ignored;
    std::size_t start = 0;
    // Each answer ends with a NUL, so a piece is taken only when its end is found, and empty
    // output gives an empty set.
    for (std::size_t end; (end = result.output.find('\0', start)) != std::string::npos; start = end + 1)
        ignored.insert(result.output.substr(start, end - start));
    return ignored;
}

TEST(SiteRulesAgainstGit, ExcludeExactlyWhatGitIgnores)
{
    const test::TempDir scratch;
    const test::TempDir site;
    Numbers numbers(20261226);
    Tree tree;
    Grow(site, "", 0, numbers, tree);
    // Shapes that random choice may miss, on folders that are there: "**" inside a part, after a
    // literal start, and as whole parts.
    std::string shapes;
    for (std::size_t i = 0; i < tree.folders.size(); i += 7) {
        const std::string& folder = tree.folders[i];
        // The first part of the folder's path, "src" for "src/doc/tmp". For a folder at the top,
        // find returns npos and substr keeps the whole name.
        const std::string top = Escaped(folder.substr(0, folder.find('/')));
        shapes += top + "/**.js\n" + top + "/b**r/\n" + top.substr(0, 2) + "**/foo\n" + top + "/**/c\n!" +
                  top + "/*/a\n";
    }
    // The shapes go to the end, because the last matching line of a file decides and earlier
    // patterns could otherwise hide them. RulesFile ends its last line, so they begin on a line of
    // their own. Both files are written again so that they stay equal.
    std::string rootRules = test::ReadWholeFile(site.file(".qvnignore")) + shapes;
    site.writeFile(".qvnignore", rootRules);
    site.writeFile(".gitignore", rootRules);
    std::vector<std::string> paths = tree.files;
    paths.insert(paths.end(), tree.folders.begin(), tree.folders.end());
    // Guards the generator: a change that made the tree small would leave the comparison below
    // passing but worth little.
    ASSERT_GT(paths.size(), 2000u);
    ASSERT_GT(tree.rules, 300u);

    const std::set<std::string> ignored = GitIgnored(scratch, site.path(), paths);
    const std::set<std::string> folders(tree.folders.begin(), tree.folders.end());
    // The project's own rule list is empty, so the decision rests with the rules files in the
    // tree.
    SiteRules rules(site.path(), RuleList("", "", false), false);
    std::vector<std::string> differences;
    for (const std::string& path : paths) {
        // The rules must be told whether a path is a folder, since a pattern such as "build/"
        // takes folders only.
        const RuleVerdict verdict = rules.verdictOf(Stored(path), folders.contains(path));
        // Differences are collected instead of failing at once, so one run shows them together,
        // each with the rule that excluded the path. `rule` is read only for an excluded path.
        if (verdict.excluded() != ignored.contains(path))
            differences.push_back(path + (verdict.excluded() ? " excluded by " + verdict.rule->source + ":" +
                                                                   std::to_string(verdict.rule->line) + ":" +
                                                                   verdict.rule->written
                                                             : " not excluded, git ignores it"));
    }
    EXPECT_EQ(differences, std::vector<std::string>());
    // The tree is worth testing with: the rules exclude much of it, and leave much.
    EXPECT_GT(ignored.size(), paths.size() / 10);
    EXPECT_LT(ignored.size(), paths.size() * 9 / 10);

    // The walk takes exactly what git does not ignore: it never looks into an excluded folder.
    SiteRules walkRules(site.path(), RuleList("", "", false), false);
    FolderWalk walk(site.path(), false, nullptr, &walkRules, true);
    // step does a piece of the walk and returns false at the end; the lists are read after that.
    while (walk.step()) {
    }
    std::set<std::string> taken;
    // One more than the site's path, for the "/" behind it.
    const std::size_t base = site.path().size() + 1;
    for (const FoundFile& file : walk.files)
        taken.insert(FoundFilePath(walk.folders, file).substr(base));
    // Entry 0 is the start folder, which git was not asked about.
    for (int i = 1; i <= walk.folders.lastIndex; ++i) {
        const std::string& folder = walk.folders.entries[static_cast<std::size_t>(i)];
        // Also cuts the "\" at the end of a folder entry, so "src\doc\" becomes "src\doc", the
        // form Stored gives.
        taken.insert(folder.substr(base, folder.size() - base - 1));
    }
    // Built from git's answer and not from the verdicts above, so the walk is measured against git
    // directly. An excluded folder the walk entered, or an allowed one it missed, shows up as a
    // difference between the sets.
    std::set<std::string> expected;
    for (const std::string& path : paths)
        if (!ignored.contains(path))
            expected.insert(Stored(path));
    EXPECT_EQ(taken, expected);
}

} // namespace
} // namespace qvn
