#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <string>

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
    std::string synchronizeProblem() const override { return problem_; }

    // How long a write waits for another program's lock on the settings file.
    static constexpr int kLockWaitMilliseconds = 5000;

private:
    std::unique_ptr<QSettings> settings_;
    ValueDictionary defaults_;
    // Changes not yet written, by key; none for a removal. QSettings gets them only
    // once its lock can be had, so that it never waits for one at exit.
    std::map<QString, std::optional<QVariant>> pending_;
    std::string problem_;

    std::optional<QVariant> storedValue(const QString& key) const;
    // Hands the pending changes to QSettings once its lock is free, waiting at most
    // this long; false (with problem_) when it was not.
    bool flushPending(int waitMilliseconds);
};

}  // namespace vantalo
