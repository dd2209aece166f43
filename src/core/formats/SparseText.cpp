#include "formats/SparseText.h"

#include "formats/ShortKeyHash.h"

namespace vantalo {

SparseText SparseText::loaded(std::string_view text) {
    // A slot per hash of the text catches what rows repeat: the invoice of the row
    // just read, the few hundred clients of the payments. A slot keeps its text
    // only until another text takes it.
    constexpr size_t slots = 1024;
    thread_local SparseText recent[slots];
    // The short hash reads three words of a uuid, not all its bytes; texts that
    // collide only take each other's slot.
    SparseText& slot = recent[shortKeyHash(text) & (slots - 1)];
    if (!slot.box_ || *slot.box_->text != text) slot = std::optional<std::string>(std::string(text));
    return slot;
}

}  // namespace vantalo
