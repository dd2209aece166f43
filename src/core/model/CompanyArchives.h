#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "formats/Value.h"

namespace vantalo {

class Logger;

// The two archived columns of a company, in the keyed-archive form stores have
// always held. A blob that cannot be decoded gives an empty field and one log line.
Bytes encodeInvoiceNumberScheme(const ValueList& scheme);
ValueList decodeInvoiceNumberScheme(std::span<const uint8_t> blob, Logger* logger);
// No logo is archived as the absent value.
Bytes encodeLogo(const std::optional<Bytes>& imageFile);
std::optional<Bytes> decodeLogo(std::span<const uint8_t> blob, Logger* logger);

}  // namespace vantalo
