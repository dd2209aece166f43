#include "FreedesktopTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

namespace vantalo {

namespace fs = std::filesystem;

namespace {

std::string homeDataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/") + "/.local/share";
}

// The Path key holds the name as a URL path: bytes outside the unreserved set
// are %-escaped, so any file name (spaces, newlines, non-UTF-8) survives.
std::string escapedPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-_.~/", c))
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A folder of the trash: made private when missing; an existing one must be a
// real folder of ours (never a link someone put there).
bool usableFolder(const std::string& path, bool create) {
    if (create) ::mkdir(path.c_str(), 0700);
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool prepareTrash(const std::string& trash) {
    return usableFolder(trash, true) && usableFolder(trash + "/files", true) && usableFolder(trash + "/info", true);
}

// The top folder of the file system holding `folder`: the last ancestor on the same device.
std::string topFolderOf(const fs::path& folder, dev_t device) {
    fs::path top = folder;
    while (top.has_parent_path() && top != top.root_path()) {
        struct stat st {};
        if (::stat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device) break;
        top = top.parent_path();
    }
    return top.string();
}

// The trash for a file on another file system than the home folder: the shared
// $topdir/.Trash (sticky, not a link) with a folder per user, else $topdir/.Trash-$uid.
std::optional<std::string> topFolderTrash(const std::string& top) {
    const std::string uid = std::to_string(::getuid());
    const std::string shared = top + "/.Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        prepareTrash(shared + "/" + uid))
        return shared + "/" + uid;
    const std::string own = top + "/.Trash-" + uid;
    if (prepareTrash(own)) return own;
    return std::nullopt;
}

std::string deletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

bool moveToFreedesktopTrash(const std::string& givenPath, std::string& error) {
    std::error_code ec;
    fs::path path = fs::absolute(givenPath, ec).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    struct stat item {};
    if (ec || ::lstat(path.c_str(), &item) != 0) {
        error = "Nothing to move to the trash at " + givenPath;
        return false;
    }
    // The folder holding the item decides the file system (the item may be a link).
    struct stat holder {};
    if (::stat(path.parent_path().c_str(), &holder) != 0) {
        error = "Cannot read the folder of " + givenPath + ": " + std::strerror(errno);
        return false;
    }

    // The home trash when the item lives on the home folder's file system, else the
    // trash at the top of its own: a move into the trash is always a rename.
    const std::string dataHome = homeDataFolder();
    fs::create_directories(dataHome, ec);
    struct stat home {};
    std::optional<std::string> trash;
    std::string topFolder;
    if (::stat(dataHome.c_str(), &home) == 0 && home.st_dev == holder.st_dev) {
        if (prepareTrash(dataHome + "/Trash")) trash = dataHome + "/Trash";
    } else {
        topFolder = topFolderOf(path.parent_path(), holder.st_dev);
        trash = topFolderTrash(topFolder);
    }
    if (!trash) {
        error = "No trash folder can be used for " + givenPath;
        return false;
    }
    if (path.string().rfind(*trash + "/", 0) == 0 || path == fs::path(*trash)) {
        error = givenPath + " is in the trash already";
        return false;
    }

    // Reserving the info file first (created exclusively) makes the name ours: two
    // programs trashing files of the same name never take each other's.
    const std::string name = path.filename().string();
    std::string trashedName, infoPath;
    int fd = -1;
    for (int n = 1; n < 10000 && fd < 0; ++n) {
        trashedName = n == 1 ? name : name + "." + std::to_string(n);
        infoPath = *trash + "/info/" + trashedName + ".trashinfo";
        std::error_code exists;
        if (fs::exists(fs::symlink_status(*trash + "/files/" + trashedName, exists))) continue;
        fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) {
            error = "Cannot write into the trash " + *trash + ": " + std::strerror(errno);
            return false;
        }
    }
    if (fd < 0) {
        error = "No free name in the trash for " + givenPath;
        return false;
    }
    // A trash at the top of a file system names its files from there, so that the
    // disk can be mounted elsewhere.
    std::string recorded = path.string();
    if (!topFolder.empty() && recorded.rfind(topFolder + "/", 0) == 0) recorded = recorded.substr(topFolder.size() + 1);
    const std::string info = "[Trash Info]\nPath=" + escapedPath(recorded) + "\nDeletionDate=" + deletionDate() + "\n";
    bool written = writeAll(fd, info) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
        error = "Cannot write into the trash " + *trash + ": " + std::strerror(errno);
        ::unlink(infoPath.c_str());
        return false;
    }
    if (::rename(path.c_str(), (*trash + "/files/" + trashedName).c_str()) != 0) {
        error = "Cannot move " + givenPath + " to the trash: " + std::strerror(errno);
        ::unlink(infoPath.c_str());
        return false;
    }
    return true;
}

}  // namespace vantalo
