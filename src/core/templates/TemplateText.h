#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantalo {

// A template held twice: as UTF-16, where tags are searched and positions are
// counted, and as UTF-8, from which output is copied. Slicing a UTF-16 range out
// as UTF-8 costs nothing beyond the copy, so the engine never converts text back
// per tag.
class TemplateText {
public:
    TemplateText() = default;
    // Ill-formed UTF-8 becomes U+FFFD, so both forms always agree.
    explicit TemplateText(std::string_view utf8);

    const std::u16string& utf16() const { return utf16_; }
    const std::string& utf8() const { return utf8_; }
    int64_t length() const { return static_cast<int64_t>(utf16_.size()); }

    // The UTF-8 text of a UTF-16 range, clamped to the text. A bound that falls
    // between the halves of a surrogate pair counts as falling before the pair.
    std::string_view slice(int64_t location, int64_t length) const;

    // The 1-based line and column of a UTF-16 location, as an editor shows them:
    // a line ends at "\n", "\r\n" or "\r"; columns count characters, so a
    // character outside the Basic Multilingual Plane is one column, not two.
    struct Position {
        int line = 1;
        int column = 1;
    };
    Position positionOf(int64_t location) const;

private:
    std::u16string utf16_;
    std::string utf8_;
    std::vector<uint32_t> offsets_;  // UTF-8 byte offset of each UTF-16 unit, plus the end
};

}  // namespace vantalo
