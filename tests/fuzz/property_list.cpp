// The property-list reader of template bundles (Info.plist, XML or binary) over
// any file contents.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "templates/DXTemplateBundle.h"

using namespace vantalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/vantalo-fuzz-" + std::to_string(getpid()) + ".plist";
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::string error;
    readPropertyListFile(path, &error);
    return 0;
}
