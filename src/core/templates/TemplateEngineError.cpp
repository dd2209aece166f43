/*
 * Formats an error for a reader: the template name and position when known, then the description
 * and any expected tag.
 */
#include "templates/TemplateEngineError.h"

#include "templates/TemplateMessages.h"

namespace vantalo {

namespace msg = template_messages;

std::string TemplateEngineError::located() const {
    std::string out;
    if (!templateName.empty()) out = templateName;
    if (line > 0) {
        if (!out.empty()) out += ", ";
        out += msg::fillMessage(msg::lineAndColumn, {std::to_string(line), std::to_string(column)});
    }
    if (!out.empty()) out += ": ";
    out += description;
    if (!expected.empty()) out += msg::fillMessage(msg::expectedSuffix, {expected});
    return out;
}

}  // namespace vantalo
