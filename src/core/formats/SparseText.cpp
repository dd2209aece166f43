#include "formats/SparseText.h"

#include <functional>

namespace vantalo {

SparseText SparseText::loaded(std::string_view text) {
    // A slot per hash of the text catches what rows repeat: the invoice of the row
    // just read, the few hundred clients of the payments. A slot keeps its text
    // only until another text takes it.
    constexpr size_t slots = 1024;
    thread_local SparseText recent[slots];
    SparseText& slot = recent[std::hash<std::string_view>{}(text) & (slots - 1)];
    if (!slot.box_ || *slot.box_->text != text) slot = std::optional<std::string>(std::string(text));
    return slot;
}

}  // namespace vantalo
