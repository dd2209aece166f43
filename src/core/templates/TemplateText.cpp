/*
 * Decodes a UTF-8 template once into UTF-16 and into a re-encoded UTF-8 copy, and records for each
 * UTF-16 unit the byte offset where its character starts in the copy. slice uses that table to
 * view a UTF-16 range of the copy without converting anything. positionOf walks the UTF-16 text to
 * turn a location into a line and column. Each ill-formed sequence is replaced before both forms
 * are built, so the two hold the same characters.
 */
#include "templates/TemplateText.h"

#include <algorithm>

namespace vantalo {

namespace {

// Decodes one code point of UTF-8 at `i`, advancing `i`; ill-formed sequences
// (overlong, surrogates, out of range, truncated) give U+FFFD for their first byte.
char32_t decodeUtf8(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The last continuation byte would lie at i + extra. Example: a lone 0xC3 at the last index
    // gives U+FFFD.
    if (i + extra >= s.size()) {  // truncated at the end
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is consumed. The following bytes are decoded again on their own,
            // and a stray continuation byte fails every lead test and also becomes U+FFFD.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Example: C0 80 decodes to 0, which is below the minimum 0x80 for two bytes, so it is
    // overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

// The decoder already rejected surrogates and values above 0x10FFFF, so every value arriving here
// encodes.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

TemplateText::TemplateText(std::string_view utf8) {
    utf16_.reserve(utf8.size());
    utf8_.reserve(utf8.size());
    offsets_.reserve(utf8.size() + 1);
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = decodeUtf8(utf8, i);
        auto start = static_cast<uint32_t>(utf8_.size());
        if (cp >= 0x10000) {
            // Example: U+1F600 gives v = 0xF600, which becomes the units 0xD83D and 0xDE00.
            char32_t v = cp - 0x10000;
            utf16_ += static_cast<char16_t>(0xD800 | (v >> 10));
            utf16_ += static_cast<char16_t>(0xDC00 | (v & 0x3FF));
            offsets_.push_back(start);
            offsets_.push_back(start);  // the low half maps to the start of the pair
        } else {
            utf16_ += static_cast<char16_t>(cp);
            offsets_.push_back(start);
        }
        appendUtf8(utf8_, cp);
    }
    // The end entry lets a range that ends at the text's end look up its byte offset.
    offsets_.push_back(static_cast<uint32_t>(utf8_.size()));
}

std::string_view TemplateText::slice(int64_t location, int64_t length) const {
    int64_t size = this->length();
    // Only a default-constructed text has no offsets; the constructor always adds the end entry.
    if (offsets_.empty()) return {};
    // Clamp before adding so that absurd ranges cannot overflow.
    constexpr int64_t limit = int64_t(1) << 40;
    location = std::clamp<int64_t>(location, -limit, limit);
    length = std::clamp<int64_t>(length, 0, limit);
    // Example: with length 10, slice(-3, 5) gives from 0 and to 2, the first two units.
    int64_t from = std::clamp<int64_t>(location, 0, size);
    int64_t to = std::clamp<int64_t>(location + length, from, size);
    uint32_t a = offsets_[static_cast<size_t>(from)];
    uint32_t b = offsets_[static_cast<size_t>(to)];
    return std::string_view(utf8_).substr(a, b - a);
}

TemplateText::Position TemplateText::positionOf(int64_t location) const {
    Position p;
    const int64_t end = std::clamp<int64_t>(location, 0, length());
    for (int64_t i = 0; i < end; ++i) {
        char16_t c = utf16_[static_cast<size_t>(i)];
        // A "\r" followed by "\n" does not count; the "\n" ends the line. A "\r" that is last in
        // the text does end a line.
        if (c == u'\n' || (c == u'\r' && (i + 1 >= length() || utf16_[static_cast<size_t>(i + 1)] != u'\n'))) {
            ++p.line;
            p.column = 1;
        } else if (c == u'\r' || (c >= 0xDC00 && c <= 0xDFFF)) {
            // the first half of "\r\n", or the second half of a surrogate pair
        } else {
            ++p.column;
        }
    }
    return p;
}

}  // namespace vantalo
