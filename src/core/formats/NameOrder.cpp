#include "formats/NameOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace vantalo {

struct NameOrder::Collator {
    std::unique_ptr<icu::Collator> icu;
};

NameOrder::NameOrder() : collator_(std::make_unique<Collator>()) {
    UErrorCode status = U_ZERO_ERROR;
    collator_->icu.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) collator_->icu.reset();
    // Secondary strength: "apple" and "Apple" are equal, "é" and "e" are not.
    if (collator_->icu) collator_->icu->setStrength(icu::Collator::SECONDARY);
}

NameOrder::~NameOrder() = default;

bool NameOrder::less(const std::optional<std::string>& a, const std::optional<std::string>& b) const {
    std::string x = a.value_or(""), y = b.value_or("");
    if (!collator_->icu) return x < y;
    UErrorCode status = U_ZERO_ERROR;
    return collator_->icu->compareUTF8(x, y, status) == UCOL_LESS;
}

}  // namespace vantalo
