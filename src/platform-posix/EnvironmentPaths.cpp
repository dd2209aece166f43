/*
 * Works out the program's folders from environment variables, falling back to defaults under the
 * home folder. The constructor fixes the resources folder once, trying each source in turn until
 * one gives a non-empty path.
 */
#include "EnvironmentPaths.h"

#include <cstdlib>
#include <filesystem>

namespace vantalo {

namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable and an empty one are both treated as absent.
    return v && *v ? std::string(v) : std::string();
}

std::string installedResourcesFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // For example, /usr/bin/vantalo tries /usr/bin/../share/vantalo, while
    // /usr/lib/vantalo/vantalo needs the second step up; a folder counts only if it holds
    // InvoiceTemplates.
    for (const char* up : {"../share/vantalo", "../../share/vantalo"}) {
        std::filesystem::path candidate = exe.parent_path() / up;
        if (std::filesystem::is_directory(candidate / "InvoiceTemplates", ec))
            return std::filesystem::weakly_canonical(candidate, ec).string();
    }
    return {};
}

std::string home() {
    std::string h = env("HOME");
    // Without HOME, these folders are placed under the temporary directory.
    return h.empty() ? std::filesystem::temp_directory_path().string() : h;
}
}  // namespace

EnvironmentPaths::EnvironmentPaths(std::string dataFolderOverride, std::string resourcesFolder)
    : dataOverride_(std::move(dataFolderOverride)), resources_(std::move(resourcesFolder)) {
    // Built-in themes, templates and scripts: $VANTALO_RESOURCES; else, for an
    // installed program (<prefix>/bin or <prefix>/lib/vantalo), <prefix>/share/vantalo;
    // else, run from a build tree, the source tree the build was configured with.
    if (resources_.empty()) resources_ = env("VANTALO_RESOURCES");
    if (resources_.empty()) resources_ = installedResourcesFolder();
    // The last fallback is a path fixed when the program is built.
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
    // The cache folder ignores both the data override and VANTALO_HOME.
    if (xdg.empty()) xdg = home() + "/.cache";
    return xdg + "/Vantalo";
}

std::string EnvironmentPaths::temporaryFolder() const { return std::filesystem::temp_directory_path().string(); }

std::string EnvironmentPaths::documentsFolder() const {
    std::string d = env("XDG_DOCUMENTS_DIR");
    return d.empty() ? home() + "/Documents" : d;
}

}  // namespace vantalo
