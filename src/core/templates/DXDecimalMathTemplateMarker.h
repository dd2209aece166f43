#pragma once

#include "templates/TemplateMarker.h"

namespace vantalo {

class TemplateEngine;

// "decimalMath": exact decimal arithmetic for report templates.
//   {% decimalMath total = 0 %}               sets the global total
//   {% decimalMath total = total + amount %}  + - * /, changes total where it lives
// Prints nothing and acts only while output is enabled. Division by zero gives
// NaN, as every Decimal operation that has no result.
class DXDecimalMathTemplateMarker : public TemplateMarker {
public:
    explicit DXDecimalMathTemplateMarker(TemplateEngine& engine) : engine_(engine) {}  // not owned

    void engineFinishedProcessingTemplate() override {}
    Value markerEncountered(const std::string& marker, const std::vector<std::string>& arguments,
                            TemplateRange markerRange, TemplateMarkerCall& call,
                            const BlockFrame* currentBlockInfo) override;
    std::optional<std::vector<std::string>> endMarkersForMarker(const std::string&) override { return std::nullopt; }
    std::vector<std::string> markers() override { return {"decimalMath"}; }
    // Does nothing while output is off.
    OutputOffRole roleWhileOutputOff(const std::string&, const std::vector<std::string>&) const override {
        return OutputOffRole::Nothing;
    }

private:
    Decimal operand(const std::string& word);

    TemplateEngine& engine_;
};

}  // namespace vantalo
