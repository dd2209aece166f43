/*
 * Turns an invoice into the QR code a banking app scans to pay it. paymentRequestOfInvoice gathers
 * the IBAN, creditor name and address, currency and amount due from the invoice and its business.
 * paymentPayload sends a CH or LI IBAN to the Swiss QR-bill builder and any other IBAN to the
 * GiroCode builder, and svgOfQRCode draws the chosen text. A step that cannot go on answers none
 * or empty, and the chain stops there. field cleans each typed text first, because a stray line
 * break would shift every later payload line.
 */
#include "model/PaymentQRCode.h"

#include <qrencode.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/EInvoiceFields.h"
#include "model/RecordContext.h"

namespace vantalo::paymentqr {

namespace {

// Both builders share these bounds, which are parsed once on first use.
const Decimal& smallestAmount() {
    static const Decimal d = *Decimal::parse("0.01");
    return d;
}
const Decimal& largestAmount() {
    static const Decimal d = *Decimal::parse("999999999.99");
    return d;
}

// One line of a payload: control characters (a line break would start the next
// field) become blanks, blanks at the ends go, and at most `limit` characters
// (code points, never a split UTF-8 sequence) stay.
std::string field(std::string_view text, size_t limit) {
    std::string clean;
    clean.reserve(text.size());
    // Only ASCII control bytes are replaced; bytes of 0x80 and above pass, so UTF-8 text stays
    // whole.
    for (unsigned char c : text) clean += (c < 0x20 || c == 0x7f) ? ' ' : char(c);
    size_t begin = clean.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    // Blanks, "Acme", a line break, "GmbH" and a blank give "Acme GmbH".
    clean = clean.substr(begin, clean.find_last_not_of(' ') - begin + 1);
    size_t count = 0;
    for (size_t i = 0; i < clean.size(); ++i) {
        if ((static_cast<unsigned char>(clean[i]) & 0xC0) == 0x80) continue;  // continuation byte
        // Only lead bytes are counted, so the cut lands before a whole code point. With limit 2,
        // "Zürich" keeps "Zü", both bytes of ü included. Any blanks left at the new end are
        // trimmed again.
        if (count++ == limit) {
            clean.resize(i);
            size_t end = clean.find_last_not_of(' ');
            clean.resize(end == std::string::npos ? 0 : end + 1);
            break;
        }
    }
    return clean;
}

std::optional<std::string> amountText(const Decimal& amount) {
    if (amount.isNaN()) return std::nullopt;
    // Rounding comes before the bounds check, so 0.004 becomes 0.00 and is refused. 12.5 is
    // written "12.50".
    Decimal cents = amount.rounded(2);
    if (cents < smallestAmount() || cents > largestAmount()) return std::nullopt;
    return cents.fixedText(2);
}

// Checks only the prefix; the QR-bill builder checks the length.
bool swissIBAN(std::string_view iban) { return iban.starts_with("CH") || iban.starts_with("LI"); }

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        // There is no trailing line break. An empty entry still takes its own line, which keeps
        // later fields in their positions.
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> giroCodePayload(const PaymentRequest& request) {
    // The IBAN is taken as already compacted; an empty BIC just leaves its line empty.
    if (request.currency != "EUR" || request.iban.empty()) return std::nullopt;
    const std::string name = field(request.creditorName, 70);
    if (name.empty()) return std::nullopt;
    auto amount = amountText(request.amount);
    if (!amount) return std::nullopt;
    // Service tag, version, UTF-8, SEPA credit transfer, BIC, name, IBAN, amount,
    // purpose (none), structured reference (none), the text for the payee.
    std::string text = join({"BCD", "002", "1", "SCT", field(request.bic, 11), name, field(request.iban, 34),
                             "EUR" + *amount, "", "", field(request.reference, 140)});
    // Counts bytes of the joined text, not characters.
    if (text.size() > 331) return std::nullopt;
    return text;
}

bool isQRIBAN(std::string_view iban) {
    // The institution id (positions 5 to 9) of a QR-IBAN lies in 30000..31999.
    if (!swissIBAN(iban) || iban.size() < 9) return false;
    int iid = 0;
    // Reads characters 5 to 9, so an IBAN beginning "CHkk31999" falls in range.
    for (char c : iban.substr(4, 5)) {
        if (c < '0' || c > '9') return false;
        iid = iid * 10 + (c - '0');
    }
    return iid >= 30000 && iid <= 31999;
}

std::optional<std::string> qrReference(std::string_view digits) {
    // At most 26 digits fit, because the result is padded to 26 and one check digit is added, 27
    // in all.
    if (digits.empty() || digits.size() > 26) return std::nullopt;
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    if (digits.find_first_not_of('0') == std::string_view::npos) return std::nullopt;
    std::string ref = std::string(26 - digits.size(), '0') + std::string(digits);
    static const int table[] = {0, 9, 4, 6, 8, 2, 7, 1, 3, 5};
    int carry = 0;
    // Each digit moves the carry through the table. (10 - carry) % 10 is the check digit, which is
    // 0 when the carry ends at 0.
    for (char c : ref) carry = table[(carry + (c - '0')) % 10];
    ref += char('0' + (10 - carry) % 10);
    return ref;
}

std::optional<std::string> swissQRBillPayload(const PaymentRequest& request) {
    // A CH or LI IBAN must have exactly 21 characters. The amount is checked together with the
    // address below, so a bad amount also gives none.
    if (!swissIBAN(request.iban) || request.iban.size() != 21) return std::nullopt;
    if (request.currency != "CHF" && request.currency != "EUR") return std::nullopt;
    auto amount = amountText(request.amount);
    const std::string name = field(request.creditorName, 70);
    const std::string town = field(request.town, 35);
    const std::string postalCode = field(request.postalCode, 16);
    const std::string country = field(request.country, 2);
    // field cuts the country to two code points, so a size of 2 bytes means two single-byte
    // characters.
    if (!amount || name.empty() || town.empty() || postalCode.empty() || country.size() != 2) return std::nullopt;

    // A trailing number of the street line is its building number ("Bahnhofstrasse 12a").
    std::string street = field(request.street, 70);
    std::string building;
    // "Bahnhofstrasse 12a" splits into street "Bahnhofstrasse" and building "12a". A last word
    // that does not start with a digit, or is longer than 16 characters, stays in the street.
    if (size_t blank = street.find_last_of(' '); blank != std::string::npos) {
        std::string last = street.substr(blank + 1);
        if (!last.empty() && last.size() <= 16 && last[0] >= '0' && last[0] <= '9') {
            building = last;
            street = field(street.substr(0, blank), 70);
        }
    }

    // A plain IBAN sends type NON with an empty reference, and the invoice number then goes only
    // into the message line.
    std::string referenceType = "NON", reference;
    if (isQRIBAN(request.iban)) {
        std::string digits;
        for (char c : request.reference)
            if (c >= '0' && c <= '9') digits += c;
        // Leading zeros are dropped because qrReference pads them back, so "RE-0042" yields 42. An
        // invoice number without digits yields no payload.
        size_t first = digits.find_first_not_of('0');
        auto ref = qrReference(first == std::string::npos ? std::string() : digits.substr(first));
        if (!ref) return std::nullopt;  // a QR-IBAN takes only payments with a QR reference
        referenceType = "QRR";
        reference = *ref;
    }

    // With address type S, street, building, postal code, town and country each take their own
    // line.
    std::vector<std::string> lines = {"SPC", "0200", "1", request.iban,
                                      "S", name, street, building, postalCode, town, country};
    lines.insert(lines.end(), 7, std::string());  // no ultimate creditor
    lines.push_back(*amount);
    lines.push_back(request.currency);
    lines.insert(lines.end(), 7, std::string());  // the payer fills in who pays
    lines.push_back(referenceType);
    lines.push_back(reference);
    lines.push_back(field(request.reference, 140));
    lines.push_back("EPD");
    std::string text = join(lines);
    // A joined text of more than 997 bytes gives none.
    if (text.size() > 997) return std::nullopt;
    return text;
}

std::optional<Payload> paymentPayload(const PaymentRequest& request) {
    // A CH or LI IBAN never falls back to the GiroCode, even for EUR.
    if (swissIBAN(request.iban)) {
        if (auto text = swissQRBillPayload(request)) return Payload{Kind::SwissQRBill, std::move(*text)};
        return std::nullopt;
    }
    if (auto text = giroCodePayload(request)) return Payload{Kind::GiroCode, std::move(*text)};
    return std::nullopt;
}

std::string svgOfQRCode(std::string_view data, bool swissCross, int sizeInMillimetres) {
    if (data.empty()) return {};
    struct Free {
        void operator()(QRcode* code) const { QRcode_free(code); }
    };
    // Version 0 lets libqrencode pick the smallest symbol that holds the data at level M. The
    // deleter frees it on every return path.
    std::unique_ptr<QRcode, Free> code(QRcode_encodeData(static_cast<int>(data.size()),
                                                         reinterpret_cast<const unsigned char*>(data.data()), 0,
                                                         QR_ECLEVEL_M));
    if (!code) return {};
    const int modules = code->width;
    const int quiet = 4;
    const int side = modules + 2 * quiet;
    std::string path;
    path.reserve(static_cast<size_t>(modules) * modules * 2);
    for (int y = 0; y < modules; ++y) {
        const unsigned char* row = code->data + static_cast<size_t>(y) * modules;
        for (int x = 0; x < modules;) {
            // Bit 0 of each module byte marks a dark module.
            if (!(row[x] & 1)) {
                ++x;
                continue;
            }
            int run = 1;
            while (x + run < modules && (row[x + run] & 1)) ++run;
            // Each horizontal run of dark modules becomes one rectangle one module high, offset by
            // the quiet zone. Three dark modules at the start of row 0 give "M4 4h3v1h-3z".
            path += "M" + std::to_string(x + quiet) + " " + std::to_string(y + quiet) + "h" + std::to_string(run) +
                    "v1h-" + std::to_string(run) + "z";
            x += run;
        }
    }
    const std::string size = std::to_string(sizeInMillimetres) + "mm";
    const std::string sideText = std::to_string(side);
    // The viewBox counts modules including the quiet zone, while width and height give the printed
    // size. One module is therefore sizeInMillimetres divided by side.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"payment-qr-code\" width=\"" + size +
                      "\" height=\"" + size + "\" viewBox=\"0 0 " + sideText + " " + sideText +
                      "\" shape-rendering=\"crispEdges\"><rect width=\"" + sideText + "\" height=\"" + sideText +
                      "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/>";
    if (swissCross) {
        // A black square with a white border and a white cross. The style guide's
        // 7 mm of a 46 mm code hides enough modules that decoders with weaker error
        // correction (zbar) give up; 5 mm still reads everywhere.
        const double c = modules * 5.0 / 46.0;
        // c is the cross's side in module units, 5/46 of the symbol without its quiet zone, and at
        // centres it. For 49 modules, c is about 5.326 and at is about 25.837.
        const double at = quiet + (modules - c) / 2.0;
        auto n = [](double v) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.3f", v);
            return std::string(buffer);
        };
        const double b = c / 14.0;            // the white border
        const double arm = c * 0.6, bar = c * 0.19;  // the cross's length and width
        svg += "<rect x=\"" + n(at) + "\" y=\"" + n(at) + "\" width=\"" + n(c) + "\" height=\"" + n(c) +
               "\" fill=\"#fff\"/>";
        svg += "<rect x=\"" + n(at + b) + "\" y=\"" + n(at + b) + "\" width=\"" + n(c - 2 * b) + "\" height=\"" +
               n(c - 2 * b) + "\" fill=\"#000\"/>";
        // Two white bars, one bar wide and one arm long, are centred on the square: the vertical
        // bar first, then the horizontal one.
        svg += "<rect x=\"" + n(at + (c - bar) / 2) + "\" y=\"" + n(at + (c - arm) / 2) + "\" width=\"" + n(bar) +
               "\" height=\"" + n(arm) + "\" fill=\"#fff\"/>";
        svg += "<rect x=\"" + n(at + (c - arm) / 2) + "\" y=\"" + n(at + (c - bar) / 2) + "\" width=\"" + n(arm) +
               "\" height=\"" + n(bar) + "\" fill=\"#fff\"/>";
    }
    svg += "</svg>";
    return svg;
}

std::string countryCodeOf(const DXCompany& company, const std::string& localeName) {
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return s;
    };
    auto known = [](const std::string& code) {
        // Only codes in ICU's ISO 3166 list count, so a stored "XX" or a three-letter code is
        // skipped.
        for (const char* const* c = icu::Locale::getISOCountries(); *c; ++c)
            if (code == *c) return true;
        return false;
    };
    for (const auto& stored : {company.addressCountryCode(), company.addressCountryKey()}) {
        if (!stored) continue;
        std::string code = upper(field(*stored, 80));
        // "UK" is widely typed but is not the ISO code, which is GB.
        if (code == "UK") code = "GB";
        if (code.size() == 2 && known(code)) return code;
    }
    // The stored key may hold a country name. It is compared, ignoring case, with every country's
    // display name in English and in the user's locale, so "switzerland" gives CH.
    if (!company.addressCountryKey()) return {};
    const icu::UnicodeString wanted = icu::UnicodeString::fromUTF8(field(*company.addressCountryKey(), 80));
    if (wanted.isEmpty()) return {};
    const icu::Locale languages[] = {icu::Locale::getEnglish(), icu::Locale(localeName.c_str())};
    for (const char* const* c = icu::Locale::getISOCountries(); *c; ++c) {
        icu::Locale country("", *c);
        for (const auto& language : languages) {
            icu::UnicodeString name;
            country.getDisplayCountry(language, name);
            if (name.caseCompare(wanted, U_FOLD_CASE_DEFAULT) == 0) return *c;
        }
    }
    return {};
}

std::string currencyOfInvoice(const DXInvoice& invoice) {
    if (auto own = invoice.sideField(einvoicefield::currencyCode); own && !own->empty()) return *own;
    if (auto business = invoice.business())
        if (auto code = business->sideField(einvoicefield::currencyCode); code && !code->empty()) return *code;
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[4] = {};
    const std::string& locale = userLocaleOf(invoice.context()).monetary.localeName;
    // Four UChars hold the three-letter code and a terminator. A failure or any other length gives
    // an empty currency, which both payload builders refuse.
    int32_t length = ucurr_forLocale(locale.c_str(), buffer, 4, &status);
    if (U_FAILURE(status) || length != 3) return {};
    std::string code;
    icu::UnicodeString(buffer, length).toUTF8String(code);
    return code;
}

std::optional<PaymentRequest> paymentRequestOfInvoice(const DXInvoice& invoice) {
    if (invoice.isEstimate() || invoice.isDeleted()) return std::nullopt;
    auto business = invoice.business();
    if (!business) return std::nullopt;
    auto iban = business->sideField(einvoicefield::iban);
    if (!iban || iban->empty()) return std::nullopt;
    PaymentRequest request;
    request.iban = *iban;
    request.bic = business->sideField(einvoicefield::bic).value_or("");
    request.creditorName = business->sideField(einvoicefield::accountHolder).value_or("");
    // The business's display name is used when the account holder is blank after cleaning.
    if (field(request.creditorName, 70).empty()) request.creditorName = business->displayName().value_or("");
    request.currency = currencyOfInvoice(invoice);
    request.amount = invoice.totalDue();
    request.reference = invoice.invoiceNumber().value_or("");
    // Only the street's first line is kept.
    if (const auto& street = business->addressStreet()) request.street = street->substr(0, street->find('\n'));
    request.postalCode = business->addressZipcode().value_or("");
    request.town = business->addressCity().value_or("");
    request.country = countryCodeOf(*business, userLocaleOf(invoice.context()).monetary.localeName);
    // The QR-bill needs a country, so for a CH or LI IBAN its first two letters are used when the
    // address gives none.
    if (request.country.empty() && swissIBAN(request.iban)) request.country = request.iban.substr(0, 2);
    return request;
}

std::optional<std::string> paymentQRCodeSVGOfInvoice(const DXInvoice& invoice) {
    auto request = paymentRequestOfInvoice(invoice);
    if (!request) return std::nullopt;
    auto payload = paymentPayload(*request);
    if (!payload) return std::nullopt;
    // The Swiss cross is drawn only on a QR-bill, at the default size of 46 mm.
    std::string svg = svgOfQRCode(payload->text, payload->kind == Kind::SwissQRBill);
    if (svg.empty()) return std::nullopt;
    return svg;
}

}  // namespace vantalo::paymentqr
