#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vantalo {

// Case-insensitive, locale-aware ordering of names as lists show them; falls
// back to byte order when the locale has no collator.
class NameOrder {
public:
    // The collation of the ICU locale id; none: the user's (as read once).
    explicit NameOrder(const std::string& localeName);
    NameOrder();
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    // None sorts as the empty text.
    bool less(const std::optional<std::string>& a, const std::optional<std::string>& b) const;

private:
    struct Collator;
    std::unique_ptr<Collator> collator_;
};

}  // namespace vantalo
