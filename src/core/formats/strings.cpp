/*
 * UTF-8 text helpers for HTML escaping, substring replacement, case-insensitive search, character
 * filtering, placeholder formatting, UTF-8 validation and terminal output. Character-level work
 * converts to an ICU UnicodeString through the unicode/utf8 pair and walks whole code points.
 * Byte-level work (escaping, replacement, the suffix test) runs on the bytes directly. Validation
 * and terminal sanitising decode with U8_NEXT through forEachCodePoint, which passes each code
 * point together with its original bytes. Well-formed characters are therefore copied through
 * unchanged, and only ill-formed sequences are replaced.
 */
#include "formats/strings.h"

#include <unicode/utf8.h>

#include <cstdio>
#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

namespace vantalo {

namespace {

// The byte count is cast to int32_t, the index type ICU uses.
icu::UnicodeString unicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Matches are non-overlapping and found left to right, and the scan resumes after each match, so
// inserted text is never searched again: "aaa" with search "aa" and replacement "b" gives "ba". An
// empty search would match at every position, which is why it returns at once.
void replaceAll(std::string& text, std::string_view search, std::string_view replacement) {
    if (search.empty()) return;
    std::string result;
    size_t start = 0;
    for (size_t found; (found = text.find(search, start)) != std::string::npos; start = found + search.size()) {
        result.append(text, start, found - start);
        result.append(replacement);
    }
    result.append(text, start, std::string::npos);
    text = std::move(result);
}

// moveIndex32 steps over a whole surrogate pair, so char32At always sees full code points and keep
// decides per character, not per UTF-16 unit.
template <typename Keep>
std::string filtered(std::string_view text, Keep keep) {
    icu::UnicodeString source = unicode(text), result;
    for (int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1)) {
        UChar32 c = source.char32At(i);
        if (keep(c)) result.append(c);
    }
    return utf8(result);
}

}  // namespace

// Works byte by byte, and bytes inside multibyte UTF-8 sequences are all 0x80 or above, so they
// never hit these ASCII cases and pass through intact. Each input byte is visited once, so the "&"
// of an entity already written is never escaped a second time.
std::string escapedForHTML(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': result += "&amp;"; break;
            case '"': result += "&quot;"; break;
            case '\'': result += "&apos;"; break;
            case '<': result += "&lt;"; break;
            case '>': result += "&gt;"; break;
            default: result += c;
        }
    }
    return result;
}

std::string toXMLValue(std::string_view text) { return escapedForHTML(text); }

std::string replaceNewLinesWithBRs(std::string_view text) {
    std::string result(text);
    replaceAll(result, "\n", "<br />");
    return result;
}

// Entries apply one after another to the running result, so a later key can match text that an
// earlier replacement inserted.
std::string gsub(std::string_view text, const ValueDictionary& replacements) {
    std::string result(text);
    for (const auto& [search, replacement] : replacements) replaceAll(result, search, replacement.description());
    return result;
}

// Without ignoringCase this is a plain byte search. With it, both sides are case-folded in UTF-16
// before indexOf runs.
bool containsString(std::string_view text, std::string_view part, bool ignoringCase) {
    if (!ignoringCase) return text.find(part) != std::string_view::npos;
    icu::UnicodeString haystack = unicode(text), needle = unicode(part);
    haystack.foldCase();
    needle.foldCase();
    return haystack.indexOf(needle) >= 0;
}

bool endsWithString(std::string_view text, std::string_view suffix) {
    // The size check must come first: otherwise the subtraction wraps around and substr throws for
    // a position past the end.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string returnOnlyAlphaNumericCharacters(std::string_view text) {
    // Tests the general category against letters, marks and numbers, so punctuation, symbols,
    // spaces and controls are dropped.
    return filtered(text, [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0; });
}

std::string dx_stringByRemovingCharactersInSet(std::string_view text, std::string_view characters) {
    // addAll makes each code point of characters a set member, so a character outside the BMP is
    // removed as one unit.
    icu::UnicodeSet set;
    set.addAll(unicode(characters));
    return filtered(text, [&set](UChar32 c) { return !set.contains(c); });
}

void dx_deleteCharactersInSet(std::string& text, std::string_view characters) {
    text = dx_stringByRemovingCharactersInSet(text, characters);
}

// Only the text between placeholders is copied from format, and objects are appended without being
// searched, so a "%@" inside an object survives. Example: "%@ of %@" with {"3"} gives "3 of ", and
// extra objects are ignored.
std::string formatWithObjects(std::string_view format, std::initializer_list<std::string_view> objects) {
    std::string result;
    auto next = objects.begin();
    size_t start = 0;
    for (size_t found; (found = format.find("%@", start)) != std::string_view::npos; start = found + 2) {
        result.append(format.substr(start, found - start));
        if (next != objects.end()) result.append(*next++);
    }
    result.append(format.substr(start));
    return result;
}

namespace {

// Walks the text code point by code point; ill-formed sequences arrive as -1.
template <typename F>
void forEachCodePoint(std::string_view text, F&& f) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        // U8_NEXT advances i past the whole sequence, or past the ill-formed bytes with c set
        // negative, so start..i is exactly the bytes this callback describes.
        U8_NEXT(bytes, i, length, c);
        f(c, text.substr(size_t(start), size_t(i - start)));
    }
}

// Written in place of each ill-formed sequence by validUTF8 and printableForTerminal.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

bool isValidUTF8(std::string_view text) {
    // U8_NEXT indexes with int32_t, so longer texts cannot be walked and are reported as invalid.
    if (text.size() > size_t(INT32_MAX)) return false;
    bool valid = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            valid = false;
            break;
        }
    if (valid) return true;  // plain ASCII, the common case
    valid = true;
    forEachCodePoint(text, [&](UChar32 c, std::string_view) {
        if (c < 0) valid = false;
    });
    return valid;
}

std::string validUTF8(std::string_view text) {
    // Valid input is returned as is. Otherwise each good character is copied as its own bytes and
    // each ill-formed sequence grows to three bytes, which is why the reserve leaves a little
    // extra room.
    if (isValidUTF8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    forEachCodePoint(text.substr(0, std::min(text.size(), size_t(INT32_MAX))), [&](UChar32 c, std::string_view bytes) {
        if (c < 0)
            out += kReplacementCharacter;
        else
            out += bytes;
    });
    return out;
}

namespace {

// Characters that reorder the text around them without being seen.
bool isBidiControl(UChar32 c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string printableForTerminal(std::string_view text, TerminalText kind) {
    std::string out;
    out.reserve(text.size());
    // Only a Message keeps real newlines and tabs. The branch order matters: a Field newline
    // reaches the visible "\n" escape before the general control-character case could turn it into
    // "\x0A".
    const bool keepLines = kind == TerminalText::Message;
    forEachCodePoint(text.substr(0, std::min(text.size(), size_t(INT32_MAX))), [&](UChar32 c, std::string_view bytes) {
        char shown[16];
        if (c < 0)
            out += kReplacementCharacter;
        else if ((c == '\n' || c == '\t') && keepLines)
            out += bytes;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            // C0 controls and DEL show as two hex digits, for example ESC (0x1B) becomes "\x1B".
            std::snprintf(shown, sizeof shown, "\\x%02X", unsigned(c));
            out += shown;
        } else if ((c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029 || isBidiControl(c)) {
            std::snprintf(shown, sizeof shown, "\\u%04X", unsigned(c));
            out += shown;
        } else
            out += bytes;
    });
    return out;
}

}  // namespace vantalo
