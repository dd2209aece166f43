/*
 * Fills the engine's message formats in order: each "%@" or "%d" takes the next argument. A
 * placeholder left without an argument becomes nothing, and extra arguments are ignored.
 */
#include "templates/TemplateMessages.h"

namespace vantalo::template_messages {

std::string fillMessage(std::string_view format, std::initializer_list<std::string_view> arguments) {
    std::string out;
    out.reserve(format.size() + 32);
    auto next = arguments.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' followed by anything else, or a '%' at the very end, is copied unchanged.
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '@' || format[i + 1] == 'd')) {
            if (next != arguments.end()) out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace vantalo::template_messages
