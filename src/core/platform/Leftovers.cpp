/*
 * Names the temporary files and folders made by atomic writes and installs, and removes leftovers
 * of several kinds from a folder. Each remover walks one folder and parses each name back into a
 * process id and a six-character random tail. It deletes an entry only when it is this user's own
 * and of the expected kind, checked without following links. It must also either belong to a
 * process that no longer exists or, for names with no id, be old enough.
 */
#include "platform/Leftovers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantalo {

namespace fs = std::filesystem;

namespace {

constexpr double kDay = 86400;
constexpr double kHour = 3600;

// The decimal number at the start of `text`, with what follows it; none without one.
std::optional<long> leadingPid(std::string_view text, std::string_view& rest) {
    // Reading stops at 10 digits. A zero id gives none, so "0-..." is never taken for a process.
    size_t digits = 0;
    while (digits < text.size() && digits < 10 && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 0) return std::nullopt;
    long pid = std::strtol(std::string(text.substr(0, digits)).c_str(), nullptr, 10);
    rest = text.substr(digits);
    return pid > 0 ? std::optional<long>(pid) : std::nullopt;
}

// The six letters or digits that replace the "XXXXXX" of a template.
bool isRandomTail(std::string_view text) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Owned by this user, and what kind; false when it cannot be read.
bool ownStat(const fs::path& path, struct stat& st) {
    // lstat reports a link itself, so a link put in the folder is judged as a link, never as what
    // it points to.
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

double ageOf(const struct stat& st, double nowSeconds) { return nowSeconds - double(st.st_mtim.tv_sec); }

template <typename F>
void forEachEntry(const std::string& folder, F&& f) {
    std::error_code ec;
    // An unreadable folder or a failed step ends the walk quietly.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) f(it->path());
}

}  // namespace

std::string atomicWriteTemplate(const std::string& path) {
    return path + leftovername::atomicWriteMarker + std::to_string(::getpid()) + "-XXXXXX";
}

std::string installFolderFor(const std::string& destination) {
    const fs::path d(destination);
    return (d.parent_path() / (std::string(leftovername::installPrefix) + std::to_string(::getpid()) + "-" +
                               d.filename().string() + leftovername::installSuffix))
        .string();
}

// Signal 0 only probes the process. ESRCH means none exists, while EPERM, a live process of
// another user, counts as present.
bool processIsGone(long pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

void removeAtomicWriteLeftovers(const std::string& folder) {
    forEachEntry(folder, [](const fs::path& path) {
        const std::string name = path.filename().string();
        const size_t marker = name.rfind(leftovername::atomicWriteMarker);
        // Position 0 would mean no file name before the marker, which the template never makes.
        if (marker == std::string::npos || marker == 0) return;
        std::string_view rest;
        auto pid = leadingPid(std::string_view(name).substr(marker + std::string_view(leftovername::atomicWriteMarker).size()), rest);
        struct stat st {};
        // rest must be "-" plus the six random characters: for process 4321 the part after the
        // marker is "4321-Ab3xYz".
        if (!pid || rest.size() != 7 || rest[0] != '-' || !isRandomTail(rest.substr(1)) || !ownStat(path, st) ||
            !S_ISREG(st.st_mode) || !processIsGone(*pid))
            return;
        std::error_code ec;
        fs::remove(path, ec);
    });
}

void removeInstallLeftovers(const std::string& folder) {
    const std::string_view prefix = leftovername::installPrefix, suffix = leftovername::installSuffix;
    forEachEntry(folder, [&](const fs::path& path) {
        const std::string name = path.filename().string();
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            return;
        std::string_view rest;
        auto pid = leadingPid(std::string_view(name).substr(prefix.size()), rest);
        struct stat st {};
        // Here rest is "-" followed by the destination's name and the suffix, so only its dash is
        // checked.
        if (!pid || rest.empty() || rest[0] != '-' || !ownStat(path, st) || !S_ISDIR(st.st_mode) ||
            !processIsGone(*pid))
            return;
        std::error_code ec;
        fs::remove_all(path, ec);
    });
}

void removeTemporaryFolderLeftovers(const std::string& temporaryFolder, double nowSeconds) {
    forEachEntry(temporaryFolder, [nowSeconds](const fs::path& path) {
        const std::string name = path.filename().string();
        for (std::string_view prefix : {leftovername::printFolderPrefix, leftovername::viewFolderPrefix}) {
            // The first prefix that matches decides: its entry is removed or left, and the second
            // prefix is not tried.
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string_view tail = std::string_view(name).substr(prefix.size());
            struct stat st {};
            // The folder is shared with every user: only our own folders are looked at.
            if (!ownStat(path, st) || !S_ISDIR(st.st_mode)) return;
            std::string_view rest;
            auto pid = leadingPid(tail, rest);
            const bool gone = pid && rest.size() == 7 && rest[0] == '-' && isRandomTail(rest.substr(1)) &&
                              processIsGone(*pid);
            // Names with a bare random tail carry no process id, so only age decides: a folder
            // untouched for a day is removed.
            const bool oldKind = isRandomTail(tail) && ageOf(st, nowSeconds) >= kDay;
            if (!gone && !oldKind) return;
            std::error_code ec;
            fs::remove_all(path, ec);
            return;
        }
    });
}

void removeOldLogoLeftovers(const std::string& dataFolder, double nowSeconds) {
    forEachEntry(dataFolder, [nowSeconds](const fs::path& path) {
        const std::string name = path.filename().string();
        // "<36-character uuid>.png.XXXXXX"
        if (name.size() != 36 + 4 + 7 || (name.compare(36, 5, ".png.") != 0 && name.compare(36, 5, ".pdf.") != 0) ||
            !isRandomTail(std::string_view(name).substr(41)))
            return;
        for (size_t i = 0; i < 36; ++i) {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i]))) return;
        }
        struct stat st {};
        // Files younger than an hour are kept, since their name holds no process id to check.
        if (!ownStat(path, st) || !S_ISREG(st.st_mode) || ageOf(st, nowSeconds) < kHour) return;
        std::error_code ec;
        fs::remove(path, ec);
    });
}

}  // namespace vantalo
