#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantalo {

// One entry of a multi-value property of a card (a phone number, an e-mail address,
// a web address) with its label and an identifier unique within the card.
struct AddressBookEntry {
    std::string identifier;
    std::string label;  // e.g. "work", "home,voice", or a custom label such as "Office"; may be empty
    std::string value;
};

// One postal address of a card; absent sub-fields are none.
struct AddressBookAddress {
    std::string identifier;
    std::string label;
    std::optional<std::string> street;  // may hold several lines
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> postalCode;
    std::optional<std::string> country;      // the country's name as the card gives it
    std::optional<std::string> countryCode;  // e.g. "us", when the card names one
};

// The entries of one multi-value property in card order, and which one is primary.
template <typename Entry>
struct AddressBookMultiValue {
    std::vector<Entry> entries;
    std::string primaryIdentifier;  // empty when there are no entries

    bool empty() const { return entries.empty(); }

    const Entry* entryWithIdentifier(std::string_view identifier) const {
        for (const auto& e : entries)
            if (e.identifier == identifier) return &e;
        return nullptr;
    }

    const Entry* primary() const { return entryWithIdentifier(primaryIdentifier); }

    // The last entry whose label contains `word`, ignoring ASCII case, else the
    // primary entry; nullptr when there are no entries. This is how a company picks
    // the work number or address of its linked card.
    const Entry* preferring(std::string_view word) const {
        const Entry* chosen = nullptr;
        for (const auto& e : entries)
            if (containsIgnoringCase(e.label, word)) chosen = &e;
        return chosen ? chosen : primary();
    }

private:
    static bool containsIgnoringCase(std::string_view text, std::string_view word) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (word.empty()) return true;
        for (size_t i = 0; i + word.size() <= text.size(); ++i) {
            size_t j = 0;
            while (j < word.size() && lower(text[i + j]) == lower(word[j])) ++j;
            if (j == word.size()) return true;
        }
        return false;
    }
};

// A card of the address book, as the company record reads it.
struct AddressBookCard {
    std::string uniqueId;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> organization;
    std::optional<std::string> nickname;
    bool showsAsCompany = false;  // the card stands for a firm, not a person
    AddressBookMultiValue<AddressBookEntry> phones;
    AddressBookMultiValue<AddressBookEntry> emails;
    AddressBookMultiValue<AddressBookEntry> urls;
    AddressBookMultiValue<AddressBookAddress> addresses;
};

}  // namespace vantalo
