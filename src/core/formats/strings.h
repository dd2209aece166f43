#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "formats/Value.h"

namespace vantalo {

// Text helpers shared by the HTML and CSV producers. All take and give UTF-8;
// malformed UTF-8 never crashes them (ICU reads bad bytes as U+FFFD where
// characters matter).

// "&" -> "&amp;" first, then '"' -> "&quot;", "'" -> "&apos;", "<" -> "&lt;",
// ">" -> "&gt;".
std::string escapedForHTML(std::string_view text);
// The same escaping, under the name the XML producers use.
std::string toXMLValue(std::string_view text);

// Every "\n" becomes "<br />".
std::string replaceNewLinesWithBRs(std::string_view text);

// For each entry in turn (the dictionary's key order), every occurrence of the
// key is replaced by the value's text form. An empty key matches nothing.
std::string gsub(std::string_view text, const ValueDictionary& replacements);

// Substring test; with ignoringCase, by Unicode case folding ("STRASSE" holds
// "straße"). The empty text is contained in every text.
bool containsString(std::string_view text, std::string_view part, bool ignoringCase = false);

// Suffix test.
bool endsWithString(std::string_view text, std::string_view suffix);

// The text with every character that is not a letter or a digit removed
// (Unicode letters, combining marks and numbers stay).
std::string returnOnlyAlphaNumericCharacters(std::string_view text);

// The text without any of the characters (code points) in `characters`.
std::string dx_stringByRemovingCharactersInSet(std::string_view text, std::string_view characters);
// The same, in place.
void dx_deleteCharactersInSet(std::string& text, std::string_view characters);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code
// points beyond U+10FFFF). Text from outside is checked with this where it enters.
bool isValidUTF8(std::string_view text);
// The text with each ill-formed sequence replaced by U+FFFD, for output of a
// stored value that must never fail.
std::string validUTF8(std::string_view text);
// Plain text for a terminal, one sanitiser for all of the tool's output. Control
// characters (C0, DEL, C1), line and paragraph separators and bidirectional
// controls (U+202E and its kin) are shown as escapes ("\x1B", "\n", "\u202E"), so
// stored text can never move the cursor, retitle or clear the screen, fake a row of
// a list or read backwards. A Message (the tool's own sentences, with names inside)
// keeps its line breaks and tabs; a Field (one value) shows them too. Ill-formed
// UTF-8 becomes U+FFFD.
enum class TerminalText { Field, Message };
std::string printableForTerminal(std::string_view text, TerminalText kind = TerminalText::Field);

// Each "%@" in `format` replaced by the next object, in order; placeholders
// beyond the objects become empty. Objects are inserted as they are, never
// scanned for placeholders themselves.
std::string formatWithObjects(std::string_view format, std::initializer_list<std::string_view> objects);

}  // namespace vantalo
