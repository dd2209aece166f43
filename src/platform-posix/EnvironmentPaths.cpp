#include "EnvironmentPaths.h"

#include <cstdlib>
#include <filesystem>

namespace vantalo {

namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string home() {
    std::string h = env("HOME");
    return h.empty() ? std::filesystem::temp_directory_path().string() : h;
}
}  // namespace

EnvironmentPaths::EnvironmentPaths(std::string dataFolderOverride, std::string resourcesFolder)
    : dataOverride_(std::move(dataFolderOverride)), resources_(std::move(resourcesFolder)) {
    // Built-in themes, templates and scripts: $VANTALO_RESOURCES, else the folder
    // the build was configured with.
    if (resources_.empty()) resources_ = env("VANTALO_RESOURCES");
    if (resources_.empty()) resources_ = VANTALO_DEFAULT_RESOURCES_DIR;
}

std::string EnvironmentPaths::applicationSupportFolder() const {
    if (!dataOverride_.empty()) return dataOverride_;
    std::string v = env("VANTALO_HOME");
    if (!v.empty()) return v;
    std::string xdg = env("XDG_DATA_HOME");
    if (xdg.empty()) xdg = home() + "/.local/share";
    return xdg + "/Vantalo";
}

std::string EnvironmentPaths::cachesFolder() const {
    std::string xdg = env("XDG_CACHE_HOME");
    if (xdg.empty()) xdg = home() + "/.cache";
    return xdg + "/org.vantalo.Vantalo";
}

std::string EnvironmentPaths::temporaryFolder() const { return std::filesystem::temp_directory_path().string(); }

std::string EnvironmentPaths::documentsFolder() const {
    std::string d = env("XDG_DOCUMENTS_DIR");
    return d.empty() ? home() + "/Documents" : d;
}

}  // namespace vantalo
