/*
 * Converts a company's invoice number scheme and logo between in-memory values and keyed-archive
 * blobs. If archiving fails, the scheme encoder falls back to the archive of the absent value, and
 * a missing logo is archived the same way. The decoders treat an empty blob as nothing stored. On
 * an unreadable archive they write one line to the optional logger and return an empty scheme or
 * no logo.
 */
#include "model/CompanyArchives.h"

#include "platform/Logger.h"
#include "store/KeyedArchive.h"

namespace vantalo {

Bytes encodeInvoiceNumberScheme(const ValueList& scheme) {
    std::string error;
    auto bytes = KeyedArchive::archive(Value(scheme), &error);
    // A scheme holds only texts and token dictionaries, which always archive.
    return bytes ? *bytes : KeyedArchive::archive(Value(), nullptr).value_or(Bytes());
}

ValueList decodeInvoiceNumberScheme(std::span<const uint8_t> blob, Logger* logger) {
    if (blob.empty()) return {};
    std::string error;
    auto value = KeyedArchive::unarchive(blob, &error);
    if (!value) {
        if (logger) logger->log("Could not read an invoice number scheme: " + error);
        return {};
    }
    // An archived absent value is a valid empty scheme and is not logged.
    if (value->isNone()) return {};
    if (auto list = value->listValue()) return *list;
    if (logger) logger->log("Could not read an invoice number scheme: the archive holds no list.");
    return {};
}

Bytes encodeLogo(const std::optional<Bytes>& imageFile) {
    if (!imageFile) return KeyedArchive::archive(Value(), nullptr).value_or(Bytes());
    return KeyedArchive::archiveImageData(*imageFile);
}

std::optional<Bytes> decodeLogo(std::span<const uint8_t> blob, Logger* logger) {
    if (blob.empty()) return std::nullopt;
    std::string error;
    auto value = KeyedArchive::unarchiveImageData(blob, &error);
    if (!value) {
        if (logger) logger->log("Could not read a business logo: " + error);
        return std::nullopt;
    }
    // A readable archive that holds no bytes gives no logo, without a log line.
    if (auto bytes = value->bytesValue()) return *bytes;
    return std::nullopt;
}

}  // namespace vantalo
