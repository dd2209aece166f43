#pragma once

#include <string>

namespace vantalo {

// What a run leaves on disk while it works, and a kill leaves behind. Each name
// holds the process id, so that a later run removes exactly those of processes
// that are gone and never a file of a run still going, nor anything else.
namespace leftovername {
// "<file>.tmp-<pid>-XXXXXX": a file being written beside its final name.
inline constexpr const char* atomicWriteMarker = ".tmp-";
// "vantalo-print-<pid>-XXXXXX" and "vantalo-view-<pid>-XXXXXX" in the temporary folder.
inline constexpr const char* printFolderPrefix = "vantalo-print-";
inline constexpr const char* viewFolderPrefix = "vantalo-view-";
// ".installing-<pid>-<bundle>.tmp" in a template folder: a bundle being copied in.
inline constexpr const char* installPrefix = ".installing-";
inline constexpr const char* installSuffix = ".tmp";
}  // namespace leftovername

// The name a file being written gets beside `path` (ends in the six X of mkstemp).
std::string atomicWriteTemplate(const std::string& path);
// The folder a bundle is copied into before it is renamed into place as `destination`.
std::string installFolderFor(const std::string& destination);

// True when no process has this id (a process of another user still counts).
bool processIsGone(long pid);

// Removes the files "<file>.tmp-<pid>-XXXXXX" in `folder` whose process is gone.
void removeAtomicWriteLeftovers(const std::string& folder);
// Removes the folders ".installing-<pid>-….tmp" in `folder` whose process is gone.
void removeInstallLeftovers(const std::string& folder);
// Removes this user's print and view folders in `temporaryFolder` whose process is
// gone, and those of earlier releases (no process id in the name) a day old or more.
void removeTemporaryFolderLeftovers(const std::string& temporaryFolder, double nowSeconds);
// Removes the logo caches that earlier releases left half written in the data
// folder ("<uuid>.png.XXXXXX", "<uuid>.pdf.XXXXXX"), once an hour old.
void removeOldLogoLeftovers(const std::string& dataFolder, double nowSeconds);

}  // namespace vantalo
