#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/ParseResult.h"

namespace vantalo {

// Durations in whole seconds (signed 32-bit), typed as clock text or with unit
// letters, shown as "hh:mm:ss". The grammar is the same in every locale.
class DXTimeLengthFormatter {
public:
    // Reads typed text into seconds:
    //  - empty or white-space-only text is no value (the field becomes empty);
    //  - every character other than digits, ':', '.', and h, m, s (either case)
    //    is skipped, so a sign never counts ("-5m" is 300);
    //  - without unit letters: up to three numbers separated by ':' or '.', as
    //    hours, minutes, seconds ("1:30" = 5400, "2" = 7200, "1.5" = 3900: the
    //    point separates, it is not a decimal point);
    //  - with unit letters: number-unit pairs, the first letter of each run of
    //    letters naming the unit ("1h 30m" = 5400, "90m" = 5400); a number with
    //    no unit after it adds nothing ("1h 30" = 3600); here a point before a
    //    unit is a decimal point ("1.5h" = 5400), whole seconds kept.
    // Rejected: text with no digit in it at all, and totals beyond the 32-bit range.
    ParseResult<std::optional<int32_t>> parse(std::string_view text) const;

    // "hh:mm:ss", hours not capped ("25:00:00", "100:00:00"); below one second
    // (negatives included) "00:00:00"; no value gives no text.
    std::optional<std::string> stringFromSeconds(std::optional<int32_t> seconds) const;
};

}  // namespace vantalo
