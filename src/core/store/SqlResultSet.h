#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/Date.h"
#include "formats/Value.h"

namespace vantalo {

class SqlDatabase;
class SqlStatement;
class KeyValueObject;

// Walks the rows of one query. It owns its statement: other statements may run on
// the connection while it is open. The connection must outlive it.
class SqlResultSet {
public:
    SqlResultSet(SqlDatabase* parent, std::shared_ptr<SqlStatement> statement, std::string query);
    ~SqlResultSet();
    SqlResultSet(const SqlResultSet&) = delete;
    SqlResultSet& operator=(const SqlResultSet&) = delete;

    // Steps to the next row; false at the end or on an error, which closes the set.
    bool next();
    void close();
    bool isClosed() const { return statement_ == nullptr; }
    const std::string& query() const { return query_; }
    int columnCount() const;

    // Lower-cased name lookup; a miss logs a warning and yields -1.
    int columnIndexForName(std::string_view name);

    int intForColumnIndex(int index) const;
    long longForColumnIndex(int index) const;
    int64_t longLongIntForColumnIndex(int index) const;
    double doubleForColumnIndex(int index) const;
    bool boolForColumnIndex(int index) const;
    std::optional<std::string> stringForColumnIndex(int index) const;
    // The column's text without a copy (none for NULL); valid only until the next
    // step or close. Loading reads every row through this: no temporary strings.
    std::optional<std::string_view> textNoCopyForColumnIndex(int index) const;
    Date dateForColumnIndex(int index) const;
    Bytes dataForColumnIndex(int index) const;
    // Valid only until the next step or close.
    std::span<const uint8_t> dataNoCopyForColumnIndex(int index) const;
    bool columnIndexIsNull(int index) const;
    // The column as the store holds it: integer, double, text, bytes or none.
    Value valueForColumnIndex(int index) const;

    int intForColumn(std::string_view name);
    long longForColumn(std::string_view name);
    int64_t longLongIntForColumn(std::string_view name);
    double doubleForColumn(std::string_view name);
    bool boolForColumn(std::string_view name);
    std::optional<std::string> stringForColumn(std::string_view name);
    std::optional<Date> dateForColumn(std::string_view name);
    Bytes dataForColumn(std::string_view name);
    std::span<const uint8_t> dataNoCopyForColumn(std::string_view name);

    // Sets each non-NULL column's text on the object under the column's name.
    void kvcMagic(KeyValueObject& target);

private:
    bool validIndex(int index) const;

    SqlDatabase* parentDB_;
    std::shared_ptr<SqlStatement> statement_;
    std::string query_;
    std::map<std::string, int, std::less<>> columnNameToIndexMap_;
    bool columnNamesSetup_ = false;
    // The current row's column count, taken once per row rather than per value
    // read: loading a store reads millions of values. 0 before the first row.
    int rowColumns_ = 0;
};

}  // namespace vantalo
