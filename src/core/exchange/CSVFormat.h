#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/Date.h"
#include "formats/Value.h"

namespace vantalo {

// One cell of an exported row, with what kind of content it came from: only text
// that a user typed is guarded against spreadsheet formulas.
struct CSVCell {
    std::string text;
    bool userText = false;
};
using CSVRow = std::vector<CSVCell>;

// A cell as written: every '"' doubled, enclosed in double quotes when it then
// holds a '"', a ',', a space or a line break (RFC 4180). Every line of user text
// starting with "=", "+", "-", "@", a tab or a carriage return gets a leading
// apostrophe, so a spreadsheet shows it as text instead of running it as a formula.
std::string csvField(const CSVCell& cell);
void appendCSVField(std::string& out, const CSVCell& cell);

// The rows as CSV: fields joined by ",", every row ended by "\n".
std::string csvString(const std::vector<CSVRow>& rows);
// The same for rows of plain texts (header rows, tests); no cell is guarded.
std::string csvString(const std::vector<std::vector<std::string>>& rows);

// "2009-03-24 10:45:32 +0100": the instant in the user's time zone, whole seconds.
std::string csvDateText(Date date);

}  // namespace vantalo
