#include "FreedesktopTrash.h"

namespace vantalo {

// Not written yet: refusing loses nothing, where deleting would.
bool moveToFreedesktopTrash(const std::string& path, std::string& error) {
    error = "Moving to the trash is not available: " + path;
    return false;
}

}  // namespace vantalo
