#pragma once

#include <string>
#include <vector>

#include "platform/MailHandoff.h"

namespace vantalo {

// The Linux desktop's mail hand-off. The user's own script, the executable file
// "email_invoice_using_user_script" in the data folder, is run directly with the
// four texts as separate arguments; every other script name hands the mail to
// `xdg-email --subject SUBJECT --attach FILE RECIPIENT`. Nothing passes through a
// shell, so no text of a client record can become a command.
class XdgMailHandoff : public MailHandoff {
public:
    static constexpr const char* kUserScriptName = "email_invoice_using_user_script";

    explicit XdgMailHandoff(std::string applicationSupportFolder);

    std::string defaultMailProgramLocation() const override;
    bool mailInvoice(const std::string& scriptName, const MailRequest& request, std::string& error) override;

    // The program and arguments a hand-off runs (for tests and diagnostics).
    std::vector<std::string> commandFor(const std::string& scriptName, const MailRequest& request) const;

private:
    std::string folder_;
};

// Runs a program with arguments, without a shell; its exit status, or -1 with
// `error` when it could not be started. `output` receives its standard output.
int runProgram(const std::vector<std::string>& command, std::string* output, std::string& error);

}  // namespace vantalo
