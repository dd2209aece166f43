#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/AddressBookCard.h"

namespace vantalo {

// The system address book, as far as companies linked to a card need it. Cards are
// returned by value: a card read now does not change when the book does.
class AddressBook {
public:
    virtual ~AddressBook() = default;
    // The card with this unique identifier, or none.
    virtual std::optional<AddressBookCard> cardWithUniqueId(std::string_view uniqueId) const = 0;
    // The current user's own card, or none.
    virtual std::optional<AddressBookCard> meCard() const = 0;
    // Every card, in the book's order (for a card chooser).
    virtual std::vector<AddressBookCard> cards() const = 0;
};

}  // namespace vantalo
