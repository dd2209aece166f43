/*
 * Checks that TemplateErrorLogger, set as the engine's delegate, writes each template error to the
 * given logger as one line with its line and column, counts the errors, and leaves the engine's
 * output as rendered. Once setTemplateName has run, the template's name comes before the line and
 * column.
 */
#include "templates/TemplateErrorLogger.h"

#include <gtest/gtest.h>

#include "platform/Logger.h"
#include "templates/TemplateEngine.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

TEST(TemplateErrorLoggerTest, LogsEachErrorWithItsPlaceAndKeepsTheOutput) {
    MemoryLogger log;
    TemplateErrorLogger delegate(log);
    auto engine = TemplateEngine::create();
    engine->setDelegate(&delegate);
    EXPECT_EQ(engine->processTemplate("a{{ missing }}b\n{% for 1 to 2 %}{% /if %}c"), "ab\n");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "Template error: line 1, column 2: \"missing\" is not a valid variable",
                  "Template error: line 2, column 17: Marker \"/if\" reported that a block ended, but current block "
                  "was started by \"for\" marker (expected {% /for %})"}));
    EXPECT_EQ(delegate.errorCount(), 2);

    // Only the lines are cleared here, so the next check covers the second run alone.
    log.lines.clear();
    engine->setTemplateName("Blue.VOInvoiceTemplate/template.html");
    engine->processTemplate("{% if true %}");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Template error: Blue.VOInvoiceTemplate/template.html, line 1, "
                                                   "column 1: Finished processing template, but 1 block was left open "
                                                   "(if). (expected {% /if %})"}));
}

}  // namespace
}  // namespace vantalo
