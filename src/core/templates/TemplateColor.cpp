/*
 * Colours handed to templates, made only by three factories that set the colour's space.
 * calibratedRGB is the one conversion that hexText, valueForKey and objectDescription go through,
 * so a pattern colour or a NaN component yields no red, green and blue everywhere alike. Key
 * access is read-only.
 */
#include "templates/TemplateColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantalo {

std::shared_ptr<TemplateColor> TemplateColor::rgb(double red, double green, double blue, double alpha) {
    // The constructor is private, so make_shared cannot reach it and new is used.
    std::shared_ptr<TemplateColor> c(new TemplateColor());
    c->components_ = {red, green, blue};
    c->alpha_ = alpha;
    return c;
}

std::shared_ptr<TemplateColor> TemplateColor::white(double white, double alpha) {
    std::shared_ptr<TemplateColor> c(new TemplateColor());
    c->space_ = Space::White;
    // The grey level fills all three components, so calibratedRGB needs no branch for white.
    c->components_ = {white, white, white};
    c->alpha_ = alpha;
    return c;
}

std::shared_ptr<TemplateColor> TemplateColor::pattern(std::string name) {
    std::shared_ptr<TemplateColor> c(new TemplateColor());
    c->space_ = Space::Pattern;
    c->patternName_ = std::move(name);
    return c;
}

std::optional<std::array<double, 3>> TemplateColor::calibratedRGB() const {
    if (space_ == Space::Pattern) return std::nullopt;
    std::array<double, 3> rgb = components_;
    for (double& c : rgb) {
        // NaN is taken as no colour, as clamping it would still give NaN.
        if (std::isnan(c)) return std::nullopt;
        // Out-of-range values are clamped: 1.2 gives 1.0, -0.1 gives 0.
        c = std::clamp(c, 0.0, 1.0);
    }
    return rgb;
}

std::string TemplateColor::hexText() const {
    auto rgb = calibratedRGB();
    if (!rgb) return "000000";
    unsigned parts[3];
    // Truncated, not rounded: 0.5 × 255 = 127.5 gives 127, "7f"; so (1, 0.5, 0) prints "ff7f00".
    for (int i = 0; i < 3; ++i) parts[i] = static_cast<unsigned>(static_cast<float>((*rgb)[i]) * 255.0f);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x", parts[0], parts[1], parts[2]);
    return buffer;
}

Value TemplateColor::valueForKey(std::string_view key) const {
    auto rgb = calibratedRGB();
    // Alpha is answered before the conversion check, so a pattern colour still reports its alpha
    // of 1.
    if (key == "alphaComponent") return alpha_;
    if (!rgb) return Value();
    if (key == "redComponent") return (*rgb)[0];
    if (key == "greenComponent") return (*rgb)[1];
    if (key == "blueComponent") return (*rgb)[2];
    return Value();
}

bool TemplateColor::hasKey(std::string_view key) const {
    return key == "redComponent" || key == "greenComponent" || key == "blueComponent" || key == "alphaComponent";
}

// Every known key reports ReadOnly; the value is never used.
SetValueResult TemplateColor::setValueForKey(std::string_view key, const Value&) {
    return hasKey(key) ? SetValueResult::ReadOnly : SetValueResult::UnknownKey;
}

std::vector<std::string> TemplateColor::keys() const { return {}; }

// For example "#ff7f00"; a pattern colour prints "#000000".
std::string TemplateColor::objectDescription() const {
    std::string text = "#";
    text += hexText();
    return text;
}

}  // namespace vantalo
