#include "templates/DXEscapeHTMLTemplateFilter.h"

#include "formats/strings.h"
#include "templates/TemplateValueText.h"

namespace vantalo {

Value DXEscapeHTMLTemplateFilter::filterInvoked(const std::string&, const std::vector<std::string>&,
                                                const Value& value) {
    std::string plain = templateText(value);
    // Most names and numbers hold nothing to escape or break: they print as they are.
    if (plain.find_first_of("&\"'<>\r\n") == std::string::npos) return Value(std::move(plain));
    std::string text = escapedForHTML(plain);
    // Windows line ends would otherwise leave a stray carriage return before each break.
    std::string lf;
    lf.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return Value(replaceNewLinesWithBRs(lf));
}

}  // namespace vantalo
