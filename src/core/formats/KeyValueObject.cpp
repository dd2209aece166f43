/*
 * Resolves a dotted key path by calling valueForKey on this object for the first segment, then
 * descending one segment at a time.
 */
#include "formats/KeyValueObject.h"

namespace vantalo {

Value KeyValueObject::valueForKeyPath(std::string_view path) const {
    size_t dot = path.find('.');
    Value current = valueForKey(path.substr(0, dot));
    // Each later segment is looked up on an object or a dictionary; any other value gives none.
    while (dot != std::string_view::npos) {
        path.remove_prefix(dot + 1);
        dot = path.find('.');
        std::string_view key = path.substr(0, dot);
        if (auto obj = current.objectValue()) {
            current = (*obj)->valueForKey(key);
        } else if (auto dict = current.dictionaryValue()) {
            auto it = dict->find(key);
            current = it == dict->end() ? Value() : it->second;
        } else {
            return Value();
        }
    }
    return current;
}

}  // namespace vantalo
