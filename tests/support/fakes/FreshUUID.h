#pragma once

#include <string>

#include "store/DXBaseObject.h"
#include "SystemRandom.h"

namespace vantalo {

// The uuid of a record a test builds by hand, outside any owner's context: from
// the system's source, as the application's would be.
inline std::string freshUUID() {
    static SystemRandom random;
    return newUUID(random);
}

}  // namespace vantalo
