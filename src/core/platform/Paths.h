#pragma once

#include <string>

namespace vantalo {

// The folders of the outside world the application uses.
class Paths {
public:
    virtual ~Paths() = default;
    // The per-user application-support folder of Vantalo (holds the store).
    virtual std::string applicationSupportFolder() const = 0;
    // The per-user cache folder of the application.
    virtual std::string cachesFolder() const = 0;
    virtual std::string temporaryFolder() const = 0;
    // Built-in themes and report templates.
    virtual std::string resourcesFolder() const = 0;
    virtual std::string documentsFolder() const = 0;
};

// Linux locations from the environment: the data folder is $VANTALO_HOME when set,
// else $XDG_DATA_HOME/Vantalo (by default ~/.local/share/Vantalo); caches under
// $XDG_CACHE_HOME (by default ~/.cache), in "Vantalo". An explicit data folder (--data-dir)
// overrides both. Resources: the given folder, else $VANTALO_RESOURCES, else
// <prefix>/share/vantalo of an installed program, else the source tree's resources
// folder (a program run from its build tree).
class EnvironmentPaths : public Paths {
public:
    explicit EnvironmentPaths(std::string dataFolderOverride = {}, std::string resourcesFolder = {});
    std::string applicationSupportFolder() const override;
    std::string cachesFolder() const override;
    std::string temporaryFolder() const override;
    std::string resourcesFolder() const override { return resources_; }
    std::string documentsFolder() const override;

private:
    std::string dataOverride_;
    std::string resources_;
};

}  // namespace vantalo
