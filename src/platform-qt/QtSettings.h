#pragma once

#include <memory>

#include "platform/Settings.h"

class QSettings;

namespace vantalo {

// The user's settings in QSettings: the native format in the user's configuration
// folder (~/.config/Vantalo/Vantalo.conf), organisation "Vantalo". Registered
// defaults stay in memory, as they are registered at every launch.
class QtSettings : public Settings {
public:
    QtSettings();
    // A settings file of its own (tests, or a tool given one).
    explicit QtSettings(const std::string& filePath);
    ~QtSettings() override;

    void registerDefaults(const ValueDictionary& defaults) override;
    Value valueForKey(std::string_view key) const override;
    void setValueForKey(std::string_view key, const Value& value) override;
    void removeValueForKey(std::string_view key) override;
    bool synchronize() override;

private:
    std::unique_ptr<QSettings> settings_;
    ValueDictionary defaults_;
};

}  // namespace vantalo
