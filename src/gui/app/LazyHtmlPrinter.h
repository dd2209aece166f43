#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/HtmlPrinter.h"

namespace vantalo {

// Starts the browser engine only when the first PDF is asked for, so a launch
// that shows no invoice never pays for it.
class LazyHtmlPrinter : public HtmlPrinter {
public:
    using Factory = std::function<std::unique_ptr<HtmlPrinter>()>;
    explicit LazyHtmlPrinter(Factory factory) : factory_(std::move(factory)) {}

    PrintResult printToPDF(const HtmlDocument& document, const PageLayout& layout) override {
        if (!printer_ && factory_) printer_ = std::exchange(factory_, nullptr)();
        if (!printer_) {
            PrintResult failed;
            failed.error = "no HTML printer";
            return failed;
        }
        return printer_->printToPDF(document, layout);
    }

private:
    Factory factory_;
    std::unique_ptr<HtmlPrinter> printer_;
};

}  // namespace vantalo
