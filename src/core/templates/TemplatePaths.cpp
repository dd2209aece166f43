/*
 * Resolves a dotted path inside one value by stepping through dictionary entries, and hands the
 * rest of the path to the first record it meets.
 */
#include "templates/TemplatePaths.h"

#include "formats/KeyValueObject.h"

namespace vantalo {

Value valueAtPath(const Value& element, std::string_view path) {
    // Steps through dictionaries in place: only the value found is copied.
    const Value* current = &element;
    while (!path.empty()) {
        // A record takes the whole remaining path, so its own key-path lookup decides every step
        // after this one.
        if (auto object = current->objectValue()) return (*object)->valueForKeyPath(path);
        auto d = current->dictionaryValue();
        if (!d) return Value();
        size_t dot = path.find('.');
        auto it = d->find(path.substr(0, dot));
        if (it == d->end()) return Value();
        current = &it->second;
        // Example: "a.b" on {a: {b: 1}} gives 1. An empty path returns the element itself.
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
    return *current;
}

}  // namespace vantalo
