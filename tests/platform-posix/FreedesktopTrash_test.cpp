#include "FreedesktopTrash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "PosixFileOps.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The info file's two keys, checked as the desktop's trash reads them.
void expectInfo(const fs::path& info, const std::string& path) {
    const std::string text = contents(info);
    EXPECT_TRUE(std::regex_match(text, std::regex("\\[Trash Info\\]\nPath=" + std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                                  "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << text;
}

// The real trash of the freedesktop.org layout, in a home folder of its own.
class FreedesktopTrashTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnvironment environment{{"XDG_DATA_HOME", dir.file("data").c_str()}};
    fs::path trash() const { return dir.path() / "data" / "Trash"; }
};

// Regression: moving to the trash always failed, so replacing an installed theme
// never worked and a deleted report came back.
TEST_F(FreedesktopTrashTest, FilesAndFoldersGoToTheHomeTrashWithTheirInfoUnderUniqueNames) {
    const fs::path work = dir.path() / "work";
    write(work / "report.html", "first");
    write(work / "again" / "report.html", "second");
    write(work / "Old Theme.VOInvoiceTemplate" / "template.html", "<p>");
    write(work / "100% done.txt", "x");

    std::string error;
    ASSERT_TRUE(moveToFreedesktopTrash((work / "report.html").string(), error)) << error;
    ASSERT_TRUE(moveToFreedesktopTrash((work / "again" / "report.html").string(), error)) << error;
    PosixFileOps files;  // the seam the application uses
    ASSERT_TRUE(files.moveToTrash((work / "Old Theme.VOInvoiceTemplate").string() + "/", error)) << error;
    ASSERT_TRUE(moveToFreedesktopTrash((work / "100% done.txt").string(), error)) << error;

    EXPECT_FALSE(fs::exists(work / "report.html"));
    EXPECT_EQ(contents(trash() / "files" / "report.html"), "first");
    EXPECT_EQ(contents(trash() / "files" / "report.html.2"), "second");
    EXPECT_EQ(contents(trash() / "files" / "Old Theme.VOInvoiceTemplate" / "template.html"), "<p>");
    expectInfo(trash() / "info" / "report.html.trashinfo", (work / "report.html").string());
    expectInfo(trash() / "info" / "report.html.2.trashinfo", (work / "again" / "report.html").string());
    expectInfo(trash() / "info" / "Old Theme.VOInvoiceTemplate.trashinfo",
               (work / "Old%20Theme.VOInvoiceTemplate").string());
    expectInfo(trash() / "info" / "100% done.txt.trashinfo", (work / "100%25%20done.txt").string());
    struct stat st {};
    ASSERT_EQ(::stat(trash().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // What cannot be trashed stays where it is, with the reason.
    EXPECT_FALSE(moveToFreedesktopTrash((work / "missing").string(), error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(moveToFreedesktopTrash((trash() / "files" / "report.html").string(), error));
    EXPECT_TRUE(fs::exists(trash() / "files" / "report.html"));
}

// A file on another file system goes to the trash at that file system's top, so
// that it is a rename, never a copy.
TEST_F(FreedesktopTrashTest, AFileOnAnotherFileSystemGoesToTheTrashAtItsTop) {
    struct stat shm {}, home {};
    fs::create_directories(dir.path() / "data");
    if (::stat("/dev/shm", &shm) != 0 || ::stat((dir.path() / "data").c_str(), &home) != 0 ||
        shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    const fs::path top = fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid()));
    const bool topExisted = fs::exists(top);
    const std::string folderName = "vantalo-trash-test-" + std::to_string(::getpid());
    const fs::path folder = fs::path("/dev/shm") / folderName;
    fs::remove_all(folder);
    write(folder / "doc.txt", "far");

    std::string error;
    ASSERT_TRUE(moveToFreedesktopTrash((folder / "doc.txt").string(), error)) << error;
    EXPECT_FALSE(fs::exists(folder / "doc.txt"));
    EXPECT_FALSE(fs::exists(trash() / "files" / "doc.txt"));
    fs::path trashed, info;
    for (const auto& entry : fs::directory_iterator(top / "files")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("doc.txt", 0) == 0 && contents(entry.path()) == "far") {
            trashed = entry.path();
            info = top / "info" / (name + ".trashinfo");
        }
    }
    ASSERT_FALSE(trashed.empty()) << "not in " << top;
    // Named from the top of its file system.
    expectInfo(info, folderName + "/doc.txt");

    fs::remove(trashed);
    fs::remove(info);
    fs::remove_all(folder);
    if (!topExisted) fs::remove_all(top);
}

}  // namespace
}  // namespace vantalo
