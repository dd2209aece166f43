/*
 * Counts each error the engine reports and logs it with its location, whether or not the run
 * continues.
 */
#include "templates/TemplateErrorLogger.h"

#include "platform/Logger.h"
#include "templates/TemplateMessages.h"

namespace vantalo {

void TemplateErrorLogger::templateEngineEncounteredError(TemplateEngine&, const TemplateEngineError& error, bool) {
    ++errorCount_;
    logger_.log(template_messages::fillMessage(template_messages::templateErrorLog, {error.located()}));
}

}  // namespace vantalo
