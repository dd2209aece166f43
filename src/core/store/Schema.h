#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace vantalo {

struct ColumnSpec {
    std::string_view name;
    std::string_view type;  // "text", "real", "integer" or "blob"
};

// One record table of the store. Its column order is the file format; the
// create, insert, update and select statements are all built from it.
struct TableSpec {
    std::string_view name;
    std::span<const ColumnSpec> columns;

    std::string createStatement() const;   // "create table name (col type, ...)"
    std::string insertStatement() const;   // every column, one placeholder each
    std::string updateStatement() const;   // every column but uuid, then "where uuid = ?"
    std::string selectStatement() const;   // every column, every row
    std::string uuidIndexStatement() const;
    int columnIndex(std::string_view column) const;  // -1 when absent
};

namespace schema {

inline constexpr int currentVersion = 7;

extern const TableSpec companies;
extern const TableSpec todos;
extern const TableSpec invoices;
extern const TableSpec invoiceLineItems;
extern const TableSpec transactions;
extern const TableSpec expenseCategories;
extern const TableSpec expenses;
extern const TableSpec reports;
extern const TableSpec wordPairs;

// The nine record tables in the order a new store creates them.
const std::array<const TableSpec*, 9>& recordTables();

inline constexpr std::string_view schemaInfoCreateStatement = "create table schema_info (version integer)";

}  // namespace schema
}  // namespace vantalo
