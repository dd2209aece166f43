#pragma once

#include <string>
#include <vector>

namespace vantalo {

// What an invoice mail hands to the mail program: the four texts of the hand-off,
// in this order.
struct MailRequest {
    std::string subject;
    std::string clientName;
    std::string recipient;
    std::string attachmentPath;
    // Further files, after the PDF: an e-invoice's XML.
    std::vector<std::string> moreAttachments;
};

// The desktop's mail program, reached through a hand-off script or tool.
class MailHandoff {
public:
    virtual ~MailHandoff() = default;
    // Where the user's default mail program lives (its desktop entry or path); it
    // picks the hand-off script by name.
    virtual std::string defaultMailProgramLocation() const = 0;
    // Hands the mail to the script of that name; false with `error` when the
    // script cannot be found or run.
    virtual bool mailInvoice(const std::string& scriptName, const MailRequest& request, std::string& error) = 0;
};

}  // namespace vantalo
