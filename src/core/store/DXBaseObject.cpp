#include "store/DXBaseObject.h"

#include "platform/RandomSource.h"

namespace vantalo {

std::string newUUID(RandomSource& random) {
    unsigned char bytes[16];
    for (int word = 0; word < 4; ++word) {
        const uint32_t bits = random.next();
        for (int i = 0; i < 4; ++i) bytes[word * 4 + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

DXBaseObject::DXBaseObject(std::string_view uuid, Date now) : uuid_(uuid), createdOn_(now) {}

std::string DXBaseObject::objectDescription() const { return std::string("<") + className() + " " + uuid_ + ">"; }

const PropertyTable& DXBaseObject::basePropertyTable() {
    static const PropertyTable table = [] {
        PropertyTable t;
        // A record is known by its uuid: its stored row, its list's index and other
        // records' relations. Another uuid set by key would leave the row behind and
        // every later edit unsaved, so only the record's own is accepted.
        t.property<DXBaseObject>("uuid", &DXBaseObject::uuid, [](DXBaseObject& o, const RecordUUID& v) {
            return v == o.uuid_ ? SetValueResult::Ok : SetValueResult::ReadOnly;
        });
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
