/*
 * Turns the text a server sends about its files into names, kinds, sizes and UTC times. Directory
 * listings in Unix or DOS form go through ParseListingLine and machine-readable facts through
 * ParseMlsdLine; the functions for STAT and MLST replies pick the right lines and hand them to
 * these two. Lines that do not fit give no item, while an unreadable time gives -1 and keeps the
 * item. The functions share no state, and the current time is passed in where a listing leaves out
 * the year.
 */
#include "publish/remote_listing.h"

#include "publish/ftp_reply.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace qvn {
namespace {

// The reply's lines without their line ends.
std::vector<std::string> ReplyLines(const std::string& reply)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < reply.size()) {
        // Text after the last line feed still counts as a line, and a reply ending in a line feed
        // adds no empty one.
        auto end = reply.find('\n', at);
        if (end == std::string::npos)
            end = reply.size();
        std::string line = reply.substr(at, end - at);
        if (line.ends_with('\r'))
            line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// The whole range must be a number: characters 0 to 2 of "09:00" give 9, while "9:" or a range
// past the end gives nothing.
std::optional<int> Number(const std::string& text, std::size_t from, std::size_t length)
{
    if (from + length > text.size())
        return std::nullopt;
    int value = 0;
    const char* first = text.data() + from;
    const auto [end, error] = std::from_chars(first, first + length, value);
    if (error != std::errc() || end != first + length)
        return std::nullopt;
    return value;
}

int MonthNamed(const std::string& name)
{
    static constexpr std::array<const char*, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                           "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < months.size(); ++i)
        if (lower == months[i])
            return static_cast<int>(i) + 1;
    return 0;
}

int YearOf(std::int64_t seconds)
{
    // Civil year from days since 1970 (Howard Hinnant's algorithm).
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400 + 719468;
    // Integer division rounds toward zero, so negative values are lowered first to round down
    // instead; without that, dates before the era's start would land one era late.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    // Years are counted from March here, so January and February belong to the year before and get
    // 1 added at the end. For 0 seconds, yearOfEra is 369 and dayOfYear 306, which is January, so
    // the result is 369 + 1600 + 1 = 1970.
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    return static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// "Dec 22 09:00" or "Dec 22  2025" of a Unix line; -1 where the fields say no time.
std::int64_t UnixLineTime(const std::string& month, const std::string& day, const std::string& timeOrYear,
                          std::int64_t now)
{
    const int monthNumber = MonthNamed(month);
    const std::optional<int> dayNumber = Number(day, 0, day.size());
    if (monthNumber == 0 || !dayNumber)
        return -1;
    // The colon tells "09:00" from a year such as "2025".
    if (timeOrYear.size() == 5 && timeOrYear[2] == ':') {
        const std::optional<int> hour = Number(timeOrYear, 0, 2);
        const std::optional<int> minute = Number(timeOrYear, 3, 2);
        if (!hour || !minute)
            return -1;
        const int year = YearOf(now);
        // With now at 10 January 2026, "Dec 22 09:00" first becomes 22 December 2026, which lies
        // ahead, and so ends as 2025. The day's allowance covers servers whose clock or time zone
        // runs ahead.
        const std::int64_t thisYear = UtcSeconds(year, monthNumber, *dayNumber, *hour, *minute, 0);
        // Listings leave the year out for the last six months; a day later than tomorrow is last year's.
        if (thisYear > now + 86400)
            return UtcSeconds(year - 1, monthNumber, *dayNumber, *hour, *minute, 0);
        return thisYear;
    }
    const std::optional<int> year = Number(timeOrYear, 0, timeOrYear.size());
    return year ? UtcSeconds(*year, monthNumber, *dayNumber, 0, 0, 0) : -1;
}

// "12-22-26" and "09:00AM" of a DOS line.
std::int64_t DosLineTime(const std::string& date, const std::string& time)
{
    const std::optional<int> month = Number(date, 0, 2);
    const std::optional<int> day = Number(date, 3, 2);
    // The date must have at least six characters, or this length would wrap around;
    // ParseListingLine checks for eight before it calls.
    std::optional<int> year = Number(date, 6, date.size() - 6);
    const std::optional<int> hour = Number(time, 0, 2);
    const std::optional<int> minute = Number(time, 3, 2);
    if (!month || !day || !year || !hour || !minute || time.size() < 7)
        return -1;
    // Two-digit years below 70 fall in this century: 26 gives 2026 and 70 gives 1970. A
    // ten-character date has its year in full.
    if (date.size() == 8)
        *year += *year < 70 ? 2000 : 1900;
    const bool afternoon = std::toupper(static_cast<unsigned char>(time[5])) == 'P';
    // The remainder turns hour 12 into 0 before the afternoon is added, so 12:15AM is 0:15 and
    // 12:15PM is 12:15.
    return UtcSeconds(*year, *month, *day, *hour % 12 + (afternoon ? 12 : 0), *minute, 0);
}

} // namespace

std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    static constexpr std::array<int, 12> monthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > monthDays[static_cast<std::size_t>(month - 1)] ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return -1;
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // Starting the year in March puts the leap day last, so month lengths follow one formula. For
    // 1 January 1970, y is 1969, dayOfYear is 306 and dayOfEra 135080; with era 4 that makes
    // 584388 + 135080 - 719468 = 0 days.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
}

// Reads the fixed number of fields before the name one by one and takes the rest of the line as
// the name, so names may contain blanks.
std::optional<RemoteItem> ParseListingLine(const std::string& line, std::int64_t now)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    const auto nextField = [&] {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos)
            return false;
        const auto end = std::min(line.find(' ', at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end;
        return true;
    };
    // A DOS line begins with its date, so the first character tells the forms apart: eight fields
    // precede the name in Unix form; date, time and size or <DIR> in DOS form.
    const bool unix = !line.empty() && (line[0] == 'd' || line[0] == '-' || line[0] == 'l');
    const std::size_t fieldsBeforeName = unix ? 8 : 3;
    while (fields.size() < fieldsBeforeName && nextField()) {
    }
    // Too few fields, as in "total 24", or nothing after them means there is no name.
    if (fields.size() < fieldsBeforeName || at >= line.size())
        return std::nullopt;
    // Unix listings put one blank before the name, which may itself begin with blanks; DOS ones pad
    // the name's column.
    const std::size_t nameStart = unix ? at + 1 : line.find_first_not_of(' ', at);
    if (nameStart == std::string::npos)
        return std::nullopt;
    RemoteItem item;
    item.name = line.substr(nameStart);
    // A link is listed as "name -> target", and only the name is kept; the link then counts as a
    // file.
    if (unix && line[0] == 'l')
        item.name = item.name.substr(0, item.name.find(" -> "));
    if (item.name.empty() || item.name == "." || item.name == "..")
        return std::nullopt;
    const bool folder = unix ? line[0] == 'd' : fields[2] == "<DIR>";
    // Any line without a Unix first character arrives here as DOS, so the date's shape must be
    // checked before its parts are read.
    if (!unix && (fields[0].size() < 8 || fields[0][2] != '-'))
        return std::nullopt;
    item.kind = folder ? RemoteKind::Folder : RemoteKind::File;
    const std::string& size = fields[unix ? 4 : 2];
    std::int64_t bytes = 0;
    // A size that does not begin with a number leaves the item's default in place.
    if (!folder && std::from_chars(size.data(), size.data() + size.size(), bytes).ec == std::errc())
        item.size = bytes;
    item.modified =
        unix ? UnixLineTime(fields[5], fields[6], fields[7], now) : DosLineTime(fields[0], fields[1]);
    return item;
}

// In "type=file;size=1202;modify=20261222090000; site.css" the three facts fill kind, size and
// time, and "site.css" is the name. Fact names are matched without regard to case, and unknown
// facts are skipped.
std::optional<RemoteItem> ParseMlsdLine(const std::string& line)
{
    // The facts end at the first blank; the name is everything after it.
    const auto blank = line.find(' ');
    if (blank == std::string::npos || blank + 1 >= line.size())
        return std::nullopt;
    RemoteItem item;
    item.name = line.substr(blank + 1);
    bool typed = false;
    std::size_t at = 0;
    while (at < blank) {
        const auto end = std::min(line.find(';', at), blank);
        const std::string fact = line.substr(at, end - at);
        at = end + 1;
        const auto equals = fact.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = fact.substr(0, equals);
        std::string value = fact.substr(equals + 1);
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "type") {
            for (char& c : value)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // These stand for the listed folder itself and its parent, not for something in it.
            if (value == "cdir" || value == "pdir")
                return std::nullopt;
            typed = true;
            // Every type other than "dir" counts as a file, links included.
            item.kind = value == "dir" ? RemoteKind::Folder : RemoteKind::File;
        } else if (key == "size") {
            std::int64_t bytes = 0;
            if (std::from_chars(value.data(), value.data() + value.size(), bytes).ec == std::errc())
                item.size = bytes;
        } else if (key == "modify" && value.size() >= 14) {
            const auto part = [&](std::size_t from, std::size_t length) {
                return Number(value, from, length).value_or(-1);
            };
            item.modified =
                UtcSeconds(part(0, 4), part(4, 2), part(6, 2), part(8, 2), part(10, 2), part(12, 2));
        }
    }
    // Without a type fact the kind is unknown, so the line is refused.
    if (!typed || item.name == "." || item.name == "..")
        return std::nullopt;
    // Some servers give folders a size too, which says nothing about their contents.
    if (item.kind == RemoteKind::Folder)
        item.size = -1;
    return item;
}

std::optional<RemoteItem> FileOfStatReply(const std::string& reply, const std::string& name, std::int64_t now)
{
    const int code = ReplyCode(reply);
    if (code < 211 || code > 213)
        return std::nullopt;
    const std::vector<std::string> lines = ReplyLines(reply);
    std::optional<RemoteItem> file;
    // The first and last lines are the reply's own opening and closing ones. Writing i + 1 keeps
    // an empty list from wrapping around.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Leading blanks must go, as the first character decides the form.
        std::optional<RemoteItem> item =
            ParseListingLine(line.substr(std::min(line.find_first_not_of(' '), line.size())), now);
        if (!item)
            continue;
        if (file)
            return std::nullopt; // a folder's names, or a pattern's
        file = std::move(item);
    }
    // STAT on a folder holding a single file also yields one item, so the name must match as well.
    if (!file || file->kind != RemoteKind::File || file->name != name)
        return std::nullopt;
    return file;
}

std::optional<RemoteItem> FileOfMlstReply(const std::string& reply, const std::string& name)
{
    if (ReplyCode(reply) != 250)
        return std::nullopt;
    for (const std::string& line : ReplyLines(reply)) {
        // Only the line with the facts begins with a blank in this reply, and the first such line
        // decides the result.
        if (!line.starts_with(' '))
            continue;
        std::optional<RemoteItem> item = ParseMlsdLine(line.substr(1));
        if (!item || item->kind != RemoteKind::File)
            return std::nullopt;
        // The server may answer with a full path, so the name asked for takes its place.
        item->name = name;
        return item;
    }
    return std::nullopt;
}

std::string LastNamePart(const std::string& remoteName)
{
    const auto slash = remoteName.find_last_of('/');
    return slash == std::string::npos ? remoteName : remoteName.substr(slash + 1);
}

ListedName FindInListing(const std::vector<std::string>& lines, const std::string& name)
{
    // The time 0 only affects the year guessed for a date, and no date is returned from here.
    // Comparing last parts also finds the file where the listing shows it with its folders.
    for (const std::string& line : lines)
        if (const std::optional<RemoteItem> item = ParseListingLine(line, 0);
            item && LastNamePart(item->name) == name)
            return {item->kind, item->size};
    return {};
}

} // namespace qvn
