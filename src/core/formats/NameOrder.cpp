#include "formats/NameOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "formats/FormatterLocale.h"

namespace vantalo {

struct NameOrder::Collator {
    std::unique_ptr<icu::Collator> icu;
};

NameOrder::NameOrder() : NameOrder(FormatterLocale::user(LocaleCategory::Collate).localeName) {}

// Never ICU's default locale: that is whatever the environment held when ICU
// first looked, so one program's sort order could change with what ran before.
NameOrder::NameOrder(const std::string& localeName) : collator_(std::make_unique<Collator>()) {
    UErrorCode status = U_ZERO_ERROR;
    collator_->icu.reset(icu::Collator::createInstance(icu::Locale(localeName.c_str()), status));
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
