#include "templates/TemplatePaths.h"

#include "formats/KeyValueObject.h"

namespace vantalo {

Value valueAtPath(const Value& element, std::string_view path) {
    if (auto object = element.objectValue()) return (*object)->valueForKeyPath(path);
    Value current = element;
    while (!path.empty()) {
        size_t dot = path.find('.');
        std::string_view key = path.substr(0, dot);
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        if (auto d = current.dictionaryValue()) {
            auto it = d->find(key);
            if (it == d->end()) return Value();
            Value next = it->second;
            current = std::move(next);
        } else if (auto object = current.objectValue()) {
            return (*object)->valueForKeyPath(path.empty() ? key : std::string(key) + "." + std::string(path));
        } else {
            return Value();
        }
    }
    return current;
}

}  // namespace vantalo
