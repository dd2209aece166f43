#pragma once

#include <string>

#include "platform/PdfArchiver.h"

namespace vantalo {

// The Factur-X PDF made with qpdf from the browser engine's PDF. The sRGB profile
// of the output intent is read from `iccProfilePath` (Debian's icc-profiles-free).
class QpdfArchiver : public PdfArchiver {
public:
    static constexpr const char* defaultICCProfilePath = "/usr/share/color/icc/sRGB.icc";
    explicit QpdfArchiver(std::string iccProfilePath = defaultICCProfilePath) : iccProfilePath_(std::move(iccProfilePath)) {}
    std::optional<Bytes> embedInvoice(const Bytes& pdf, const EmbeddedInvoice& invoice, std::string& error) override;

private:
    std::string iccProfilePath_;
};

}  // namespace vantalo
