#pragma once

#include "templates/TemplateMarker.h"

namespace vantalo {

class TemplateEngine;

// "countryOrder": puts a list of addresses in the order a person looks for them.
//   {% countryOrder paidInvoices invoice.client %}
// Reorders the list variable (the first word) in place by the country of the
// company at the dotted path in each element, as country_name reads it and
// compared in the user's language (no country first), then by the company's
// state and city as plain text. Elements equal in all three keep their order.
// A list sorted by country code alone lets one country's rows fall among
// another's when a client's country was typed as a name. Prints nothing and acts
// only while output is enabled.
class DXCountryOrderTemplateMarker : public TemplateMarker {
public:
    static constexpr const char* name = "countryOrder";

    explicit DXCountryOrderTemplateMarker(TemplateEngine& engine) : engine_(engine) {}  // not owned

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
