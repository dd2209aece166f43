#pragma once

#include <string>

#include "platform/Paths.h"

namespace vantalo {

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
