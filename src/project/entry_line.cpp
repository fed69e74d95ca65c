#include "project/entry_line.h"

#include "platform/ascii_text.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace qvn {

namespace {

constexpr int kCurrentFieldCount = 6;
constexpr int kOlderFieldCount = 4;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsUpperHexDigit(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'F');
}

// Cuts the line at its first `count` semicolons; the name is everything after the last of them,
// blanks included, so a name that holds ";" or begins or ends in a blank stays whole.
template <std::size_t count>
bool SplitFields(std::string_view text, std::array<std::string_view, count>& fields, std::string_view& name)
{
    std::size_t start = 0;
    for (auto& field : fields) {
        const auto end = text.find(';', start);
        if (end == std::string_view::npos)
            return false;
        field = text.substr(start, end - start);
        start = end + 1;
    }
    name = text.substr(start);
    return true;
}

// A decimal field: blanks around it allowed, then an optional sign and digits that fit 32 bits.
std::optional<std::int32_t> Decimal32(std::string_view field)
{
    field = TrimBlanks(field);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// The status field: its leading number (blanks skipped, 0 when there is none), rounded half to
// even. The number may have a fraction; "." is its decimal point whatever the locale says.
std::optional<std::int32_t> LeadingNumber(std::string_view field)
{
    const auto first = field.find_first_not_of(' ');
    std::string_view text = first == std::string_view::npos ? std::string_view() : field.substr(first);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    std::size_t length = 0;
    while (length < text.size() && (IsDigit(text[length]) || text[length] == '.'))
        ++length;
    text = text.substr(0, length);
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Too large unless every digit before the point is 0, then too small to be anything but 0.
        const std::string_view whole = text.substr(0, text.find('.'));
        if (whole.find_first_not_of('0') != std::string_view::npos)
            return std::nullopt;
        value = 0;
    } else if (error != std::errc()) {
        value = 0; // no number at all: "", "-", "."
    }
    const double rounded = std::nearbyint(negative ? -value : value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

// Up to eight hexadecimal digits (leading zeros aside) taken as the signed 32-bit pattern.
std::optional<std::int32_t> Hex32(std::string_view field)
{
    field = TrimBlanks(field);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    if (field.empty() || error != std::errc() || end != field.data() + field.size() || value > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The layouts' pattern: every number field but the last ends in a digit, the CRC-32 field in an
// upper-case hexadecimal digit.
bool FieldEndsIn(std::string_view field, bool (*accepted)(char))
{
    return !field.empty() && accepted(field.back());
}

// "yyyy-mm-dd hh:nn:ss" as a FILETIME of that calendar time, no time zone applied.
std::optional<std::int64_t> FileTimeOfText(std::string_view text)
{
    constexpr std::string_view shape = "####-##-## ##:##:##";
    if (text.size() != shape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '#' ? !IsDigit(text[i]) : text[i] != shape[i])
            return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    using namespace std::chrono;
    const year_month_day day{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                             std::chrono::day(static_cast<unsigned>(number(8, 2)))};
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    if (!day.ok() || day.year() < year(1601) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const auto since1601 =
        sys_days(day) - sys_days(year(1601) / January / 1) + hours(hour) + minutes(minute) + seconds(second);
    return duration_cast<seconds>(since1601).count() * 10000000;
}

// The file stores each 64-bit value as two signed 32-bit halves.
std::int64_t JoinedHalves(std::int32_t high, std::int32_t low)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                     static_cast<std::uint32_t>(low));
}
std::int32_t LowHalf(std::int64_t value)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu));
}
std::int32_t HighHalf(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
}

// A high size half of -1 marks a folder; the low half stays what it was, so the line reads back
// as it was written.
constexpr std::int32_t kFolderSizeHigh = -1;

std::int64_t EntrySize(bool folder, std::int32_t high, std::int32_t low)
{
    return folder ? low : JoinedHalves(high, low);
}

void AppendDecimal(std::string& out, std::int32_t value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
    out += ';';
}

} // namespace

std::string FormatEntryLine(const FileEntry& entry)
{
    std::string line;
    line.reserve(48 + entry.fileName.size());
    AppendEntryFields(line, entry);
    line += entry.fileName;
    return line;
}

void AppendEntryFields(std::string& line, const FileEntry& entry)
{
    AppendDecimal(line, static_cast<std::int32_t>(entry.status));
    AppendDecimal(line, entry.folder ? kFolderSizeHigh : HighHalf(entry.size));
    AppendDecimal(line, LowHalf(entry.size));
    AppendDecimal(line, HighHalf(entry.writeTime));
    AppendDecimal(line, LowHalf(entry.writeTime));
    char hex[16];
    auto end = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(entry.crc32), 16).ptr;
    for (char* digit = hex; digit != end; ++digit)
        line += static_cast<char>(*digit >= 'a' ? *digit - 'a' + 'A' : *digit);
    line += ';';
}

bool ParseEntryLine(std::string_view text, FileEntry& entry)
{
    std::array<std::string_view, kCurrentFieldCount> fields;
    std::string_view name;
    if (!SplitFields(text, fields, name) || !IsSafeFileName(name) || !FieldEndsIn(fields[5], IsUpperHexDigit))
        return false;
    for (int i = 0; i < 5; ++i) {
        if (!FieldEndsIn(fields[i], IsDigit))
            return false;
    }
    const auto status = LeadingNumber(fields[0]);
    const auto sizeH = Decimal32(fields[1]);
    const auto sizeL = Decimal32(fields[2]);
    const auto dateH = Decimal32(fields[3]);
    const auto dateL = Decimal32(fields[4]);
    const auto crc32 = Hex32(fields[5]);
    if (!status || !sizeH || !sizeL || !dateH || !dateL || !crc32)
        return false;
    const bool folder = *sizeH == kFolderSizeHigh;
    entry = FileEntry{.status = static_cast<FileStatus>(*status),
                      .folder = folder,
                      .size = EntrySize(folder, *sizeH, *sizeL),
                      .writeTime = JoinedHalves(*dateH, *dateL),
                      .crc32 = *crc32,
                      .fileName = std::string(name)};
    return true;
}

bool ParseOlderEntryLine(std::string_view text, FileEntry& entry)
{
    std::array<std::string_view, kOlderFieldCount> fields;
    std::string_view name;
    if (!SplitFields(text, fields, name) || !IsSafeFileName(name) || !FieldEndsIn(fields[0], IsDigit) ||
        !FieldEndsIn(fields[1], IsDigit) || !FieldEndsIn(fields[3], IsUpperHexDigit))
        return false;
    const auto status = LeadingNumber(fields[0]);
    const auto size = Decimal32(fields[1]);
    const auto time = FileTimeOfText(fields[2]);
    const auto crc32 = Hex32(fields[3]);
    if (!status || !size || !time || !crc32)
        return false;
    // This layout has one size field; -1 there is a folder, any other value the low half.
    const bool folder = *size == -1;
    entry = FileEntry{.status = static_cast<FileStatus>(*status),
                      .folder = folder,
                      .size = EntrySize(folder, 0, *size),
                      .writeTime = *time,
                      .crc32 = *crc32,
                      .fileName = std::string(name)};
    return true;
}

std::string ServerStampKey(std::int32_t lineNumber)
{
    return std::to_string(lineNumber) + ".server";
}

std::string NewEntryKey(std::int32_t lineNumber)
{
    return std::to_string(lineNumber) + ".new";
}

std::string FormatServerStamp(const ServerStamp& stamp)
{
    return std::to_string(stamp.size) + ";" + std::to_string(stamp.modified);
}

bool ParseServerStamp(std::string_view text, ServerStamp& stamp)
{
    const auto separator = text.find(';');
    if (separator == std::string_view::npos)
        return false;
    const auto number = [](std::string_view field) -> std::optional<std::int64_t> {
        field = TrimBlanks(field);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (field.empty() || error != std::errc() || end != field.data() + field.size() || value < -1)
            return std::nullopt;
        return value;
    };
    const auto size = number(text.substr(0, separator));
    const auto modified = number(text.substr(separator + 1));
    if (!size || !modified)
        return false;
    stamp = {true, *size, *modified};
    return true;
}

} // namespace qvn
