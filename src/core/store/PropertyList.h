#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantalo {

// The one way outside bytes become a libplist tree. libplist copies an object that
// a binary list refers to from several places into each of them, so 162 bytes of
// arrays sharing their children expand to 2^N nodes; the binary form's object table
// is therefore walked first and its expanded size counted against a budget.
struct PropertyListLimits {
    size_t maxBytes = size_t(4) << 20;
    // Nodes libplist would make, each dictionary key counted, each shared object
    // counted wherever it is referred to.
    size_t maxNodes = 250'000;
    int maxDepth = 32;
};

namespace plisttext {
inline constexpr const char* tooLarge = "the property list is larger than its limit";
inline constexpr const char* tooManyNodes = "the property list expands to more values than its limit";
inline constexpr const char* tooDeep = "the property list nests too deeply";
inline constexpr const char* selfReference = "the property list refers to an object inside itself";
inline constexpr const char* damaged = "the binary property list is damaged";
inline constexpr const char* notAPropertyList = "it is not a property list";
}  // namespace plisttext

struct PlistFree {
    void operator()(plist_t node) const {
        if (node) plist_free(node);
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Why a binary property list ("bplist00...") must not be handed to libplist, or none
// when it fits the limits. It checks the trailer, the offset table and every
// container's references; text is not looked at.
std::optional<std::string> binaryPropertyListProblem(std::span<const uint8_t> bytes,
                                                      const PropertyListLimits& limits = {});

// How deeply the XML form nests its containers, counted without parsing.
int xmlPropertyListDepth(std::string_view text);

// Parses either form within the limits; null with `error` set when the bytes are
// past a limit or are no property list.
PlistPtr parsePropertyList(std::span<const uint8_t> bytes, std::string* error = nullptr,
                           const PropertyListLimits& limits = {});
inline PlistPtr parsePropertyList(std::string_view bytes, std::string* error = nullptr,
                                  const PropertyListLimits& limits = {}) {
    return parsePropertyList(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error, limits);
}

}  // namespace vantalo
