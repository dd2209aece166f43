/*
 * Implements Settings with two in-memory dictionaries. Values set by the test win over registered
 * defaults, and removing a value brings the default back.
 */
#pragma once

#include <string>
#include <string_view>

#include "formats/Value.h"
#include "platform/Settings.h"

namespace vantalo {

// Settings kept in memory, so a test never touches the user's.
class MemorySettings : public Settings {
public:
    void registerDefaults(const ValueDictionary& defaults) override {
        // A later registration replaces an earlier default for the same key.
        for (const auto& [k, v] : defaults) defaults_[k] = v;
    }
    Value valueForKey(std::string_view key) const override {
        if (auto it = values_.find(key); it != values_.end()) return it->second;
        if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
        // A key in neither dictionary gives an empty Value.
        return Value();
    }
    void setValueForKey(std::string_view key, const Value& value) override { values_[std::string(key)] = value; }
    void removeValueForKey(std::string_view key) override {
        if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    }
    // True only for values that were set, not for defaults.
    bool hasStoredValue(std::string_view key) const { return values_.find(key) != values_.end(); }

private:
    ValueDictionary defaults_;
    ValueDictionary values_;
};

}  // namespace vantalo
