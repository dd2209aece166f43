#include "templates/TemplateErrorLogger.h"

#include <gtest/gtest.h>

#include "platform/Logger.h"
#include "templates/TemplateEngine.h"

namespace vantalo {
namespace {

TEST(TemplateErrorLoggerTest, LogsEachErrorAndKeepsTheOutput) {
    MemoryLogger log;
    TemplateErrorLogger delegate(log);
    auto engine = TemplateEngine::create();
    engine->setDelegate(&delegate);
    EXPECT_EQ(engine->processTemplate("a{{ missing }}b{% /if %}c"), "ab");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Template error: \"missing\" is not a valid variable",
                                                   "Template error: Marker \"/if\" reported that a non-existent block ended"}));
}

}  // namespace
}  // namespace vantalo
