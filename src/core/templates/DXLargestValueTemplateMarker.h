#pragma once

#include "templates/TemplateMarker.h"

namespace vantalo {

class TemplateEngine;

// "largestValue": what a chart scales its bars by.
//   {% largestValue most = monthlyIncome monthlyIncome %}
//   {% largestValue most = monthlyTaxes monthlyTaxesInvoicedForTaxSlot1 + monthlyTaxesInvoicedForTaxSlot2 %}
// Sets the global named first to the largest, over the elements of the list (the
// third word), of the key (a dotted path into each element) or of the sum of the
// keys joined by "+". A value that is no number counts as 0; an empty or missing
// list gives 0. Prints nothing and acts only while output is enabled.
class DXLargestValueTemplateMarker : public TemplateMarker {
public:
    static constexpr const char* name = "largestValue";

    explicit DXLargestValueTemplateMarker(TemplateEngine& engine) : engine_(engine) {}  // not owned

    void engineFinishedProcessingTemplate() override {}
    Value markerEncountered(const std::string& marker, const std::vector<std::string>& arguments,
                            TemplateRange markerRange, TemplateMarkerCall& call,
                            const BlockFrame* currentBlockInfo) override;
    std::optional<std::vector<std::string>> endMarkersForMarker(const std::string&) override { return std::nullopt; }
    std::vector<std::string> markers() override { return {name}; }
    // Does nothing while output is off.
    OutputOffRole roleWhileOutputOff(const std::string&, const std::vector<std::string>&) const override {
        return OutputOffRole::Nothing;
    }

private:
    TemplateEngine& engine_;
};

}  // namespace vantalo
