/*
 * Creates a uniquely named folder with mkdtemp and removes it recursively on destruction, ignoring
 * any removal error.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>

namespace vantalo::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantalo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace vantalo::test
