#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vantalo {

namespace filetext {
inline constexpr const char* cannotRead = "the file cannot be read";
inline constexpr const char* tooLarge = "the file is larger than its limit";
}  // namespace filetext

// The whole file, at most `limit` bytes; none with `error` set when it cannot be
// opened, reading fails (an I/O error, a folder) or it holds more. A failed read is
// a value here, never an exception: stream iterators throw std::ios_base::failure
// from the buffer when the disk reports an error.
std::optional<std::string> readFileWithin(const std::string& path, size_t limit, std::string* error = nullptr);

}  // namespace vantalo
