/*
 * Fixture on top of ModelWorld with a German locale and Berlin time zone, a business and client
 * whose contact details and e-invoice side fields are all filled, and one invoice, bill, numbered
 * and dated with a single 19% tax. Each helper appends a row to bill with its own description:
 * timeRow, productRow and distanceRow set cost types 2, 3 and 4 with their rate and quantity
 * fields, and fixedRow passes a plain amount. Tests build on this and change single fields to vary
 * the format output.
 */
#pragma once

#include <string>

#include "core/model/ModelWorld.h"
#include "model/EInvoiceFields.h"

namespace vantalo::test {

// A German freelancer billing a public-sector client, every e-invoice field set,
// and one invoice with a row of each cost type: the ground the format tests vary.
struct EInvoiceWorld : ModelWorld {
    EInvoiceWorld() {
        locale = UserLocale::uniform(FormatterLocale::of("de_DE", "Europe/Berlin"));
        namespace f = einvoicefield;
        business->setCompanyName(std::string("Muster Design"));
        business->setFirstName(std::string("Erika"));
        business->setLastName(std::string("Muster"));
        // The street holds an embedded newline, giving two address lines.
        business->setAddressStreet(std::string("Hauptstraße 1\nHinterhaus"));
        business->setAddressCity(std::string("Berlin"));
        business->setAddressZipcode(std::string("10115"));
        // The business gives a lowercase country code, while the client below gives a country key
        // name instead.
        business->setAddressCountryCode(std::string("de"));
        business->setEmailAddress(std::string("erika@muster.example"));
        business->setPhoneNumber(std::string("+49 30 123456"));
        business->setSideField(f::vatID, std::string("DE123456789"));
        business->setSideField(f::iban, std::string("DE02120300000000202051"));
        business->setSideField(f::bic, std::string("BYLADEM1001"));
        business->setSideField(f::accountHolder, std::string("Erika Muster"));

        client->setCompanyName(std::string("Stadt Musterhausen"));
        client->setAddressStreet(std::string("Rathausplatz 2"));
        client->setAddressCity(std::string("Musterhausen"));
        client->setAddressZipcode(std::string("12345"));
        client->setAddressCountryKey(std::string("Germany"));
        client->setEmailAddress(std::string("rechnung@musterhausen.example"));
        // The buyer reference is set only on the client, as a side field.
        client->setSideField(f::buyerReference, std::string("04011000-12345-34"));

        bill = invoice();
        bill->setInvoiceNumber(std::string("2026-001"));
        bill->setSentDate(Date{1767261600});  // 2026-01-01 10:00 UTC
        // Not due on receipt, so the due date below is set alongside it.
        bill->setDueOnReceipt(false);
        bill->setDueDate(Date{1768471200});   // 2026-01-15
        bill->setTax1Label(std::string("USt."));
        bill->setTax1Rate(dec("19"));
    }

    std::shared_ptr<DXInvoiceLineItem> timeRow(const char* rate, int32_t seconds) {
        // Passes "0" where fixedRow passes its amount; the row's cost comes from the hourly rate
        // and seconds set below.
        auto r = row(bill, "0");
        r->setLineItemDescription(std::string("Design work"));
        r->setCostType(2);
        r->setHourlyRate(dec(rate));
        r->setTimeInSeconds(seconds);
        return r;
    }
    std::shared_ptr<DXInvoiceLineItem> productRow(const char* price, const char* quantity) {
        auto r = row(bill, "0");
        r->setLineItemDescription(std::string("Prints"));
        r->setCostType(3);
        r->setProductCost(dec(price));
        r->setQuantityOfProduct(dec(quantity));
        return r;
    }
    std::shared_ptr<DXInvoiceLineItem> distanceRow(const char* rate, const char* distance) {
        auto r = row(bill, "0");
        r->setLineItemDescription(std::string("Travel"));
        r->setCostType(4);
        r->setMileageCost(dec(rate));
        r->setMilesTraveled(dec(distance));
        return r;
    }
    std::shared_ptr<DXInvoiceLineItem> fixedRow(const char* amount, const char* description = "Flat fee") {
        auto r = row(bill, amount);
        r->setLineItemDescription(std::string(description));
        return r;
    }

    // Set in the constructor, so every helper's row lands on this invoice.
    std::shared_ptr<DXInvoice> bill;
};

}  // namespace vantalo::test
