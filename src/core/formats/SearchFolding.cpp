#include "formats/SearchFolding.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace vantalo {

struct SearchFolding::Impl {
    std::unique_ptr<icu::Transliterator> stripMarks;
};

SearchFolding::SearchFolding() : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    impl_->stripMarks.reset(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8("NFD; [:Nonspacing Mark:] Remove; NFC"), UTRANS_FORWARD, status));
    // Without the ICU data for it the search still ignores case.
    if (U_FAILURE(status)) impl_->stripMarks.reset();
}

SearchFolding::~SearchFolding() = default;
SearchFolding::SearchFolding(SearchFolding&&) noexcept = default;
SearchFolding& SearchFolding::operator=(SearchFolding&&) noexcept = default;

std::string SearchFolding::fold(std::string_view text) const {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // Folding first: some folds bring marks of their own ("İ" becomes "i" and a dot).
    u.foldCase();
    if (impl_->stripMarks) impl_->stripMarks->transliterate(u);
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace vantalo
