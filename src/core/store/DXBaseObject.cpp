#include "store/DXBaseObject.h"

#include "formats/strings.h"

namespace vantalo {

DXBaseObject::DXBaseObject(std::optional<std::string> uuid, Date now)
    : uuid_(uuid ? std::move(*uuid) : vantalo::uuid()), createdOn_(now) {}

std::string DXBaseObject::objectDescription() const { return std::string("<") + className() + " " + uuid_ + ">"; }

const PropertyTable& DXBaseObject::basePropertyTable() {
    static const PropertyTable table = [] {
        PropertyTable t;
        t.property<DXBaseObject>("uuid", &DXBaseObject::uuid, [](DXBaseObject& o, std::string v) { o.uuid_ = v; });
        t.property<DXBaseObject>("deletedOn", &DXBaseObject::deletedOn, &DXBaseObject::setDeletedOn);
        t.property<DXBaseObject>("createdOn", &DXBaseObject::createdOn, &DXBaseObject::setCreatedOn);
        t.property<DXBaseObject>("updatedOn", &DXBaseObject::updatedOn, &DXBaseObject::setUpdatedOn);
        t.property<DXBaseObject>("hasChangedSinceSync", &DXBaseObject::hasChangedSinceSync,
                                 &DXBaseObject::setHasChangedSinceSync);
        t.derived<DXBaseObject>("isDeleted", &DXBaseObject::isDeleted);
        return t;
    }();
    return table;
}

}  // namespace vantalo
