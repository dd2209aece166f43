#pragma once

#include <optional>
#include <string>

namespace vantalo::test {

// The first column of the first row of a query, read from a store file through a
// connection of its own (so the test sees what the file holds, not memory).
struct StoreCell {
    bool hasRow = false;
    std::optional<std::string> text;  // none for NULL
};
StoreCell firstCell(const std::string& storePath, const std::string& sql);

// The cell as a whole number; -1 without a row.
int storeInt(const std::string& storePath, const std::string& sql);

// Runs statements on the store file; SQLite's error message, empty on success.
std::string storeExec(const std::string& storePath, const std::string& sql);

}  // namespace vantalo::test
