#pragma once

#include <optional>
#include <span>
#include <cstdint>

namespace vantalo {

enum class ImageKind { Unknown, PNG, JPEG, TIFF, PDF };

struct ImageSize {
    double width = 0;   // points (1/72 inch)
    double height = 0;
};

// The kind of an image file by its first bytes.
ImageKind imageKindOf(std::span<const uint8_t> bytes);

// The size in points of a PNG (pixels at its stated resolution, else 72 dpi),
// JPEG (likewise, from its JFIF density), TIFF (pixels at 72 dpi) or PDF (its
// first MediaBox); none when the header cannot be read.
std::optional<ImageSize> imageSizeInPoints(std::span<const uint8_t> bytes);

}  // namespace vantalo
