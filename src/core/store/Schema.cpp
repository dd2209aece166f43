/*
 * Builds the SQL text for each record table from its column list, and defines the nine tables'
 * column lists plus the list of all of them. Every statement walks the same columns in the same
 * order, so values bound for insert, values read by select and the position from columnIndex all
 * line up. Update is the one exception: it moves uuid from its place in the list to the final
 * where placeholder. Statements are built anew on each call and keep no state, and the table specs
 * are constants that view the arrays below.
 */
#include "store/Schema.h"

namespace vantalo {

std::string TableSpec::createStatement() const {
    std::string sql = "create table " + std::string(name) + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += std::string(columns[i].name) + " " + std::string(columns[i].type);
    }
    return sql + ")";
}

// Builds the name list and the placeholder list in one pass so they always have the same length:
// three columns give "(a, b, c) values (?, ?, ?)", and the caller binds one value per column in
// the spec's order.
std::string TableSpec::insertStatement() const {
    std::string names, marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) {
            names += ", ";
            marks += ", ";
        }
        names += columns[i].name;
        marks += "?";
    }
    return "insert into " + std::string(name) + " (" + names + ") values (" + marks + ")";
}

std::string TableSpec::updateStatement() const {
    std::string sql = "update " + std::string(name) + " set ";
    bool first = true;
    for (const auto& c : columns) {
        if (c.name == "uuid") continue;
        if (!first) sql += ", ";
        first = false;
        sql += std::string(c.name) + " = ?";
    }
    return sql + " where uuid = ?";
}

// No where clause and no order, so each call reads every row; result column i is spec column i,
// and columnIndex gives the position to read.
std::string TableSpec::selectStatement() const {
    std::string sql = "select ";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += columns[i].name;
    }
    return sql + " from " + std::string(name);
}

// Not unique, so a damaged store with duplicate uuids still opens; it turns the
// save's "where uuid = ?" from a table scan into a lookup.
std::string TableSpec::uuidIndexStatement() const {
    return "create index if not exists " + std::string(name) + "_uuid on " + std::string(name) + " (uuid)";
}

// Linear search by exact name where the first match wins; a name not in the spec gives -1, which
// callers must check before using it as a position.
int TableSpec::columnIndex(std::string_view column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column) return int(i);
    return -1;
}

namespace schema {
namespace {

// Column order here is the order of every statement's columns and bound values for the companies
// table.
constexpr ColumnSpec companyColumns[] = {
    {"uuid", "text"},
    {"shouldSyncWithAddressBook", "integer"},
    {"addressBookID", "text"},
    {"firstName", "text"},
    {"lastName", "text"},
    {"companyName", "text"},
    {"isCompany", "integer"},
    {"phoneNumber", "text"},
    {"emailAddress", "text"},
    {"websiteURL", "text"},
    {"addressStreet", "text"},
    {"addressCity", "text"},
    {"addressState", "text"},
    {"addressZipcode", "text"},
    {"addressCountryCode", "text"},
    {"addressCountryKey", "text"},
    {"isActiveClient", "integer"},
    {"isBusiness", "integer"},
    {"deletedOn", "real"},
    {"clientOfBusinessUUID", "text"},
    {"version", "integer"},
    {"hasChangedSinceSync", "integer"},
    {"defaultHourlyRate", "text"},
    {"defaultDueDateIncrement", "integer"},
    {"defaultDueOnReceipt", "integer"},
    {"defaultTax1Label", "text"},
    {"defaultTax2Label", "text"},
    {"defaultTax1Rate", "text"},
    {"defaultTax2Rate", "text"},
    {"defaultTax2Cumulative", "integer"},
    {"defaultMileageCost", "text"},
    {"abbreviation", "text"},
    {"nextInvoiceNumber", "integer"},
    {"invoiceNumberSchemeData", "blob"},
    {"defaultInvoiceFooter", "text"},
    {"logoData", "blob"},
    {"createdOn", "real"},
    {"updatedOn", "real"},
    {"defaultTemplate", "text"},
};

// Tables share column names such as createdOn and updatedOn, but at different positions, so a
// column's position has to come from its own table's spec.
constexpr ColumnSpec todoColumns[] = {
    {"uuid", "text"},        {"deletedOn", "real"},     {"name", "text"},
    {"dueDate", "real"},     {"isComplete", "integer"}, {"todoOfClientUUID", "text"},
    {"note", "text"},        {"invoiceUUID", "text"},   {"timeInSeconds", "integer"},
    {"datePerformed", "real"}, {"createdOn", "real"},   {"updatedOn", "real"},
};

constexpr ColumnSpec invoiceColumns[] = {
    {"uuid", "text"},
    {"deletedOn", "real"},
    {"hasChangedSinceSync", "integer"},
    {"invoiceNumber", "text"},
    {"status", "text"},
    {"sentDate", "real"},
    {"dueDate", "real"},
    {"dueOnReceipt", "integer"},
    {"invoiceOfClientUUID", "text"},
    {"tax1Label", "text"},
    {"tax2Label", "text"},
    {"tax1Rate", "text"},
    {"tax2Rate", "text"},
    {"tax2Cumulative", "integer"},
    {"pdfData", "blob"},
    {"currentTemplate", "text"},
    {"pdfRepresentationIsOld", "integer"},
    {"message", "text"},
    {"createdOn", "real"},
    {"updatedOn", "real"},
};

constexpr ColumnSpec lineItemColumns[] = {
    {"uuid", "text"},
    {"deletedOn", "real"},
    {"hasChangedSinceSync", "integer"},
    {"lineItemOfInvoiceUUID", "text"},
    {"lineItemDescription", "text"},
    {"costType", "integer"},
    {"fixedCost", "text"},
    {"hourlyRate", "text"},
    {"timeInSeconds", "integer"},
    {"productCost", "text"},
    {"quantityOfProduct", "text"},
    {"mileageCost", "text"},
    {"milesTraveled", "text"},
    {"taxableForTax1", "integer"},
    {"taxableForTax2", "integer"},
    {"expenseCategoryUUID", "text"},
    {"note", "text"},
    {"createdOn", "real"},
    {"updatedOn", "real"},
    {"datePerformed", "real"},
    {"blueprintOfBusinessUUID", "text"},
};

constexpr ColumnSpec transactionColumns[] = {
    {"uuid", "text"},
    {"deletedOn", "real"},
    {"hasChangedSinceSync", "integer"},
    {"transactionOfClientUUID", "text"},
    {"transactionType", "text"},
    {"transactionDate", "real"},
    {"transactionValue", "text"},
    {"transactionNote", "text"},
    {"transactionRelatedToInvoiceUUID", "text"},
    {"createdOn", "real"},
    {"updatedOn", "real"},
};

constexpr ColumnSpec expenseCategoryColumns[] = {
    {"uuid", "text"},      {"deletedOn", "real"},
    {"hasChangedSinceSync", "integer"}, {"name", "text"},
    {"expenseCategoryOfBusinessUUID", "text"}, {"createdOn", "real"},
    {"updatedOn", "real"},
};

constexpr ColumnSpec expenseColumns[] = {
    {"uuid", "text"},
    {"deletedOn", "real"},
    {"hasChangedSinceSync", "integer"},
    {"expenseOfBusinessUUID", "text"},
    {"date", "real"},
    {"category_uuid", "text"},
    {"note", "text"},
    {"expenseRelatedToInvoiceLineItemUUID", "text"},
    {"costType", "integer"},
    {"fixedCost", "text"},
    {"hourlyRate", "text"},
    {"timeInSeconds", "integer"},
    {"productCost", "text"},
    {"quantityOfProduct", "text"},
    {"mileageCost", "text"},
    {"milesTraveled", "text"},
    {"createdOn", "real"},
    {"updatedOn", "real"},
};

constexpr ColumnSpec reportColumns[] = {
    {"uuid", "text"},
    {"deletedOn", "real"},
    {"hasChangedSinceSync", "integer"},
    {"reportOfBusinessUUID", "text"},
    {"reportName", "text"},
    {"shouldUseDateRange", "integer"},
    {"startDate", "real"},
    {"endDate", "real"},
    {"reportTemplate", "text"},
    {"shouldDeriveName", "integer"},
    {"createdOn", "real"},
    {"updatedOn", "real"},
};

// Here the timestamps follow deletedOn instead of closing the list, and that order is still the
// binding order for this table.
constexpr ColumnSpec wordPairColumns[] = {
    {"uuid", "text"},
    {"deletedOn", "real"},
    {"createdOn", "real"},
    {"updatedOn", "real"},
    {"hasChangedSinceSync", "integer"},
    {"wordPairOfBusinessUUID", "text"},
    {"wordPairName", "text"},
    {"wordPairValue", "text"},
};

}  // namespace

// Each span views its constexpr array and takes the array's length; the quoted names are the SQL
// table names, written with underscores where the C++ name joins two words.
const TableSpec companies{"companies", companyColumns};
const TableSpec todos{"todos", todoColumns};
const TableSpec invoices{"invoices", invoiceColumns};
const TableSpec invoiceLineItems{"invoice_line_items", lineItemColumns};
const TableSpec transactions{"transactions", transactionColumns};
const TableSpec expenseCategories{"expense_categories", expenseCategoryColumns};
const TableSpec expenses{"expenses", expenseColumns};
const TableSpec reports{"reports", reportColumns};
const TableSpec wordPairs{"word_pairs", wordPairColumns};

// The array is built on the first call and shared afterwards; its order is the creation order,
// companies first and word_pairs last.
const std::array<const TableSpec*, 9>& recordTables() {
    static const std::array<const TableSpec*, 9> tables = {
        &companies, &todos, &invoices, &invoiceLineItems, &transactions, &expenseCategories, &expenses, &reports,
        &wordPairs};
    return tables;
}

}  // namespace schema
}  // namespace vantalo
