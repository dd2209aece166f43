/*
 * Turns cells and rows into CSV text and instants into date text. appendCSVField is the one place
 * that decides quoting, doubles quotes and guards formula-like lines; csvField and both csvString
 * overloads only call it. The overload for rows of plain strings marks every cell as not user
 * text, so nothing it writes is guarded.
 */
#include "exchange/CSVFormat.h"

#include <cmath>
#include <ctime>

namespace vantalo {

namespace {

// Looks only at the first character of the text it is given; an empty text is never taken for a
// formula.
bool startsLikeAFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r': return true;
        default: return false;
    }
}

}  // namespace

void appendCSVField(std::string& out, const CSVCell& cell) {
    std::string_view text = cell.text;
    // A line break outside quotes would end the record for every reader (RFC 4180).
    const bool enclose = text.find_first_of("\", \n\r") != std::string_view::npos;
    if (enclose) out += '"';
    // A spreadsheet may take each line of a cell on its own: every line is guarded.
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (lineStart && cell.userText && startsLikeAFormula(text.substr(i))) out += '\'';
        // A quote is written twice, so a"b becomes a""b, and the quote also forces enclosing.
        if (c == '"') out += '"';
        out += c;
        // A new line starts after "\n", or after a "\r" not followed by "\n", so "\r\n" counts as
        // one break: in "a\r\n=b" only the "=" gets the apostrophe.
        lineStart = c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    }
    if (enclose) out += '"';
}

std::string csvField(const CSVCell& cell) {
    std::string out;
    appendCSVField(out, cell);
    return out;
}

std::string csvString(const std::vector<CSVRow>& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            // No comma goes before the first field; an empty row still gets its newline.
            if (i) out += ',';
            appendCSVField(out, row[i]);
        }
        out += '\n';
    }
    return out;
}

std::string csvString(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) out += ',';
            appendCSVField(out, {row[i], false});
        }
        out += '\n';
    }
    return out;
}

std::string csvDateText(Date date) {
    // Flooring first makes 10.1 s and 10.9 s print the same second; NaN, infinities and magnitudes
    // beyond 1e15 give an empty text instead of a time_t conversion.
    double seconds = std::floor(date.secondsSince1970);
    if (!std::isfinite(seconds) || seconds < -1e15 || seconds > 1e15) return std::string();
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r fills the local struct rather than shared storage; a failed conversion gives an
    // empty text.
    if (!localtime_r(&t, &local)) return std::string();
    char buffer[64];
    // strftime returns 0 when the text would not fit, and an empty string is then returned.
    size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string(buffer, n);
}

}  // namespace vantalo
