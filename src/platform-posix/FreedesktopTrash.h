#pragma once

#include <string>

namespace vantalo {

// Moves a file or folder into the user's trash in the freedesktop.org layout, so
// that the desktop's own trash can show and restore it. False with `error` when it
// cannot; the file is then left where it was.
bool moveToFreedesktopTrash(const std::string& path, std::string& error);

}  // namespace vantalo
