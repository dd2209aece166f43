#include "model/RecordContext.h"

#include <stdexcept>

#include "store/DXBaseObject.h"

namespace vantalo {

std::string RecordContext::newUUID() const {
    // Every owner that creates records fills in the source; a missing one is a
    // wiring fault, not something a user can cause.
    if (!random) throw std::logic_error("a record was created through a context without a random source");
    return vantalo::newUUID(*random);
}

std::string newUUIDOf(const RecordContext* context) {
    if (!context) throw std::logic_error("a record without a context cannot make a new record");
    return context->newUUID();
}

}  // namespace vantalo
