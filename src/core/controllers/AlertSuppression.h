#pragma once

#include <string>
#include <string_view>

#include "formats/Value.h"

#include "platform/UserInterface.h"

namespace vantalo {

// The application's remembered "do not show this again" answers, by alert name.
class AlertSuppression {
public:
    virtual ~AlertSuppression() = default;
    virtual bool alertSuppressionStateOfAlert(std::string_view alertName) const = 0;
    virtual void setAlertSuppressionStateOfAlert(bool suppressed, std::string_view alertName) = 0;
};

// The answers, kept as the settings file keeps them: alert name -> true.
class AlertSuppressionStates : public AlertSuppression {
public:
    bool alertSuppressionStateOfAlert(std::string_view alertName) const override {
        auto it = states_.find(alertName);
        if (it == states_.end()) return false;
        const bool* b = it->second.boolValue();
        if (b) return *b;
        const int64_t* i = it->second.integerValue();  // how some settings files keep it
        return i && *i == 1;
    }
    void setAlertSuppressionStateOfAlert(bool suppressed, std::string_view alertName) override {
        states_[std::string(alertName)] = Value(suppressed);
    }
    void reset() { states_.clear(); }
    // What the settings file holds, and reading it back (anything else is no answer).
    Value settingValue() const { return Value(states_); }
    void restore(const Value& setting) {
        if (auto d = setting.dictionaryValue()) states_ = *d;
    }

private:
    ValueDictionary states_;
};

namespace alerttext {
inline constexpr const char* turnOnAllAlertsQuestion = "Turn On All Alerts?";
inline constexpr const char* turnOnAllAlertsInformative =
    "Many of the delete and workflow alerts in Vantalo offer the ability to disable the alert in the future. This "
    "utility will reset those alerts to show once again.";
inline constexpr const char* turnOnAllAlerts = "Turn On All Alerts";
inline constexpr const char* alertsReset = "Alerts Reset!";
inline constexpr const char* alertsResetInformative = "All alerts will now show up again.";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* ok = "OK";
}  // namespace alerttext

// Asks a question that carries the suppression box unless it is suppressed; the
// box's state is stored whatever the answer. True when confirmed (or suppressed).
inline bool confirmSuppressible(UserInterface& ui, AlertSuppression& states, const Alert& alert,
                                std::string_view alertName, int confirmButton = 0) {
    if (states.alertSuppressionStateOfAlert(alertName)) return true;
    Alert shown = alert;
    shown.showsSuppressionButton = true;
    AlertResponse answer = ui.runAlert(shown);
    states.setAlertSuppressionStateOfAlert(answer.suppressionChecked, alertName);
    return answer.buttonIndex == confirmButton;
}

// The application's answers with the commands on them, asked through its user interface.
class AlertSuppressions : public AlertSuppressionStates {
public:
    explicit AlertSuppressions(UserInterface& ui) : ui_(ui) {}

    // Asks a suppressible question; true when confirmed (or suppressed).
    bool confirm(const Alert& alert, std::string_view alertName, int confirmButton = 0) {
        return confirmSuppressible(ui_, *this, alert, alertName, confirmButton);
    }
    // The preference command with its question and confirmation.
    void turnOnAllAlerts() {
        AlertResponse answer = ui_.runAlert({alerttext::turnOnAllAlertsQuestion,
                                             alerttext::turnOnAllAlertsInformative,
                                             {alerttext::turnOnAllAlerts, alerttext::cancel}});
        if (answer.buttonIndex != 0) return;
        reset();
        ui_.runAlert({alerttext::alertsReset, alerttext::alertsResetInformative, {alerttext::ok}});
    }

private:
    UserInterface& ui_;
};

}  // namespace vantalo
