/*
 * Scans a text once from left to right and replaces each counted group in place.
 */
#include "lang/counted_text.h"

#include <algorithm>

namespace qvn {

std::string CountedText(std::string text)
{
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
        const std::size_t first = text.find('|', open);
        const std::size_t second = first == std::string::npos ? first : text.find('|', first + 1);
        const std::size_t close = second == std::string::npos ? second : text.find('}', second + 1);
        // If this brace lacks two bars and a closing brace after it, every later one does too.
        if (close == std::string::npos)
            break;
        const std::string number = text.substr(open + 1, first - open - 1);
        const bool isNumber = !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == ',' || c == '.';
        });
        if (!isNumber) {
            ++open; // a brace of the text itself
            continue;
        }
        // Compared as text: "1" takes the first form, while "0", "1,000" and "1.0" take the
        // second.
        const std::string form = number == "1" ? text.substr(first + 1, second - first - 1)
                                               : text.substr(second + 1, close - second - 1);
        text.replace(open, close - open + 1, form);
        // Continues behind the inserted form, so braces inside it are not expanded.
        open += form.size();
    }
    return text;
}

} // namespace qvn
