/*
 * Reads an image's size in points from its header bytes without decoding pixels. imageKindOf picks
 * the format from its leading signature, and imageSizeInPoints sends the bytes to that format's
 * reader. Each reader answers nullopt when the bytes run out or a needed field is unusable. PNG
 * and JPEG scale pixels by a stated density, defaulting to 72 dpi so that pixels equal points;
 * TIFF counts pixels as points, and PDF takes the MediaBox extent.
 */
#include "formats/ImageInfo.h"

#include <cstring>
#include <string_view>
#include <charconv>

namespace vantalo {

namespace {

// Big-endian reads; the caller must ensure 4 or 2 bytes are present.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

std::optional<ImageSize> pngSize(std::span<const uint8_t> b) {
    // 33 bytes covers the 8-byte signature and a full first chunk, with width at offset 16 and
    // height at 20.
    if (b.size() < 33) return std::nullopt;
    double w = be32(&b[16]), h = be32(&b[20]);
    double dpiX = 72, dpiY = 72;
    // Walk the chunks for pHYs (pixels per metre).
    size_t pos = 8;
    while (pos + 12 <= b.size()) {
        uint32_t length = be32(&b[pos]);
        // Written as a subtraction so pos + 12 + length cannot overflow. A chunk running past the
        // end stops the walk and keeps the densities found so far.
        if (length > b.size() - pos - 12) break;
        if (std::memcmp(&b[pos + 4], "pHYs", 4) == 0 && length >= 9 && b[pos + 16] == 1) {
            uint32_t x = be32(&b[pos + 8]), y = be32(&b[pos + 12]);
            if (x > 0 && y > 0) {
                // 2835 pixels per metre × 0.0254 ≈ 72 dpi.
                dpiX = x * 0.0254;
                dpiY = y * 0.0254;
            }
        }
        // The walk stops at the first IDAT chunk, so a pHYs chunk after it is ignored.
        if (std::memcmp(&b[pos + 4], "IDAT", 4) == 0) break;
        pos += 12 + length;
    }
    // 600 px at 144 dpi gives 600 × 72 / 144 = 300 pt.
    return ImageSize{w * 72 / dpiX, h * 72 / dpiY};
}

std::optional<ImageSize> jpegSize(std::span<const uint8_t> b) {
    double dpiX = 72, dpiY = 72;
    size_t pos = 2;
    while (pos + 4 <= b.size()) {
        if (b[pos] != 0xFF) return std::nullopt;
        uint8_t marker = b[pos + 1];
        // These markers carry no length field and are skipped two bytes at a time.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, so the next segment starts at
        // pos + 2 + length.
        uint16_t length = be16(&b[pos + 2]);
        if (length < 2 || pos + 2 + length > b.size()) return std::nullopt;
        const uint8_t* seg = &b[pos + 4];
        // Densities are used only when the unit byte is 1, taken directly as dpi.
        if (marker == 0xE0 && length >= 16 && std::memcmp(seg, "JFIF", 4) == 0 && seg[7] == 1) {
            uint16_t x = be16(seg + 8), y = be16(seg + 10);
            if (x && y) {
                dpiX = x;
                dpiY = y;
            }
        }
        bool sof = (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The first frame marker ends the walk: height is at seg + 1 and width at seg + 3, after a
        // one-byte field.
        if (sof && length >= 7) return ImageSize{be16(seg + 3) * 72 / dpiX, be16(seg + 1) * 72 / dpiY};
        pos += 2 + length;
    }
    return std::nullopt;
}

std::optional<ImageSize> tiffSize(std::span<const uint8_t> b) {
    if (b.size() < 8) return std::nullopt;
    // Byte order comes from the first byte: 'I' means little-endian, anything else big-endian.
    bool little = b[0] == 'I';
    auto u16 = [&](size_t p) -> uint32_t { return little ? uint32_t(b[p] | b[p + 1] << 8) : be16(&b[p]); };
    auto u32 = [&](size_t p) -> uint32_t {
        return little ? uint32_t(b[p]) | uint32_t(b[p + 1]) << 8 | uint32_t(b[p + 2]) << 16 | uint32_t(b[p + 3]) << 24
                      : be32(&b[p]);
    };
    size_t ifd = u32(4);
    if (ifd + 2 > b.size()) return std::nullopt;
    uint32_t count = u16(ifd);
    double w = 0, h = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Directory entries are 12 bytes each after the 2-byte count; a truncated directory ends
        // the scan early.
        size_t e = ifd + 2 + size_t(i) * 12;
        if (e + 12 > b.size()) break;
        uint32_t tag = u16(e), type = u16(e + 2);
        // Type 3 holds a 16-bit value; every other type is read as 32 bits.
        uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 256) w = value;
        if (tag == 257) h = value;
    }
    if (w <= 0 || h <= 0) return std::nullopt;
    return ImageSize{w, h};
}

std::optional<ImageSize> pdfSize(std::span<const uint8_t> b) {
    std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    size_t at = text.find("/MediaBox");
    if (at == std::string_view::npos) return std::nullopt;
    size_t open = text.find('[', at);
    // The bracket must open within 20 bytes of the first "/MediaBox" found.
    if (open == std::string_view::npos || open > at + 20) return std::nullopt;
    double v[4];
    const char* p = text.data() + open + 1;
    const char* end = text.data() + text.size();
    for (double& x : v) {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        auto [next, ec] = std::from_chars(p, end, x);
        if (ec != std::errc()) return std::nullopt;
        p = next;
    }
    // [0 0 612 792] gives 612 × 792 points.
    return ImageSize{v[2] - v[0], v[3] - v[1]};
}

}  // namespace

ImageKind imageKindOf(std::span<const uint8_t> b) {
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return ImageKind::PNG;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageKind::JPEG;
    if (b.size() >= 4 && (std::memcmp(b.data(), "II*\0", 4) == 0 || std::memcmp(b.data(), "MM\0*", 4) == 0))
        return ImageKind::TIFF;
    if (b.size() >= 5 && std::memcmp(b.data(), "%PDF-", 5) == 0) return ImageKind::PDF;
    return ImageKind::Unknown;
}

std::optional<ImageSize> imageSizeInPoints(std::span<const uint8_t> bytes) {
    switch (imageKindOf(bytes)) {
        case ImageKind::PNG: return pngSize(bytes);
        case ImageKind::JPEG: return jpegSize(bytes);
        case ImageKind::TIFF: return tiffSize(bytes);
        case ImageKind::PDF: return pdfSize(bytes);
        case ImageKind::Unknown: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vantalo
