#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AddressBook.h"

namespace vantalo {

class Logger;

class Settings;

// An address book read from the vCard files (".vcf", vCard 2.1, 3.0 and 4.0, any
// number of cards per file) of one folder. Without a folder, or with a folder that
// does not exist, the book is empty.
//
// A card's unique identifier is its UID (else its X-ABUID); a card with neither
// gets "<file name>#<index of the card in the file>", stable as long as the file is.
// When two cards share an identifier the first one (files in name order) is found.
// The "me" card is the first card holding the given e-mail address (ASCII case
// ignored); without an address there is none.
//
// Damaged input never stops reading: an unreadable file, a line without a colon or
// a card without END are skipped or kept as far as they go, a card whose text is
// not UTF-8 (ISO-8859-1 is converted when a line names it) is skipped, and each
// is noted in problems().
class VCardAddressBook : public AddressBook {
public:
    static constexpr const char* kUnreadableFile = "Unable to read address book file: ";
    static constexpr const char* kFileTooLarge = "Address book file is too large: ";
    static constexpr const char* kUnterminatedCard = "Address book card without END:VCARD in: ";
    static constexpr const char* kLineWithoutValue = "Address book line without a value in: ";
    static constexpr const char* kCardNotUTF8 = "Address book card with text that is not valid UTF-8 in: ";
    static constexpr size_t kMaximumFileSize = 64 * 1024 * 1024;

    // Files that cannot be read are logged to `logger` as well, when one is given.
    explicit VCardAddressBook(std::string folder = {}, std::string meEmailAddress = {}, Logger* logger = nullptr);

    // The settings that choose the folder of cards and the user's own e-mail address.
    static constexpr const char* kFolderSetting = "DXAddressBookFolder";
    static constexpr const char* kMeEmailAddressSetting = "DXAddressBookMeEmailAddress";
    // The book the settings choose; none when they name no folder, so that
    // companies linked to cards elsewhere keep their links and contact data.
    static std::unique_ptr<VCardAddressBook> fromSettings(const Settings& settings, Logger* logger = nullptr);

    // Reads the folder again, after an outside change.
    void reload();
    const std::vector<std::string>& problems() const { return problems_; }

    std::optional<AddressBookCard> cardWithUniqueId(std::string_view uniqueId) const override;
    std::optional<AddressBookCard> meCard() const override;
    std::vector<AddressBookCard> cards() const override { return cards_; }

    // The cards of one file's text; `sourceName` names the file in derived
    // identifiers and in problems.
    static std::vector<AddressBookCard> parse(std::string_view text, std::string_view sourceName,
                                              std::vector<std::string>* problems = nullptr);

private:
    std::string folder_;
    std::string meEmailAddress_;
    std::vector<AddressBookCard> cards_;
    std::vector<std::string> problems_;
    Logger* logger_ = nullptr;
};

}  // namespace vantalo
