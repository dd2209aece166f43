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

}  // namespace vantalo
