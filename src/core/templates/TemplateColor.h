#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "formats/KeyValueObject.h"

namespace vantalo {

// A colour handed to templates (a theme's accent colour, for example), printed
// with color_format. Components are kept as given; a colour made from a named
// pattern has no red, green and blue and converts to nothing.
class TemplateColor : public KeyValueObject {
public:
    static std::shared_ptr<TemplateColor> rgb(double red, double green, double blue, double alpha = 1);
    static std::shared_ptr<TemplateColor> white(double white, double alpha = 1);
    static std::shared_ptr<TemplateColor> pattern(std::string name);

    // Red, green and blue between 0 and 1; nullopt when the colour has none.
    std::optional<std::array<double, 3>> calibratedRGB() const;
    // Six lower-case hex digits: each component times 255 in single precision,
    // truncated; "000000" when the colour cannot be converted.
    std::string hexText() const;

    // Keys: redComponent, greenComponent, blueComponent, alphaComponent.
    Value valueForKey(std::string_view key) const override;
    bool hasKey(std::string_view key) const override;
    SetValueResult setValueForKey(std::string_view key, const Value& value) override;
    std::vector<std::string> keys() const override;
    // "#rrggbb", the form a style sheet reads.
    std::string objectDescription() const override;

private:
    enum class Space { RGB, White, Pattern };
    TemplateColor() = default;

    Space space_ = Space::RGB;
    std::array<double, 3> components_{};  // white uses the first
    double alpha_ = 1;
    std::string patternName_;
};

}  // namespace vantalo
