/*
 * Renders one invoice through a theme's template file. A new engine gets this object's delegate,
 * clock and locale plus an HTML-escaping filter. The invoice, its business and client, a random
 * number and the bundle path become the template's globals before the file at the theme's template
 * path is processed.
 */
#include "templates/InvoiceRendering.h"

#include <memory>

#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/RecordContext.h"
#include "templates/DXEscapeHTMLTemplateFilter.h"
#include "templates/DXTemplateBundle.h"
#include "templates/TemplateEngine.h"

namespace vantalo {

std::optional<std::string> InvoiceRendering::render(const DXInvoice& invoice, const DXTemplateBundle& theme) const {
    auto engine = TemplateEngine::create();
    engine->setDelegate(delegate);
    engine->setClock(clock);
    engine->loadFilter(std::make_shared<DXEscapeHTMLTemplateFilter>());
    // Filters format as the invoice's own figures do.
    engine->setUserLocale(userLocaleOf(invoice.context()));
    // An empty identifier leaves the engine's locale identifier as the engine sets it.
    if (!localeIdentifier.empty()) engine->setLocaleIdentifier(localeIdentifier);

    long random = randomNumber ? randomNumber() : 0;
    // Folds any long, negatives included, into 0..9999998. For example, -5 gives (-5 + 9999999) %
    // 9999999 = 9999994.
    random = (random % 9999999 + 9999999) % 9999999;

    auto self = std::const_pointer_cast<DXInvoice>(
        std::static_pointer_cast<const DXInvoice>(invoice.shared_from_this()));
    engine->setObject("invoice", Value(ObjectRef(self)));
    engine->setObject("business", Value(ObjectRef(invoice.business())));
    engine->setObject("client", Value(ObjectRef(invoice.client())));
    engine->setObject("randomNumberString", Value(std::to_string(random)));
    engine->setObject("pathToBundle", Value(theme.pathToBundle().value_or("")));
    // Without a bundle path the result is nullopt, and the template is never processed.
    if (!theme.pathToBundle()) return std::nullopt;
    return engine->processTemplateInFileAtPath(theme.pathToTemplate(), nullptr);
}

}  // namespace vantalo
