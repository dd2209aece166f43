#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Date.h"
#include "formats/Decimal.h"
#include "formats/Value.h"

struct sqlite3;

namespace vantalo {

// The predecessor's data as the import needs it, read from its object-graph store
// (SQLite): one table Z<ENTITY> per entity with Z_PK, Z_ENT, Z_OPT and a column
// Z<ATTRIBUTE> per attribute; a to-many relationship is the child table's column
// holding the parent's Z_PK; Z_PRIMARYKEY names the entities, Z_METADATA holds the
// store's metadata as a binary property list. Every value is optional: a missing
// or unreadable value leaves its field empty.
struct TabuletService {
    int64_t pk = 0;
    std::optional<std::string> uuid;
    std::optional<Date> createdAt, date;
    std::optional<Decimal> hourlyRate, quantityCount, totalFlatFeeCost;
    std::optional<std::string> notes, summary;
    std::optional<int64_t> rateType, totalTimeInSeconds;
    std::optional<bool> taxable1, taxable2;
};

struct TabuletInvoice {
    int64_t pk = 0;
    std::optional<Date> createdAt, date, dueDate, paidOn;
    std::optional<bool> dueOnReceipt, isTax2CalculatedWithTax1;
    std::optional<std::string> invoiceNumber, taxLabel1, taxLabel2, message;
    std::optional<Decimal> taxRate1, taxRate2, totalPaid;
    std::vector<TabuletService> services;
};

struct TabuletCompany {
    int64_t pk = 0;
    bool isCustomer = false;
    std::optional<std::string> abbreviation, addressBookUniqueID, attention, emailAddress, footerText, name,
        phoneNumber, taxLabel1, taxLabel2, webAddress;
    std::optional<std::string> addressLine1, addressLine2, addressLine3, addressLine4;
    std::optional<Date> createdAt;
    std::optional<Decimal> defaultHourlyRate, taxRate1, taxRate2;
    std::optional<int64_t> defaultInvoiceDueDate, nextInvoiceNumber;
    std::optional<bool> defaultInvoiceDueOnReciept, isTax2CalculatedWithTax1;
    std::optional<Bytes> logoImage;  // the image file inside the archived logo
    std::vector<TabuletInvoice> invoices;
    std::vector<TabuletService> services;  // every service of the company, invoiced or not
};

struct TabuletAppData {
    std::optional<ValueList> invoiceNumberFormat;  // the unarchived list
    std::optional<int64_t> nextInvoiceNumber;
};

struct TabuletData {
    std::vector<TabuletCompany> companies;  // by primary key
    std::optional<TabuletAppData> appData;  // the last AppData object
    std::vector<std::string> warnings;      // fields left empty, and why
};

class TabuletStore {
public:
    // Limits on what a store may make us read.
    static constexpr int64_t kMaximumRows = 2'000'000;
    static constexpr int kMaximumCellBytes = 32 * 1024 * 1024;
    static constexpr int64_t kMaximumBytes = int64_t(512) << 20;
    // SQLite virtual-machine steps for the whole read, counted every kWorkTick.
    static constexpr int64_t kMaximumWork = 500'000'000;
    static constexpr int kWorkTick = 10'000;
    static constexpr const char* kTooMuchWork = "Reading it takes more work than an import may.";

    // The schema version in the store's metadata ("DXTabuletSchemaVersion"); 0 when
    // the file, the metadata or the key is missing or unreadable.
    static int64_t schemaVersionOfStore(const std::string& path);

    // Reads the whole store, read-only. None, with `error` saying why, when the file
    // does not have the shape of the predecessor's store.
    static std::optional<TabuletData> read(const std::string& path, std::string& error);

private:
    static std::optional<TabuletData> readStore(const std::string& path, std::string& error);
};

}  // namespace vantalo
