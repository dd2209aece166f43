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

namespace vantalo::test {

// Overwrites the root page of `table` (a small table's only page) with zeros, as a
// failing disk or a stray write would; SQLite then reports the page as damaged.
void damageRootPageOf(const std::string& storePath, const std::string& table);

// The file's bytes, to show that something left it exactly as it was.
std::string fileBytes(const std::string& path);

}  // namespace vantalo::test
