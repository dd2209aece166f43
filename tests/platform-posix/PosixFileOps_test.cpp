/*
 * Exercises PosixFileOps against real files in a fresh temporary folder per test. The cases cover
 * three behaviours: private writes that replace our own file with mode 0600 and never write
 * through a planted link; atomic writes that swap in the whole content without leaving a temporary
 * file behind; and exclusive locks that refuse a second taker until the first is released. Each
 * result is read back with the helpers below and std::filesystem.
 */
#include "PosixFileOps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/TempDir.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(PosixFileOps, PrivateFileIsNewOursAndNeverFollowsALink) {
    test::TempDir dir;
    PosixFileOps files;
    std::string error;
    const std::string path = dir.file("invoice.pdf");

    ASSERT_TRUE(files.writePrivateFile(path, bytesOf("first"), error)) << error;
    ASSERT_TRUE(files.writePrivateFile(path, bytesOf("second"), error)) << error;  // our own copy is replaced
    EXPECT_EQ(contents(path), "second");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the permission bits are compared, so file-type bits in st_mode do not matter.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted where the file goes is removed, never written through.
    const std::string victim = dir.file("victim");
    std::ofstream(victim) << "keep";
    fs::remove(path);
    fs::create_symlink(victim, path);
    ASSERT_TRUE(files.writePrivateFile(path, bytesOf("pdf"), error)) << error;
    EXPECT_EQ(contents(victim), "keep");
    // The link itself is gone and a regular file stands in its place.
    EXPECT_FALSE(fs::is_symlink(path));

    // A folder standing there cannot be replaced: the write fails and says why.
    fs::remove(path);
    fs::create_directory(path);
    error.clear();
    EXPECT_FALSE(files.writePrivateFile(path, bytesOf("pdf"), error));
    // The message must name the path that failed.
    EXPECT_NE(error.find(path), std::string::npos);
}

TEST(PosixFileOps, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    PosixFileOps files;
    std::string error;
    const std::string path = dir.file("logo.png");
    std::ofstream(path) << "old logo";

    ASSERT_TRUE(files.writeFileAtomically(path, bytesOf("new logo"), error)) << error;
    EXPECT_EQ(contents(path), "new logo");
    // Exactly one entry in the folder means no temporary file survived the rename.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A missing parent folder makes the write fail and fill in the error.
    EXPECT_FALSE(files.writeFileAtomically(dir.file("missing/logo.png"), bytesOf("x"), error));
    EXPECT_FALSE(error.empty());
}

TEST(PosixFileOps, WriterLockIsExclusiveUntilReleased) {
    test::TempDir dir;
    PosixFileOps files;
    const std::string path = dir.file("lock");

    LockAttempt first = files.lockExclusively(path);
    ASSERT_TRUE(first.lock) << first.error;
    LockAttempt second = files.lockExclusively(path);
    EXPECT_FALSE(second.lock);
    // heldElsewhere separates contention from a real failure.
    EXPECT_TRUE(second.heldElsewhere);

    // Resetting the owning pointer is what releases the lock.
    first.lock.reset();
    LockAttempt third = files.lockExclusively(path);
    EXPECT_TRUE(third.lock);

    LockAttempt nowhere = files.lockExclusively(dir.file("missing/lock"));
    EXPECT_FALSE(nowhere.lock);
    // A path whose folder does not exist is a plain failure: no lock, not held elsewhere, with an
    // error.
    EXPECT_FALSE(nowhere.heldElsewhere);
    EXPECT_FALSE(nowhere.error.empty());
}

}  // namespace
}  // namespace vantalo
