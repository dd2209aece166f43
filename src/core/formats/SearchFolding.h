#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantalo {

// Text as a case- and diacritic-insensitive search compares it: Unicode case
// folding ("STRASSE" and "straße" meet), then the accents taken off ("Café" and
// "cafe" meet). Building one is costly (an ICU transliterator): keep it.
class SearchFolding {
public:
    SearchFolding();
    ~SearchFolding();
    SearchFolding(SearchFolding&&) noexcept;
    SearchFolding& operator=(SearchFolding&&) noexcept;
    SearchFolding(const SearchFolding&) = delete;
    SearchFolding& operator=(const SearchFolding&) = delete;

    // The folded form, UTF-8; malformed input reads as U+FFFD.
    std::string fold(std::string_view text) const;
    // Whether `text` holds `part` once both are folded; the empty part is in every text.
    bool contains(std::string_view text, std::string_view part) const {
        return fold(text).find(fold(part)) != std::string::npos;
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantalo
