#include "formats/DXTimeLengthFormatter.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace vantalo {

namespace {

// Saturates far above any 32-bit total, so overlong digit runs can't overflow.
constexpr int64_t kCeiling = int64_t(1) << 50;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == ':' || c == '.'; }
bool isUnit(char c) {
    switch (c) {
        case 'h': case 'H': case 'm': case 'M': case 's': case 'S': return true;
        default: return false;
    }
}

int64_t saturatingAdd(int64_t a, int64_t b) { return std::min(a + b, kCeiling); }

// Reads a run of digits at `i`, moving past it.
int64_t readNumber(const std::string& text, size_t& i) {
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) value = std::min(value * 10 + (text[i] - '0'), kCeiling);
    return value;
}

int64_t unitSeconds(char unit) {
    switch (unit) {
        case 'h': case 'H': return 3600;
        case 'm': case 'M': return 60;
        default: return 1;
    }
}

int64_t clockSeconds(const std::string& text) {
    int64_t parts[3] = {0, 0, 0};
    size_t i = 0;
    for (int part = 0; part < 3; ++part) {
        parts[part] = readNumber(text, i);
        if (i >= text.size()) break;
        ++i;  // only digits and separators are left, so this is a separator
    }
    return saturatingAdd(saturatingAdd(std::min(parts[0] * 3600, kCeiling), std::min(parts[1] * 60, kCeiling)),
                         parts[2]);
}

int64_t unitSeconds(const std::string& text) {
    int64_t total = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        int64_t number = readNumber(text, i);
        // "1.5h" is an hour and a half, not the 5 hours the digits after the point would give.
        int64_t fraction = 0, scale = 1;
        if (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1])) {
            for (++i; i < text.size() && isDigit(text[i]); ++i) {
                if (scale >= 1000000000) continue;  // finer than a second is moot
                fraction = fraction * 10 + (text[i] - '0');
                scale *= 10;
            }
        }
        if (i >= text.size() || !isUnit(text[i])) continue;
        char unit = text[i];
        while (i < text.size() && isUnit(text[i])) ++i;
        int64_t seconds = saturatingAdd(std::min(number * unitSeconds(unit), kCeiling),
                                        fraction * unitSeconds(unit) / scale);
        if (seconds > 0) total = saturatingAdd(total, seconds);
    }
    return total;
}

}  // namespace

ParseResult<std::optional<int32_t>> DXTimeLengthFormatter::parse(std::string_view text) const {
    using Result = ParseResult<std::optional<int32_t>>;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Result::accepted(std::nullopt);

    std::string kept;
    bool hasDigit = false, hasUnit = false;
    for (char c : text) {
        if (isDigit(c)) hasDigit = true;
        else if (isUnit(c)) hasUnit = true;
        else if (!isSeparator(c)) continue;
        kept += c;
    }
    // Junk typed over a tracked time must not silently become 0.
    if (!hasDigit) return Result::rejected();

    int64_t seconds = hasUnit ? unitSeconds(kept) : clockSeconds(kept);
    if (seconds > std::numeric_limits<int32_t>::max()) return Result::rejected();
    return Result::accepted(static_cast<int32_t>(seconds));
}

std::optional<std::string> DXTimeLengthFormatter::stringFromSeconds(std::optional<int32_t> seconds) const {
    if (!seconds) return std::nullopt;
    if (*seconds < 1) return std::string("00:00:00");
    int32_t s = *seconds;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02i:%02i:%02i", s / 3600, (s % 3600) / 60, s % 60);
    return std::string(buffer);
}

}  // namespace vantalo
