#include "store/DXBaseObject.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace vantalo {

DXBaseObject::DXBaseObject(std::optional<std::string> uuid, Date now)
    : uuid_(uuid ? std::move(*uuid) : newUuid()), createdOn_(now) {}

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

// The upper-case text of a random (version 4) UUID from the system's random source.
std::string DXBaseObject::newUuid() {
    unsigned char bytes[16];
    bool filled = false;
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        filled = ::read(fd, bytes, sizeof bytes) == ssize_t(sizeof bytes);
        ::close(fd);
    }
    if (!filled) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace vantalo
