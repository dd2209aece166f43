/*
 * Steps a prepared SQLite statement through its rows and reads the current row's columns, either
 * by index or by name. next() drives sqlite3_step. While the parent database allows it, next()
 * retries on busy or locked, logs unexpected codes and closes the set once no row comes back. Each
 * row's column count is recorded, and every index accessor checks against it, so reads before the
 * first row or after close give zero, empty or none. Name lookups build a lower-cased
 * name-to-index map once, then forward to the index accessors.
 */
#include "store/SqlResultSet.h"

#include <sqlite3.h>

#include <cctype>

#include "formats/KeyValueObject.h"
#include "platform/Logger.h"
#include "store/SqlDatabase.h"
#include "store/SqlStatement.h"

namespace vantalo {

namespace {
// Case is folded one byte at a time; the unsigned char cast keeps bytes above 127 from reaching
// tolower as negative values.
std::string lowerCased(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

SqlResultSet::SqlResultSet(SqlDatabase* parent, std::shared_ptr<SqlStatement> statement, std::string query)
    : parentDB_(parent), statement_(std::move(statement)), query_(std::move(query)) {}

SqlResultSet::~SqlResultSet() { close(); }

// The statement is reset before it is released, so another holder gets it back at its start.
// Clearing parentDB_ and rowColumns_ makes next() return false and makes validIndex reject every
// index. A second call does nothing more.
void SqlResultSet::close() {
    if (statement_) {
        statement_->reset();
        // A statement no cache holds is finalized when its last holder lets go.
        statement_.reset();
    }
    parentDB_ = nullptr;
    rowColumns_ = 0;
}

int SqlResultSet::columnCount() const { return statement_ ? sqlite3_column_count(statement_->statement()) : 0; }

bool SqlResultSet::next() {
    // Once closed, no step is taken.
    if (!statement_ || !parentDB_) return false;
    sqlite3_stmt* handle = statement_->statement();
    int retries = 0;
    int rc;
    while (true) {
        rc = sqlite3_step(handle);
        // When the database declines another retry, rc is left as BUSY or LOCKED and falls through
        // below to close the set.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (!parentDB_->shouldRetryAfterBusy(retries, "next", __LINE__)) break;
            continue;
        }
        break;
    }
    // Every final code is reported, ROW and DONE included.
    parentDB_->noteResult(rc);
    // ROW and DONE are normal ends, and busy or locked have already gone through the retry check,
    // so only other codes are logged. ERROR and MISUSE are told apart from the rest.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
        std::string detail = std::to_string(rc) + ": " + parentDB_->lastErrorMessage();
        if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE)
            parentDB_->logger().log("Error calling sqlite3_step (" + detail + ") rs");
        else
            parentDB_->logger().log("Unknown error calling sqlite3_step (" + detail + ") rs");
    }
    // DONE, a declined retry and any error all close the set, so later calls also return false.
    if (rc != SQLITE_ROW) {
        close();
        return false;
    }
    rowColumns_ = sqlite3_column_count(handle);
    return true;
}

// Two columns with the same lower-cased name map to the later index, since each assignment
// overwrites. For example, columns "Id" and "ID" make "id" give 1.
int SqlResultSet::columnIndexForName(std::string_view name) {
    if (!columnNamesSetup_ && statement_) {
        int count = columnCount();
        for (int i = 0; i < count; ++i) {
            const char* columnName = sqlite3_column_name(statement_->statement(), i);
            columnNameToIndexMap_[lowerCased(columnName ? columnName : "")] = i;
        }
        columnNamesSetup_ = true;
    }
    std::string key = lowerCased(name);
    auto it = columnNameToIndexMap_.find(key);
    // The -1 returned on a miss fails validIndex, so every by-name read then gives its default.
    if (it == columnNameToIndexMap_.end()) {
        if (parentDB_) parentDB_->logger().log("Warning: I could not find the column named '" + key + "'.");
        return -1;
    }
    return it->second;
}

// With 3 columns on the row, indexes 0 to 2 pass. Before the first row and after close rowColumns_
// is 0, so every index fails.
bool SqlResultSet::validIndex(int index) const { return statement_ && index >= 0 && index < rowColumns_; }

int SqlResultSet::intForColumnIndex(int index) const {
    return validIndex(index) ? sqlite3_column_int(statement_->statement(), index) : 0;
}
long SqlResultSet::longForColumnIndex(int index) const {
    return validIndex(index) ? long(sqlite3_column_int64(statement_->statement(), index)) : 0;
}
int64_t SqlResultSet::longLongIntForColumnIndex(int index) const {
    return validIndex(index) ? sqlite3_column_int64(statement_->statement(), index) : 0;
}
double SqlResultSet::doubleForColumnIndex(int index) const {
    return validIndex(index) ? sqlite3_column_double(statement_->statement(), index) : 0.0;
}
// Reading through the int accessor makes an invalid index read as false.
bool SqlResultSet::boolForColumnIndex(int index) const { return intForColumnIndex(index) != 0; }

// An invalid index counts as NULL, which also makes the blob readers return an empty span for it.
bool SqlResultSet::columnIndexIsNull(int index) const {
    return !validIndex(index) || sqlite3_column_type(statement_->statement(), index) == SQLITE_NULL;
}

// NULL gives none rather than an empty string.
std::optional<std::string> SqlResultSet::stringForColumnIndex(int index) const {
    if (auto text = textNoCopyForColumnIndex(index)) return std::string(*text);
    return std::nullopt;
}

std::optional<std::string_view> SqlResultSet::textNoCopyForColumnIndex(int index) const {
    // SQLite gives no text for NULL (nor when out of memory), so the column's
    // type need not be asked first: loading reads over a million values this way.
    if (!validIndex(index)) return std::nullopt;
    sqlite3_stmt* s = statement_->statement();
    const unsigned char* text = sqlite3_column_text(s, index);
    if (!text) return std::nullopt;
    // The length is asked for after the text, so it is the length of the text form just produced.
    return std::string_view(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(s, index)));
}

// The column is read as a double, so an invalid index gives Date{0.0}.
Date SqlResultSet::dateForColumnIndex(int index) const { return Date{doubleForColumnIndex(index)}; }

Bytes SqlResultSet::dataForColumnIndex(int index) const {
    auto view = dataNoCopyForColumnIndex(index);
    return Bytes(view.begin(), view.end());
}

std::span<const uint8_t> SqlResultSet::dataNoCopyForColumnIndex(int index) const {
    if (columnIndexIsNull(index)) return {};
    sqlite3_stmt* s = statement_->statement();
    const void* blob = sqlite3_column_blob(s, index);
    int size = sqlite3_column_bytes(s, index);
    // A zero-length blob also gives an empty span.
    if (!blob || size <= 0) return {};
    return {static_cast<const uint8_t*>(blob), size_t(size)};
}

Value SqlResultSet::valueForColumnIndex(int index) const {
    if (!validIndex(index)) return Value();
    sqlite3_stmt* s = statement_->statement();
    // Each SQLite storage class maps to the matching Value kind, and NULL to an empty Value.
    switch (sqlite3_column_type(s, index)) {
        case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(s, index)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(s, index));
        case SQLITE_TEXT: return Value(*stringForColumnIndex(index));
        case SQLITE_BLOB: return Value(dataForColumnIndex(index));
        default: return Value();
    }
}

// Each by-name read resolves the index first; a missing name gives -1 and so the index accessor's
// default.
int SqlResultSet::intForColumn(std::string_view name) { return intForColumnIndex(columnIndexForName(name)); }
long SqlResultSet::longForColumn(std::string_view name) { return longForColumnIndex(columnIndexForName(name)); }
int64_t SqlResultSet::longLongIntForColumn(std::string_view name) {
    return longLongIntForColumnIndex(columnIndexForName(name));
}
double SqlResultSet::doubleForColumn(std::string_view name) { return doubleForColumnIndex(columnIndexForName(name)); }
bool SqlResultSet::boolForColumn(std::string_view name) { return boolForColumnIndex(columnIndexForName(name)); }
std::optional<std::string> SqlResultSet::stringForColumn(std::string_view name) {
    return stringForColumnIndex(columnIndexForName(name));
}
// Unlike the other by-name reads, a missing name gives none here instead of a date built from 0.0.
// A NULL column still gives Date{0.0}.
std::optional<Date> SqlResultSet::dateForColumn(std::string_view name) {
    int index = columnIndexForName(name);
    if (index < 0) return std::nullopt;
    return dateForColumnIndex(index);
}
Bytes SqlResultSet::dataForColumn(std::string_view name) { return dataForColumnIndex(columnIndexForName(name)); }
std::span<const uint8_t> SqlResultSet::dataNoCopyForColumn(std::string_view name) {
    return dataNoCopyForColumnIndex(columnIndexForName(name));
}

// Values are set as text under SQLite's own column names, not lower-cased. NULL columns are
// skipped, so the target keeps whatever it held for them. A closed set has no columns, so nothing
// is set.
void SqlResultSet::kvcMagic(KeyValueObject& target) {
    int count = columnCount();
    for (int i = 0; i < count; ++i) {
        auto text = stringForColumnIndex(i);
        if (!text) continue;
        const char* name = sqlite3_column_name(statement_->statement(), i);
        target.setValueForKey(name ? name : "", Value(*text));
    }
}

}  // namespace vantalo
