#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/Value.h"

namespace vantalo {

// The per-user settings store. Registered defaults answer for keys never set;
// a stored value overrides its default.
class Settings {
public:
    virtual ~Settings() = default;

    virtual void registerDefaults(const ValueDictionary& defaults) = 0;
    // The stored value, else the registered default, else none.
    virtual Value valueForKey(std::string_view key) const = 0;
    virtual void setValueForKey(std::string_view key, const Value& value) = 0;
    virtual void removeValueForKey(std::string_view key) = 0;
    // Writes pending changes to disk where the store buffers them; false when they
    // could not be written.
    virtual bool synchronize() { return true; }
    // Why the last synchronize() failed, in words for the user; empty when it did not
    // or the store cannot tell.
    virtual std::string synchronizeProblem() const { return {}; }

    bool boolForKey(std::string_view key) const { return valueForKey(key).toBool().value_or(false); }
    std::string stringForKey(std::string_view key) const {
        Value v = valueForKey(key);
        if (auto t = v.textValue()) return *t;
        return v.isNone() ? std::string() : v.description();
    }
    double doubleForKey(std::string_view key) const { return valueForKey(key).toDouble().value_or(0); }
};

}  // namespace vantalo
