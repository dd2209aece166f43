/*
 * Validates and reads a business's payment-reminder terms, which are stored as text side fields
 * keyed by reminder level. feeText and dueDaysText normalise entered text before it is stored.
 * termsOf reads the stored fields back, discards invalid values and falls back to per-level
 * defaults.
 */
#include "model/ReminderSettings.h"

#include <algorithm>
#include <cstdio>

#include "model/DXCompany.h"

namespace vantalo::reminderfield {

namespace {
std::string keyOf(const char* format, int level) {
    char name[32];
    std::snprintf(name, sizeof name, format, level);
    return name;
}
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}
}  // namespace

std::string feeKey(int level) { return keyOf(feeFormat, level); }
std::string dueDaysKey(int level) { return keyOf(dueDaysFormat, level); }

std::optional<std::string> feeText(std::string_view text) {
    text = trimmed(text);
    // Blank input is accepted as empty text rather than rejected.
    if (text.empty()) return std::string();
    auto fee = Decimal::parseExact(text);
    // NaN and negative fees are rejected; a valid fee is returned in Decimal's own text form.
    if (!fee || fee->isNaN() || fee->isNegative()) return std::nullopt;
    return fee->text();
}

std::optional<std::string> dueDaysText(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::string();
    // At most three ASCII digits and no sign, so stoi cannot overflow or throw; "007" comes back
    // as "7".
    if (text.size() > 3 || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    int days = std::stoi(std::string(text));
    if (days > 365) return std::nullopt;
    return std::to_string(days);
}

Terms termsOf(const DXCompany& business, int level) {
    static const int defaultDays[] = {14, 10, 7};
    Terms terms;
    // The default's index is clamped, so level 5 gets 7 days, but the field keys still use the
    // unclamped level.
    terms.dueDays = defaultDays[std::clamp(level, 1, 3) - 1];
    if (auto fee = business.sideField(feeKey(level)))
        if (auto parsed = Decimal::parseExact(*fee); parsed && !parsed->isNaN() && !parsed->isNegative()) terms.fee = *parsed;
    if (auto days = business.sideField(dueDaysKey(level)))
        if (auto text = dueDaysText(*days); text && !text->empty()) terms.dueDays = std::stoi(*text);
    return terms;
}

}  // namespace vantalo::reminderfield
