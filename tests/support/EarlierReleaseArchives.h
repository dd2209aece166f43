#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "formats/Value.h"

namespace vantalo::test {

// Builds archives node by node, the way the platform's archiver lays them out, so
// the tests hold stores written by earlier releases without binary files.
class ArchiveBuilder {
public:
    ArchiveBuilder() : objects_(plist_new_array()) { add(plist_new_string("$null")); }
    ~ArchiveBuilder() {
        if (objects_) plist_free(objects_);
    }
    ArchiveBuilder(const ArchiveBuilder&) = delete;
    ArchiveBuilder& operator=(const ArchiveBuilder&) = delete;

    uint64_t add(plist_t node) {
        plist_array_append_item(objects_, node);
        return count_++;
    }
    uint64_t reserve() { return add(plist_new_string("$null")); }
    void set(uint64_t uid, plist_t node) { plist_array_set_item(objects_, node, uint32_t(uid)); }
    uint64_t text(const char* s) { return add(plist_new_string(s)); }
    uint64_t cls(const char* name, std::vector<const char*> chain) {
        plist_t d = plist_new_dict();
        plist_dict_set_item(d, "$classname", plist_new_string(name));
        plist_t a = plist_new_array();
        for (auto c : chain) plist_array_append_item(a, plist_new_string(c));
        plist_dict_set_item(d, "$classes", a);
        return add(d);
    }
    static plist_t uids(std::vector<uint64_t> list) {
        plist_t a = plist_new_array();
        for (auto u : list) plist_array_append_item(a, plist_new_uid(u));
        return a;
    }
    static plist_t object(uint64_t classUid, std::vector<std::pair<const char*, plist_t>> fields) {
        plist_t d = plist_new_dict();
        for (auto& [k, v] : fields) plist_dict_set_item(d, k, v);
        plist_dict_set_item(d, "$class", plist_new_uid(classUid));
        return d;
    }
    uint64_t array(std::vector<uint64_t> items, const char* name = "NSArray") {
        uint64_t c = cls(name, {name, "NSObject"});
        return add(object(c, {{"NS.objects", uids(items)}}));
    }

    // The whole archive; `top` replaces the usual top dictionary entries when given.
    Bytes finish(uint64_t root, const char* archiver = "NSKeyedArchiver") {
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "$version", plist_new_uint(100000));
        if (archiver) plist_dict_set_item(top, "$archiver", plist_new_string(archiver));
        plist_t t = plist_new_dict();
        plist_dict_set_item(t, "root", plist_new_uid(root));
        plist_dict_set_item(top, "$top", t);
        plist_dict_set_item(top, "$objects", objects_);
        objects_ = nullptr;
        return toBinary(top);
    }

    static Bytes toBinary(plist_t top) {
        char* raw = nullptr;
        uint32_t length = 0;
        plist_to_bin(top, &raw, &length);
        Bytes out(reinterpret_cast<uint8_t*>(raw), reinterpret_cast<uint8_t*>(raw) + length);
        plist_to_bin_free(raw);
        plist_free(top);
        return out;
    }

private:
    plist_t objects_;
    uint64_t count_ = 0;
};


// A scheme as an earlier release stored it: "INV-", a business counter token of
// four digits, "/".
Bytes earlierReleaseScheme();
// An image as the platform's archiver writes it, holding `file` in a
// representation of class `repClass` under `repKey`.
Bytes earlierReleaseImage(const Bytes& file, const char* repClass, const char* repKey);

}  // namespace vantalo::test
