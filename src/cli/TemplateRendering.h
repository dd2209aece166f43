#pragma once

#include <iosfwd>
#include <string>

namespace vantalo {

// `template render FILE [--vars FILE.json]`: renders the template with the report
// markers and filters to `out`. Template errors go to `err` as log lines
// ("Template error: …", naming line and column); the output produced is still
// written, and the result is 1 when the engine reported any error. The template
// must be a regular file; both files are read within the engine's budget.
int renderTemplateFile(const std::string& templateFile, const std::string& varsFile, std::ostream& out,
                       std::ostream& err);

}  // namespace vantalo
