/*
 * Builds address book cards from the .vcf files of one folder. reload lists the folder's files in
 * name order, reads each within a size limit and hands its text to parse, which unfolds
 * continuation lines, parses each into a ContentLine, tracks BEGIN/END nesting and gives each
 * finished top-level card to CardBuilder. CardBuilder first gathers per-group labels and country
 * codes, then maps the lines onto a card's names, phones, e-mails, URLs and addresses and picks
 * each list's primary entry by preference rank. Problems are collected as text rather than
 * stopping the read.
 */
#include "VCardAddressBook.h"

#include "formats/FileReading.h"
#include "formats/strings.h"
#include "platform/Logger.h"
#include "platform/Settings.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>

namespace vantalo {

namespace {

namespace fs = std::filesystem;

// Only ASCII letters change case, so bytes of multibyte UTF-8 characters pass through untouched.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), upperAscii);
    return out;
}

// Strips only spaces and tabs; line breaks are already gone after unfolding.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Lengths must match first, so "Work" equals "WORK" but not "work ".
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

struct Parameter {
    std::string name;  // upper case
    std::string value;
};

// One unfolded line: [group.]NAME;params:value
struct ContentLine {
    std::string group;  // lower case
    std::string name;   // upper case
    std::vector<Parameter> parameters;
    std::string value;  // still escaped

    // True when any parameter of that upper-case name has the value ignoring case, so TYPE=WORK
    // and TYPE=work both satisfy has("TYPE", "work").
    bool has(std::string_view name, std::string_view value) const {
        for (const auto& p : parameters)
            if (p.name == name && equalsIgnoringCase(p.value, value)) return true;
        return false;
    }
    // Only the first parameter of that name is seen; later repeats are ignored.
    const std::string* parameter(std::string_view name) const {
        for (const auto& p : parameters)
            if (p.name == name) return &p.value;
        return nullptr;
    }
};

// Looks for the encoding anywhere before the first colon, case ignored, so both
// "ENCODING=QUOTED-PRINTABLE" and vCard 2.1's bare "QUOTED-PRINTABLE" count.
bool isQuotedPrintable(std::string_view line) {
    size_t colon = line.find(':');
    return upper(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Joins folded lines: a line starting with a space or tab continues the one before;
// a quoted-printable line ending in "=" continues on the next.
std::vector<std::string> unfold(std::string_view text) {
    // Lines may end in CRLF, LF or a lone CR; empty text still yields one empty line.
    std::vector<std::string> lines;
    bool softBreak = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // After a soft break the next line is appended whole, even if it starts with a space,
        // since that space belongs to the encoded text.
        if (!lines.empty() && softBreak) {
            lines.back() += line;
        } else if (!lines.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // Only the one leading space or tab is the fold marker: "NOTE:ab" followed by " cd"
            // gives "NOTE:abcd".
            lines.back() += line.substr(1);
        } else {
            lines.emplace_back(line);
        }
        std::string& last = lines.back();
        // The trailing "=" is dropped so decoding sees no stray equals sign:
        // "NOTE;ENCODING=QUOTED-PRINTABLE:a=" followed by "b" becomes
        // "NOTE;ENCODING=QUOTED-PRINTABLE:ab".
        softBreak = !last.empty() && last.back() == '=' && isQuotedPrintable(last);
        if (softBreak) last.pop_back();
        if (end == text.size()) break;
        // A CRLF pair counts as one break, so it does not produce an empty line between.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

std::string unquote(std::string_view s) {
    s = trim(s);
    // Removes one pair of surrounding quotes only; inner quotes stay.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

std::optional<ContentLine> parseLine(std::string_view line) {
    // The value starts at the first colon that is not inside a quoted parameter.
    bool quoted = false;
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A line without a colon has no value and is no content line; parse decides whether to report
    // it.
    if (colon == std::string_view::npos) return std::nullopt;
    ContentLine result;
    result.value = std::string(line.substr(colon + 1));

    std::vector<std::string_view> parts;
    std::string_view head = line.substr(0, colon);
    quoted = false;
    size_t from = 0;
    // Splits the part before the colon at semicolons outside quotes; the step at i == size pushes
    // the last piece, so parts always holds at least the name.
    for (size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"') quoted = !quoted;
        if (i == head.size() || (head[i] == ';' && !quoted)) {
            parts.push_back(head.substr(from, i - from));
            from = i + 1;
        }
    }
    std::string_view name = trim(parts.front());
    // The group is what precedes the last dot: "item1.EMAIL" gives group "item1" and name "EMAIL".
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        result.group = lower(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    result.name = upper(name);
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view p = parts[i];
        size_t eq = p.find('=');
        if (eq == std::string_view::npos) {
            // vCard 2.1 writes bare types ("WORK", "PREF") and bare encodings.
            std::string bare = upper(trim(p));
            if (bare == "QUOTED-PRINTABLE" || bare == "BASE64")
                result.parameters.push_back({"ENCODING", bare});
            else if (!bare.empty())
                result.parameters.push_back({"TYPE", bare});
            continue;
        }
        std::string pname = upper(trim(p.substr(0, eq)));
        std::string_view values = p.substr(eq + 1);
        // TYPE=work,voice lists several values; commas elsewhere belong to the value.
        if (pname == "TYPE") {
            size_t s = 0;
            for (size_t i2 = 0; i2 <= values.size(); ++i2) {
                if (i2 == values.size() || values[i2] == ',') {
                    std::string v = unquote(values.substr(s, i2 - s));
                    // Empty list items, such as the one after the comma in "TYPE=work,", are
                    // dropped.
                    if (!v.empty()) result.parameters.push_back({pname, v});
                    s = i2 + 1;
                }
            }
        } else {
            // Any other parameter keeps its whole value as one entry, with surrounding quotes
            // removed.
            result.parameters.push_back({pname, unquote(values)});
        }
    }
    return result;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "=" followed by two hex digits becomes one byte, so "=C3=A9" gives two bytes; any other "=" is
// kept as it is.
std::string decodeQuotedPrintable(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += char(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A line's value as text: quoted-printable decoded, and the one legacy character
// set vCard 2.1 files still name (ISO-8859-1) turned into UTF-8.
std::string decodedValue(const ContentLine& l) {
    std::string bytes = l.has("ENCODING", "QUOTED-PRINTABLE") ? decodeQuotedPrintable(l.value) : l.value;
    if (!l.has("CHARSET", "ISO-8859-1") && !l.has("CHARSET", "LATIN1")) return bytes;
    std::string text;
    // Each ISO-8859-1 byte is its own code point: bytes below 0x80 stay, others become two UTF-8
    // bytes, 0xE9 turning into 0xC3 0xA9.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += char(c);
        } else {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// Whether every text of a card's lines is UTF-8, as all text entering the store must be.
bool linesAreUTF8(const std::vector<ContentLine>& lines) {
    // The decoded value is checked, so quoted-printable or converted Latin-1 text is judged as it
    // would be stored.
    return std::all_of(lines.begin(), lines.end(), [](const ContentLine& l) {
        return isValidUTF8(l.group) && isValidUTF8(l.name) && isValidUTF8(decodedValue(l)) &&
               std::all_of(l.parameters.begin(), l.parameters.end(),
                           [](const Parameter& p) { return isValidUTF8(p.name) && isValidUTF8(p.value); });
    });
}

// Splits a value at unescaped separators and resolves the escapes of each part.
std::vector<std::string> splitUnescaped(std::string_view s, char separator) {
    // Starts with one empty part, so empty input gives one empty string and callers may always
    // take front().
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A backslash escapes the next character, so "\;" stays inside its part and "\n" or "\N"
        // becomes a line break; a final lone backslash is kept.
        if (c == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            parts.back() += (n == 'n' || n == 'N') ? '\n' : n;
        } else if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// The same escapes as splitUnescaped, without any splitting.
std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out += (n == 'n' || n == 'N') ? '\n' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Empty text becomes no value, so a field left blank on a card is absent rather than empty.
std::optional<std::string> nonEmpty(std::string s) {
    if (s.empty()) return std::nullopt;
    return s;
}

// "_$!<Work>!$_" is how the platform's own cards spell a built-in label.
std::string cleanLabel(std::string_view label) {
    // Labels in any other form are returned unchanged.
    if (label.size() >= 8 && label.substr(0, 4) == "_$!<" && label.substr(label.size() - 4) == ">!$_")
        return std::string(label.substr(4, label.size() - 8));
    return std::string(label);
}

// The preference rank of an entry: PREF=n, TYPE=pref counts as 1, none as last.
int rankOf(const ContentLine& line) {
    // With TYPE=pref and PREF=3 the rank is 1; PREF=2 alone gives 2; a PREF of four or more
    // characters or with non-digits is ignored, which also keeps stoi within range.
    int rank = INT_MAX;
    if (line.has("TYPE", "pref")) rank = 1;
    if (const std::string* pref = line.parameter("PREF")) {
        int n = 0;
        bool digits = !pref->empty() && pref->size() < 4;
        for (char c : *pref) digits = digits && c >= '0' && c <= '9';
        if (digits) {
            n = std::stoi(*pref);
            rank = std::min(rank, n);
        }
    }
    return rank;
}

class CardBuilder {
public:
    // Group labels and country codes are collected before any entry is built, so an X-ABLABEL may
    // come before or after the line it names.
    explicit CardBuilder(std::vector<ContentLine> lines) : lines_(std::move(lines)) {
        for (const auto& l : lines_) {
            if (l.group.empty()) continue;
            if (l.name == "X-ABLABEL") groupLabel_[l.group] = cleanLabel(text(l));
            if (l.name == "X-ABADR") groupCountryCode_[l.group] = text(l);
        }
    }

    // Single-valued fields keep their first occurrence, while X-ABSHOWAS and KIND overwrite each
    // other, so the last of them wins.
    AddressBookCard build(std::string fallbackId) {
        AddressBookCard card;
        std::optional<std::string> uid, abuid;
        std::vector<int> phoneRanks, emailRanks, urlRanks, addressRanks;
        for (const auto& l : lines_) {
            if (l.name == "UID" && !uid) uid = nonEmpty(text(l));
            else if (l.name == "X-ABUID" && !abuid) abuid = nonEmpty(text(l));
            else if (l.name == "N" && !card.firstName && !card.lastName) {
                // N is family;given;..., so parts 0 and 1 become last and first name.
                auto parts = structured(l, ';');
                card.lastName = nonEmpty(parts.size() > 0 ? parts[0] : "");
                card.firstName = nonEmpty(parts.size() > 1 ? parts[1] : "");
            } else if (l.name == "ORG" && !card.organization) {
                // structured always returns at least one part, so front() is defined even for an
                // empty value.
                card.organization = nonEmpty(structured(l, ';').front());
            } else if (l.name == "NICKNAME" && !card.nickname) {
                card.nickname = nonEmpty(structured(l, ',').front());
            } else if (l.name == "X-ABSHOWAS") {
                card.showsAsCompany = equalsIgnoringCase(trim(text(l)), "COMPANY");
            } else if (l.name == "KIND") {
                std::string kind = lower(trim(text(l)));
                card.showsAsCompany = kind == "org" || kind == "organization";
            } else if (l.name == "TEL") {
                std::string v = text(l);
                // A vCard 4.0 "tel:+123" keeps only "+123"; a value of just "tel:" stays as it is.
                if (v.size() > 4 && equalsIgnoringCase(v.substr(0, 4), "tel:")) v.erase(0, 4);
                add(card.phones, phoneRanks, l, std::move(v));
            } else if (l.name == "EMAIL") {
                add(card.emails, emailRanks, l, text(l));
            } else if (l.name == "URL") {
                add(card.urls, urlRanks, l, text(l));
            } else if (l.name == "ADR") {
                auto parts = structured(l, ';');
                // ADR has seven parts: post office box, extended address, street, locality,
                // region, postal code and country; padding to seven lets short values be read
                // without bounds checks.
                parts.resize(std::max<size_t>(parts.size(), 7));
                AddressBookAddress a;
                std::string street;
                // The first three parts join into the street, one per line: ";;Main St
                // 1;Town;;12345;" gives street "Main St 1", city "Town", postal code "12345" and
                // no country.
                for (size_t i : {0, 1, 2}) {
                    if (parts[i].empty()) continue;
                    if (!street.empty()) street += '\n';
                    street += parts[i];
                }
                a.street = nonEmpty(street);
                a.city = nonEmpty(parts[3]);
                a.state = nonEmpty(parts[4]);
                a.postalCode = nonEmpty(parts[5]);
                a.country = nonEmpty(parts[6]);
                if (const std::string* cc = l.parameter("CC")) a.countryCode = nonEmpty(*cc);
                // A group's X-ABADR wins over the line's own CC parameter.
                if (auto it = groupCountryCode_.find(l.group); !l.group.empty() && it != groupCountryCode_.end())
                    a.countryCode = nonEmpty(it->second);
                // Identifiers are "ADR-0", "ADR-1" and so on, matching the position in entries.
                a.identifier = "ADR-" + std::to_string(card.addresses.entries.size());
                a.label = labelOf(l);
                addressRanks.push_back(rankOf(l));
                card.addresses.entries.push_back(std::move(a));
            }
        }
        pickPrimary(card.phones, phoneRanks);
        pickPrimary(card.emails, emailRanks);
        pickPrimary(card.urls, urlRanks);
        pickPrimary(card.addresses, addressRanks);
        // UID first, then X-ABUID, then the file-based fallback.
        card.uniqueId = uid ? *uid : abuid ? *abuid : std::move(fallbackId);
        return card;
    }

private:
    // decoded undoes only transfer encoding and charset; text then resolves backslash escapes,
    // while structured splits first so that escaped separators stay inside their part.
    static std::string decoded(const ContentLine& l) { return decodedValue(l); }
    static std::string text(const ContentLine& l) { return unescape(decoded(l)); }
    static std::vector<std::string> structured(const ContentLine& l, char separator) {
        return splitUnescaped(decoded(l), separator);
    }

    std::string labelOf(const ContentLine& l) const {
        // A group label wins; otherwise the TYPE values other than pref are joined in lower case,
        // TYPE=WORK,VOICE,PREF giving "work,voice".
        if (auto it = groupLabel_.find(l.group); !l.group.empty() && it != groupLabel_.end()) return it->second;
        std::string label;
        for (const auto& p : l.parameters) {
            if (p.name != "TYPE" || equalsIgnoringCase(p.value, "pref")) continue;
            if (!label.empty()) label += ',';
            label += lower(p.value);
        }
        return label;
    }

    void add(AddressBookMultiValue<AddressBookEntry>& multi, std::vector<int>& ranks, const ContentLine& l,
             std::string value) {
        AddressBookEntry e;
        // "EMAIL-0", "TEL-2" and so on, from the line's name and the entry's index in its list.
        e.identifier = l.name + "-" + std::to_string(multi.entries.size());
        e.label = labelOf(l);
        e.value = std::move(value);
        ranks.push_back(rankOf(l));
        multi.entries.push_back(std::move(e));
    }

    template <typename Entry>
    static void pickPrimary(AddressBookMultiValue<Entry>& multi, const std::vector<int>& ranks) {
        if (multi.entries.empty()) return;
        size_t best = 0;
        for (size_t i = 1; i < ranks.size(); ++i)
            if (ranks[i] < ranks[best]) best = i;
        multi.primaryIdentifier = multi.entries[best].identifier;
    }

    std::vector<ContentLine> lines_;
    std::map<std::string, std::string> groupLabel_;
    std::map<std::string, std::string> groupCountryCode_;
};

}  // namespace

std::vector<AddressBookCard> VCardAddressBook::parse(std::string_view text, std::string_view sourceName,
                                                     std::vector<std::string>* problems) {
    std::vector<AddressBookCard> cards;
    std::vector<ContentLine> current;
    // Counts open BEGIN:VCARD lines; only lines at depth 1 go into current.
    int depth = 0;
    bool reportedBadLine = false;
    auto finish = [&] {
        // A card with text that is not UTF-8 is refused whole rather than stored garbled.
        if (!linesAreUTF8(current)) {
            if (problems) problems->push_back(kCardNotUTF8 + std::string(sourceName));
            current.clear();
            return;
        }
        // The index counts cards already accepted from this file, so a refused card uses none up:
        // the second stored card of "a.vcf" gets "a.vcf#1".
        std::string fallback = std::string(sourceName) + "#" + std::to_string(cards.size());
        cards.push_back(CardBuilder(std::move(current)).build(std::move(fallback)));
        current.clear();
    };
    for (const std::string& raw : unfold(text)) {
        if (trim(raw).empty()) continue;
        auto line = parseLine(raw);
        if (!line) {
            // One note per file is enough; text outside cards is not ours to judge.
            if (depth > 0 && problems && !reportedBadLine) {
                problems->push_back(kLineWithoutValue + std::string(sourceName));
                reportedBadLine = true;
            }
            continue;
        }
        // BEGIN and END values are compared trimmed and upper case, so "end:vcard " also closes a
        // card.
        std::string value = upper(trim(line->value));
        if (line->name == "BEGIN" && value == "VCARD") {
            ++depth;
            continue;
        }
        if (line->name == "END" && value == "VCARD") {
            // Only closing the outermost card builds one; an END inside a nested card just lowers
            // depth, and a stray END outside any card is ignored.
            if (depth == 1) finish();
            if (depth > 0) --depth;
            continue;
        }
        // Lines of a nested card (vCard 2.1's AGENT) and lines outside any card are not ours.
        if (depth == 1) current.push_back(std::move(*line));
    }
    // A card left open at the end of the file is still built from the lines it has, unless its
    // text is not UTF-8.
    if (depth > 0) {
        if (problems) problems->push_back(kUnterminatedCard + std::string(sourceName));
        finish();
    }
    return cards;
}

// Reads the folder at once; a missing folder leaves the book empty rather than failing.
VCardAddressBook::VCardAddressBook(std::string folder, std::string meEmailAddress, Logger* logger)
    : folder_(std::move(folder)), meEmailAddress_(std::move(meEmailAddress)), logger_(logger) {
    reload();
}

void VCardAddressBook::reload() {
    cards_.clear();
    problems_.clear();
    // Without a folder the book stays empty and no problem is noted.
    if (folder_.empty()) return;
    std::error_code ec;
    std::vector<fs::path> files;
    // A folder that cannot be listed, or an error partway through, ends the listing quietly with
    // the files found so far.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        // The extension is compared in lower case, so ".VCF" files count too.
        if (lower(it->path().extension().string()) == ".vcf") files.push_back(it->path());
    }
    // Sorted paths fix the order in which cards are stored, and so which card is found when
    // identifiers or e-mail addresses repeat.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        // A file that cannot be read is skipped; the others still make the book.
        auto skip = [&](const char* problem) {
            problems_.push_back(problem + name);
            if (logger_) logger_->log(problems_.back());
        };
        std::error_code sizeError;
        // The size is checked first so oversized files are skipped without reading them; the read
        // itself is bounded by the same limit.
        auto size = fs::file_size(path, sizeError);
        if (sizeError) {
            skip(kUnreadableFile);
            continue;
        }
        if (size > kMaximumFileSize) {
            skip(kFileTooLarge);
            continue;
        }
        std::string why;
        auto text = readFileWithin(path.string(), kMaximumFileSize, &why);
        if (!text) {
            skip(why == filetext::tooLarge ? kFileTooLarge : kUnreadableFile);
            continue;
        }
        // Parse problems go straight into problems_ alongside the file-level ones, but unlike
        // those they are not logged.
        auto fileCards = parse(*text, name, &problems_);
        std::move(fileCards.begin(), fileCards.end(), std::back_inserter(cards_));
    }
}

// A linear scan that returns a copy of the first match.
std::optional<AddressBookCard> VCardAddressBook::cardWithUniqueId(std::string_view uniqueId) const {
    for (const auto& card : cards_)
        if (card.uniqueId == uniqueId) return card;
    return std::nullopt;
}

std::optional<AddressBookCard> VCardAddressBook::meCard() const {
    // Both sides are trimmed and compared ignoring ASCII case, so " A@B " matches "a@b".
    std::string_view wanted = trim(meEmailAddress_);
    if (wanted.empty()) return std::nullopt;
    for (const auto& card : cards_)
        for (const auto& e : card.emails.entries)
            if (equalsIgnoringCase(trim(e.value), wanted)) return card;
    return std::nullopt;
}

// Returns null, not an empty book, when no folder is set.
std::unique_ptr<VCardAddressBook> VCardAddressBook::fromSettings(const Settings& settings, Logger* logger) {
    std::string folder = settings.stringForKey(kFolderSetting);
    if (folder.empty()) return nullptr;
    return std::make_unique<VCardAddressBook>(folder, settings.stringForKey(kMeEmailAddressSetting), logger);
}

}  // namespace vantalo
