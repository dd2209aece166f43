#pragma once

#include <string_view>

#include "platform/UserInterface.h"

namespace vantalo {

// The application's remembered "do not show this again" answers, by alert name.
class AlertSuppression {
public:
    virtual ~AlertSuppression() = default;
    virtual bool alertSuppressionStateOfAlert(std::string_view alertName) const = 0;
    virtual void setAlertSuppressionStateOfAlert(bool suppressed, std::string_view alertName) = 0;
};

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

}  // namespace vantalo
