/*
 * Reads a Core Data SQLite store, without changing it, into TabuletData: companies, each with its
 * invoices and services, plus one set of app data. openReadOnly opens the connection under a
 * shared WorkBudget, and Reader then maps entity names to Z_ENT numbers from Z_PRIMARYKEY.
 * Reader::rows fetches each entity's rows from the table of its root entity, and relationColumn
 * picks the column that links a child row to its parent. Fields turns each cell into an optional
 * typed value and records a warning for any it cannot read. Failures come back as a sentence in
 * `error` with nullopt, and limits on steps, rows, bytes and cell length bound the work.
 */
#include "exchange/TabuletStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>

#include "store/KeyedArchive.h"
#include "store/PropertyList.h"

namespace vantalo {

namespace {

// Core Data counts from 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;
// Caps the Z_METADATA blob that schemaVersionOfStore reads, and is also passed to the
// property-list parser as its own byte limit: 4 × 1024 × 1024 = 4,194,304 bytes.
constexpr size_t kMaximumMetadataBytes = 4 * 1024 * 1024;
// Bounds the walk up Z_SUPER in rows(): the check fails once depth passes 32, so a chain of
// parents that is too long, or that loops back on itself, ends in an error.
constexpr int kMaximumEntityDepth = 32;

struct DatabaseCloser {
    // As the deleter of a unique_ptr, this closes the connection on every early return;
    // sqlite3_close_v2 waits to finish the close until the connection's statements are finalized.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
struct StatementFinalizer {
    // Finalizes a prepared statement when its Statement goes out of scope, including on error
    // returns in the middle of a loop.
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;
// SQLite compares identifiers without regard to ASCII case, and so do we: a store
// may name its columns z_pk or Zname.
struct NoCaseLess {
    using is_transparent = void;
    // Compares byte by byte after std::toupper, so under the default C locale "z_pk" and "Z_PK"
    // are neither less than the other; is_transparent lets lookups take a string_view or a literal
    // without building a std::string.
    bool operator()(std::string_view a, std::string_view b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
        });
    }
};
using NameSet = std::set<std::string, NoCaseLess>;
// Two names are the same when neither orders before the other: sameName("z_ent", "Z_ENT") is true.
bool sameName(std::string_view a, std::string_view b) { return !NoCaseLess()(a, b) && !NoCaseLess()(b, a); }

// Every statement on the store counts its virtual-machine steps against one budget,
// so no table, however made, can keep the import busy for long.
struct WorkBudget {
    // Counts progress-handler calls, one every kWorkTick virtual-machine steps, across all
    // statements run on the connection that was given this budget.
    int64_t ticks = 0;
};
int chargeWork(void* budget) {
    // A nonzero return makes SQLite stop the running statement with SQLITE_INTERRUPT, which
    // stepError reports as kTooMuchWork. If kMaximumWork were 100 × kWorkTick, the 101st call
    // would stop it.
    return ++static_cast<WorkBudget*>(budget)->ticks > TabuletStore::kMaximumWork / TabuletStore::kWorkTick;
}

// The store is opened read-only and told to stay so: no statement of ours can
// change it, and SQLite never writes a file opened this way. Its schema is not
// trusted: functions with side effects stay out of whatever it defines.
Database openReadOnly(const std::string& path, WorkBudget& budget) {
    std::error_code ec;
    // Only a regular file goes on to SQLite, so a folder or a missing path gives null; the
    // error_code overload keeps is_regular_file from throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is wrapped before rc is checked, because sqlite3_open_v2 can return a handle even
    // when it fails, and that handle still has to be closed.
    Database db(raw);
    if (rc != SQLITE_OK) return nullptr;
    // SQLite will not build any string or blob longer than kMaximumCellBytes, so an oversized cell
    // fails its statement rather than being loaded.
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, TabuletStore::kMaximumCellBytes);
    // Waits up to 2000 ms for a lock held by another process before a statement gives up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 2000);
    // With the trusted-schema setting off, views, triggers and column defaults in the store may
    // call only functions that SQLite marks as innocuous.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Defensive mode turns off the features that let ordinary SQL change the schema or the file
    // directly.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // The handler keeps the address of `budget`, so the budget has to outlive the connection;
    // callers declare it before the Database so that it is destroyed after it.
    sqlite3_progress_handler(raw, TabuletStore::kWorkTick, chargeWork, &budget);
    sqlite3_exec(raw, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    return db;
}

// Whether `name` is a table of the store's own, holding stored values only: a view
// can compute rows without end (a recursive one fills the temporary folder), a
// virtual table runs a module.
bool isRealTable(sqlite3* db, const std::string& name) {
    sqlite3_stmt* raw = nullptr;
    // COLLATE NOCASE lets "Z_PRIMARYKEY" match a table created as z_primarykey. The sql column
    // holds the table's CREATE statement as written.
    const char* sql = "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE";
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return false;
    Statement s(raw);
    sqlite3_bind_text(raw, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
    // No row means there is no table by that name; a view has type 'view', so it falls out here
    // too.
    if (sqlite3_step(raw) != SQLITE_ROW) return false;
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    std::string definition = text ? text : "";
    // Builds an uppercase head of at most 20 characters, with leading whitespace dropped and each
    // run of whitespace turned into one space. "create\n  table ZCOMPANY" becomes "CREATE TABLE
    // ZCOMPAN".
    std::string head;
    for (char c : definition) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!head.empty() && head.back() != ' ') head += ' ';
        } else
            head += char(std::toupper(static_cast<unsigned char>(c)));
        if (head.size() >= 20) break;
    }
    // A virtual table's statement begins "CREATE VIRTUAL TABLE", which does not match.
    if (!head.starts_with("CREATE TABLE")) return false;
    // A generated column computes its value at each read, out of sight of the step
    // count (one step may build 32 MB); the object-graph store never writes one.
    sqlite3_stmt* columns = nullptr;
    const std::string xinfo = "SELECT hidden FROM pragma_table_xinfo(?1)";
    if (sqlite3_prepare_v2(db, xinfo.c_str(), -1, &columns, nullptr) != SQLITE_OK) return false;
    Statement c(columns);
    sqlite3_bind_text(columns, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(columns)) == SQLITE_ROW)
        if (sqlite3_column_int(columns, 0) == 2 || sqlite3_column_int(columns, 0) == 3) return false;
    // Stopping on anything other than SQLITE_DONE, including an interrupt from the work budget,
    // counts as not a real table.
    return rc == SQLITE_DONE;
}

std::string stepError(sqlite3* db, int rc) {
    // An interrupt is reported as the work budget having run out, not as SQLite's own message.
    if (rc == SQLITE_INTERRUPT) return TabuletStore::kTooMuchWork;
    return sqlite3_errmsg(db);
}

Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    // Returns null on failure, and callers read sqlite3_errmsg for the reason. The length is
    // passed, so SQLite does not have to scan for the terminating NUL.
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &raw, nullptr) != SQLITE_OK) return nullptr;
    return Statement(raw);
}

// Names come from the store itself, so they go into SQL only as quoted
// identifiers, and only when they look like what Core Data writes.
bool isPlainName(const std::string& name) {
    // Allows 1 to 127 bytes, each an ASCII letter, digit or underscore. sqlIdentifier does not
    // double quote marks, so only names that pass this test are put inside its quotes.
    return !name.empty() && name.size() < 128 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}
// Double quotes make SQL read the text as a name, even when it is a keyword.
std::string sqlIdentifier(const std::string& identifier) { return "\"" + identifier + "\""; }
std::string upper(std::string text) {
    // ASCII uppercase is how the Z-prefixed column names are built from attribute names:
    // "createdAt" becomes "ZCREATEDAT".
    for (auto& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool isValidUTF8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte sets the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4. A lone continuation byte, or 0xF8 and above, gives 0 and is rejected.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // Keeps only the payload bits of the lead byte; each continuation byte below then shifts
        // in 6 more bits.
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 0x2) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Rejects overlong forms, UTF-16 surrogates and anything above U+10FFFF. C0 80 decodes to
        // 0 in two bytes, which is under 0x80, so it fails.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

using Row = std::map<std::string, Value, NoCaseLess>;

Value cellValue(sqlite3_stmt* s, int column) {
    // Maps SQLite's storage class to a Value. A NULL becomes the empty Value, which Fields::raw
    // treats as a missing field.
    switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(s, column)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(s, column));
        case SQLITE_TEXT: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
            // The text is copied with its byte count, so embedded NUL bytes are kept.
            return Value(std::string(p ? p : "", size_t(sqlite3_column_bytes(s, column))));
        }
        case SQLITE_BLOB: {
            auto p = static_cast<const uint8_t*>(sqlite3_column_blob(s, column));
            return Value(Bytes(p, p + sqlite3_column_bytes(s, column)));
        }
        default: return Value();
    }
}

// One entity's rows, each by column name.
class Reader {
public:
    // The Reader does not own the connection, which has to outlive it.
    explicit Reader(sqlite3* db) : db_(db) {}

    // Must run before hasEntity or rows. It maps each entity name to its Z_ENT and Z_SUPER,
    // skipping names that are not text or not plain, and when a name appears twice the later row
    // wins.
    bool loadEntities(std::string& error) {
        if (!isRealTable(db_, "Z_PRIMARYKEY")) {
            error = "It has no entity table (Z_PRIMARYKEY) of its own.";
            return false;
        }
        auto s = prepare(db_, "SELECT Z_ENT, Z_NAME, Z_SUPER FROM Z_PRIMARYKEY");
        if (!s) {
            error = "It has no entity table (Z_PRIMARYKEY): " + std::string(sqlite3_errmsg(db_));
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            auto name = cellValue(s.get(), 1);
            if (!name.textValue() || !isPlainName(*name.textValue())) continue;
            entities_[*name.textValue()] = {sqlite3_column_int64(s.get(), 0), sqlite3_column_int64(s.get(), 2)};
        }
        // Anything other than a clean end, such as the budget interrupting the query, fails the
        // whole load.
        if (rc != SQLITE_DONE) {
            error = stepError(db_, rc);
            return false;
        }
        return true;
    }

    // Matches exactly and with case: entities_ uses std::string's own ordering, so "company" does
    // not find "Company".
    bool hasEntity(const std::string& name) const { return entities_.count(name) > 0; }

    // The rows of an entity in primary-key order; its table is that of the root of
    // its entity tree, the rows of its own kind picked by Z_ENT.
    std::optional<std::vector<Row>> rows(const std::string& entity, std::string& error) {
        auto it = entities_.find(entity);
        if (it == entities_.end()) {
            error = "It has no entity " + entity + ".";
            return std::nullopt;
        }
        std::string root = entity;
        int64_t super = it->second.super;
        // Follows Z_SUPER until it reaches 0, the mark of a root. If Service has ent 5 and super
        // 3, and ent 3 is Item with super 0, then the root is Item.
        for (int depth = 0; super != 0; ++depth) {
            auto parent = std::find_if(entities_.begin(), entities_.end(),
                                       [&](const auto& e) { return e.second.ent == super; });
            // A parent number that no entity carries, or a chain longer than the depth cap, stops
            // the read rather than guessing a table.
            if (parent == entities_.end() || depth > kMaximumEntityDepth) {
                error = "The entity " + entity + " has a parent it does not describe.";
                return std::nullopt;
            }
            root = parent->first;
            super = parent->second.super;
        }
        // Core Data keeps a whole entity tree in the table of its root: the root Company gives the
        // table "ZCOMPANY".
        std::string table = "Z" + upper(root);
        if (!isRealTable(db_, table)) {
            error = "The entity " + entity + " has no plain table of its own (" + table + ").";
            return std::nullopt;
        }
        // Binding Z_ENT keeps other kinds in the same tree out of the result, and ORDER BY Z_PK
        // gives a stable order that AppData's "last row" relies on.
        auto s = prepare(db_, "SELECT * FROM " + sqlIdentifier(table) + " WHERE Z_ENT = ? ORDER BY Z_PK");
        if (!s) {
            error = "The table " + table + " of the entity " + entity + " cannot be read: " + sqlite3_errmsg(db_);
            return std::nullopt;
        }
        sqlite3_bind_int64(s.get(), 1, it->second.ent);
        std::vector<Row> result;
        int rc;
        int columns = sqlite3_column_count(s.get());
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            // rowsRead_ and bytesRead_ add up across every rows() call on this Reader, so the
            // limits bound the whole import and not one table.
            if (++rowsRead_ > TabuletStore::kMaximumRows) {
                error = "It holds more rows than an import reads.";
                return std::nullopt;
            }
            Row row;
            for (int c = 0; c < columns; ++c) {
                bytesRead_ += sqlite3_column_bytes(s.get(), c);
                // Columns are keyed without regard to case; if two columns share a name, the later
                // one wins.
                row[sqlite3_column_name(s.get(), c)] = cellValue(s.get(), c);
            }
            if (bytesRead_ > TabuletStore::kMaximumBytes) {
                error = "It holds more data than an import reads.";
                return std::nullopt;
            }
            result.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            error = "The table " + table + " cannot be read: " + stepError(db_, rc);
            return std::nullopt;
        }
        // The column and index names are recorded only after a successful read, so relationColumn
        // for an entity must come after rows() for that entity.
        tableColumns_[entity] = columnsOf(table);
        indexedColumns_[entity] = indexedColumnsOf(table);
        return result;
    }

    // The column of the child entity that holds its parent's Z_PK: named after the
    // parent entity, else after one of the relationship's possible inverse names,
    // else the one indexed whole-number column no attribute accounts for.
    std::optional<std::string> relationColumn(const std::string& child, const std::string& parent,
                                              const std::vector<std::string>& inverses,
                                              const NameSet& attributes, const NameSet& taken) {
        // operator[] gives an empty set for an entity that was never read, and then no column is
        // found.
        const auto& columns = tableColumns_[child];
        // A column named in `taken` already links to another parent, which keeps the company link
        // of a Service from reusing its invoice column.
        auto has = [&](const std::string& c) { return columns.count(c) && !taken.count(c); };
        if (has("Z" + upper(parent))) return "Z" + upper(parent);
        for (const auto& inverse : inverses)
            if (has("Z" + upper(inverse))) return "Z" + upper(inverse);
        std::vector<std::string> candidates;
        // The fallback ignores Z_PK, Z_ENT, Z_OPT and the columns of known attributes. Two or more
        // remaining candidates are ambiguous, so the result is nothing.
        for (const auto& c : indexedColumns_[child]) {
            if (!has(c) || sameName(c, "Z_PK") || sameName(c, "Z_ENT") || sameName(c, "Z_OPT")) continue;
            if (attributes.count(c)) continue;
            candidates.push_back(c);
        }
        if (candidates.size() == 1) return candidates.front();
        return std::nullopt;
    }

private:
    NameSet columnsOf(const std::string& table) {
        NameSet names;
        // Column 1 of table_info is the column name. A failed prepare or step gives a partial or
        // empty set, with no error.
        if (auto s = prepare(db_, "PRAGMA table_info(" + sqlIdentifier(table) + ")"))
            while (sqlite3_step(s.get()) == SQLITE_ROW)
                if (auto n = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1))) names.insert(n);
        return names;
    }
    NameSet indexedColumnsOf(const std::string& table) {
        NameSet names;
        std::vector<std::string> indexes;
        if (auto s = prepare(db_, "PRAGMA index_list(" + sqlIdentifier(table) + ")"))
            while (sqlite3_step(s.get()) == SQLITE_ROW)
                if (auto n = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)))
                    if (isPlainName(n)) indexes.push_back(n);
        // Column 2 of index_info is the column name. It is NULL for an expression, and such an
        // entry is skipped.
        for (const auto& index : indexes)
            if (auto s = prepare(db_, "PRAGMA index_info(" + sqlIdentifier(index) + ")"))
                while (sqlite3_step(s.get()) == SQLITE_ROW)
                    if (auto n = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2))) names.insert(n);
        return names;
    }

    struct Entity {
        // The entity's own Z_ENT number; rows() binds it to pick this entity's rows.
        int64_t ent = 0;
        // The parent's Z_ENT, where 0 marks a root.
        int64_t super = 0;
    };
    sqlite3* db_;
    // Keyed by exact name, and filled only by loadEntities.
    std::map<std::string, Entity> entities_;
    // All columns of each read entity's table, for relationColumn.
    std::map<std::string, NameSet> tableColumns_;
    // Every column of each read entity's table that appears in some index.
    std::map<std::string, NameSet> indexedColumns_;
    // Rows read so far across all entities, checked against kMaximumRows.
    int64_t rowsRead_ = 0;
    // Cell bytes read so far across all entities, checked against kMaximumBytes after each row.
    int64_t bytesRead_ = 0;
};

// Typed reads of an attribute; anything unreadable is a missing value.
class Fields {
public:
    // Holds references to the row and the warning list, so both must outlive it. The entity name
    // starts each warning.
    Fields(const Row& row, std::vector<std::string>& warnings, std::string entity)
        : row_(row), warnings_(warnings), entity_(std::move(entity)) {}

    const Value* raw(const char* attribute) const {
        // The attribute "taxRate1" is looked up as column "ZTAXRATE1" without regard to case. A
        // missing column and a NULL cell both count as missing, with no warning.
        auto it = row_.find("Z" + upper(attribute));
        return it == row_.end() || it->second.isNone() ? nullptr : &it->second;
    }
    std::optional<std::string> text(const char* attribute) const {
        const Value* v = raw(attribute);
        if (!v) return std::nullopt;
        if (auto t = v->textValue()) {
            if (isValidUTF8(*t)) return *t;
            warn(attribute, "is not UTF-8 text");
            return std::nullopt;
        }
        // Numbers are accepted as text: an integer 42 gives "42", and a real gives Decimal's text
        // for it.
        if (auto i = v->integerValue()) return std::to_string(*i);
        if (auto d = v->doubleValue()) return Decimal::fromDouble(*d).text();
        warn(attribute, "is not a text");
        return std::nullopt;
    }
    std::optional<Date> date(const char* attribute) const {
        const Value* v = raw(attribute);
        if (!v) return std::nullopt;
        auto seconds = v->doubleValue() ? std::optional<double>(*v->doubleValue())
                       : v->integerValue() ? std::optional<double>(double(*v->integerValue()))
                                           : std::nullopt;
        // Only a finite number within ±1e12 seconds is taken, and text is never read as a date.
        if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > 1e12) {
            warn(attribute, "is not a date");
            return std::nullopt;
        }
        // Moves from the 2001 reference to the Unix epoch: a stored 0 becomes 978307200.
        return Date{*seconds + kReferenceDateOffset};
    }
    std::optional<bool> boolean(const char* attribute) const {
        const Value* v = raw(attribute);
        if (!v) return std::nullopt;
        // Any nonzero number is true, and text is never read as a boolean.
        if (auto i = v->integerValue()) return *i != 0;
        if (auto d = v->doubleValue()) return *d != 0;
        warn(attribute, "is not a boolean");
        return std::nullopt;
    }
    std::optional<int64_t> integer(const char* attribute) const {
        const Value* v = raw(attribute);
        if (!v) return std::nullopt;
        if (auto i = v->integerValue()) return *i;
        // A real is cut toward zero, so 2.9 gives 2; only a magnitude under 9e15 is taken, which
        // keeps the cast to int64_t in range.
        if (auto d = v->doubleValue(); d && std::isfinite(*d) && std::fabs(*d) < 9e15) return int64_t(*d);
        // Text counts only when it parses as a Decimal and toInt64 gives a value.
        if (auto t = v->textValue())
            if (auto parsed = Decimal::parse(*t))
                if (auto whole = parsed->toInt64()) return whole;
        warn(attribute, "is not a whole number");
        return std::nullopt;
    }
    // Decimals may be stored as text, an integer or a real; a real is read through
    // its shortest round-trip text, never through binary arithmetic.
    std::optional<Decimal> decimal(const char* attribute) const {
        const Value* v = raw(attribute);
        if (!v) return std::nullopt;
        std::optional<Decimal> d;
        // Tried in turn: text, integer, finite real, then a non-empty blob read as a keyed
        // archive. A NaN result is treated like a failed read.
        if (auto t = v->textValue())
            d = Decimal::parse(*t);
        else if (auto i = v->integerValue())
            d = Decimal(*i);
        else if (auto r = v->doubleValue(); r && std::isfinite(*r))
            d = Decimal::fromDouble(*r);
        else if (auto b = v->bytesValue(); b && !b->empty())
            if (auto archived = KeyedArchive::unarchive(*b)) d = archived->toDecimal();
        if (!d || d->isNaN()) {
            warn(attribute, "is not a number");
            return std::nullopt;
        }
        return d;
    }
    std::optional<Bytes> bytes(const char* attribute) const {
        const Value* v = raw(attribute);
        if (!v) return std::nullopt;
        // Text is not turned into bytes; any other type warns.
        if (auto b = v->bytesValue()) return *b;
        warn(attribute, "is not binary data");
        return std::nullopt;
    }
    void warn(const char* attribute, const std::string& why) const {
        // Gives, for example, "Invoice.taxRate1 is not a number; the field is left empty."
        warnings_.push_back(entity_ + "." + attribute + " " + why + "; the field is left empty.");
    }

private:
    const Row& row_;
    std::vector<std::string>& warnings_;
    std::string entity_;
};

NameSet columnsOfAttributes(std::initializer_list<const char*> attributes) {
    // {"date", "notes"} gives {"ZDATE", "ZNOTES"}; these columns are kept out of relationColumn's
    // fallback.
    NameSet columns;
    for (const char* a : attributes) columns.insert("Z" + upper(a));
    return columns;
}

// The attributes that serviceFrom reads. Their columns cannot be taken as a service's link to an
// invoice or a company.
const std::initializer_list<const char*> kServiceAttributes = {
    "uuid", "createdAt", "date", "hourlyRate", "notes", "rateType", "quantityCount", "totalFlatFeeCost",
    "summary", "taxable1", "taxable2", "totalTimeInSeconds"};
// The attributes that invoiceFrom reads, kept out of the search for an invoice's company column.
const std::initializer_list<const char*> kInvoiceAttributes = {
    "createdAt", "date",     "dueDate",  "dueOnReceipt", "invoiceNumber", "isTax2CalculatedWithTax1", "taxLabel1",
    "taxLabel2", "taxRate1", "taxRate2", "message",      "totalPaid",     "paidOn"};

int64_t primaryKey(const Row& row) {
    // Gives 0 when Z_PK is missing or is not an integer.
    auto it = row.find("Z_PK");
    return it != row.end() && it->second.integerValue() ? *it->second.integerValue() : 0;
}

TabuletService serviceFrom(const Row& row, std::vector<std::string>& warnings) {
    // Each field is read on its own, so a bad cell empties that field, adds a warning, and never
    // drops the row.
    Fields f(row, warnings, "Service");
    TabuletService s;
    s.pk = primaryKey(row);
    s.uuid = f.text("uuid");
    s.createdAt = f.date("createdAt");
    s.date = f.date("date");
    s.hourlyRate = f.decimal("hourlyRate");
    s.notes = f.text("notes");
    s.rateType = f.integer("rateType");
    s.quantityCount = f.decimal("quantityCount");
    s.totalFlatFeeCost = f.decimal("totalFlatFeeCost");
    s.summary = f.text("summary");
    s.taxable1 = f.boolean("taxable1");
    s.taxable2 = f.boolean("taxable2");
    s.totalTimeInSeconds = f.integer("totalTimeInSeconds");
    return s;
}

TabuletInvoice invoiceFrom(const Row& row, std::vector<std::string>& warnings) {
    Fields f(row, warnings, "Invoice");
    TabuletInvoice i;
    i.pk = primaryKey(row);
    i.createdAt = f.date("createdAt");
    i.date = f.date("date");
    i.dueDate = f.date("dueDate");
    i.dueOnReceipt = f.boolean("dueOnReceipt");
    i.invoiceNumber = f.text("invoiceNumber");
    i.isTax2CalculatedWithTax1 = f.boolean("isTax2CalculatedWithTax1");
    i.taxLabel1 = f.text("taxLabel1");
    i.taxLabel2 = f.text("taxLabel2");
    i.taxRate1 = f.decimal("taxRate1");
    i.taxRate2 = f.decimal("taxRate2");
    i.message = f.text("message");
    i.totalPaid = f.decimal("totalPaid");
    i.paidOn = f.date("paidOn");
    return i;
}

TabuletCompany companyFrom(const Row& row, std::vector<std::string>& warnings) {
    Fields f(row, warnings, "Company");
    TabuletCompany c;
    c.pk = primaryKey(row);
    // A company with no readable isCustomer flag counts as not a customer.
    c.isCustomer = f.boolean("isCustomer").value_or(false);
    c.abbreviation = f.text("abbreviation");
    c.addressBookUniqueID = f.text("addressBookUniqueID");
    c.addressLine1 = f.text("addressLine1");
    c.addressLine2 = f.text("addressLine2");
    c.addressLine3 = f.text("addressLine3");
    c.addressLine4 = f.text("addressLine4");
    c.attention = f.text("attention");
    c.createdAt = f.date("createdAt");
    c.defaultHourlyRate = f.decimal("defaultHourlyRate");
    c.defaultInvoiceDueDate = f.integer("defaultInvoiceDueDate");
    c.defaultInvoiceDueOnReciept = f.boolean("defaultInvoiceDueOnReciept");
    c.emailAddress = f.text("emailAddress");
    c.footerText = f.text("footerText");
    c.isTax2CalculatedWithTax1 = f.boolean("isTax2CalculatedWithTax1");
    c.name = f.text("name");
    c.nextInvoiceNumber = f.integer("nextInvoiceNumber");
    c.phoneNumber = f.text("phoneNumber");
    c.taxLabel1 = f.text("taxLabel1");
    c.taxLabel2 = f.text("taxLabel2");
    c.taxRate1 = f.decimal("taxRate1");
    c.taxRate2 = f.decimal("taxRate2");
    c.webAddress = f.text("webAddress");
    // Logo bytes are kept only when the archive gives image bytes. An archive that reads but holds
    // no bytes leaves the logo empty with no warning, while one that cannot be read adds a warning
    // with the reason.
    if (auto logo = f.bytes("logoData"); logo && !logo->empty()) {
        std::string why;
        auto image = KeyedArchive::unarchiveImageData(*logo, &why);
        if (image && image->bytesValue())
            c.logoImage = *image->bytesValue();
        else if (!image)
            f.warn("logoData", "cannot be read (" + why + ")");
    }
    return c;
}

std::optional<int64_t> foreignKey(const Row& row, const std::optional<std::string>& column) {
    // No link column, a missing cell or a non-integer cell all give no key, so the row matches no
    // parent.
    if (!column) return std::nullopt;
    auto it = row.find(*column);
    if (it == row.end() || !it->second.integerValue()) return std::nullopt;
    return *it->second.integerValue();
}

}  // namespace

int64_t TabuletStore::schemaVersionOfStore(const std::string& path) {
    // The budget is declared before the Database, so it outlives the connection whose progress
    // handler points to it.
    WorkBudget budget;
    Database db = openReadOnly(path, budget);
    // Every failure in this function gives 0: no regular file, no real Z_METADATA table, no first
    // row or no blob, an empty or oversized blob, a root that is not a dictionary, a missing key
    // or a value of another type.
    if (!db || !isRealTable(db.get(), "Z_METADATA")) return 0;
    auto s = prepare(db.get(), "SELECT Z_PLIST FROM Z_METADATA");
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW || sqlite3_column_type(s.get(), 0) != SQLITE_BLOB) return 0;
    auto bytes = static_cast<const char*>(sqlite3_column_blob(s.get(), 0));
    size_t length = size_t(sqlite3_column_bytes(s.get(), 0));
    if (!bytes || length == 0 || length > kMaximumMetadataBytes) return 0;
    PropertyListLimits limits;
    limits.maxBytes = kMaximumMetadataBytes;
    PlistPtr metadata = parsePropertyList(std::string_view(bytes, length), nullptr, limits);
    plist_t raw = metadata.get();
    if (!raw || plist_get_node_type(raw) != PLIST_DICT) return 0;
    plist_t version = plist_dict_get_item(raw, "DXTabuletSchemaVersion");
    if (!version) return 0;
    // An unsigned value is cast directly. A real must be finite and under 1e9 in magnitude, and is
    // cut toward zero. Text must parse as a whole number under 1,000,000,000, so "7" gives 7.
    switch (plist_get_node_type(version)) {
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(version, &v);
            return int64_t(v);
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(version, &d);
            return std::isfinite(d) && std::fabs(d) < 1e9 ? int64_t(d) : 0;
        }
        case PLIST_STRING: {
            uint64_t n = 0;
            const char* p = plist_get_string_ptr(version, &n);
            auto parsed = p ? Decimal::parse(std::string_view(p, n)) : std::nullopt;
            auto whole = parsed ? parsed->toInt64() : std::nullopt;
            return whole && *whole < 1'000'000'000 ? *whole : 0;
        }
        default: return 0;
    }
}

std::optional<TabuletData> TabuletStore::read(const std::string& path, std::string& error) {
    // Whatever the store holds, a failure to read it is an answer, never an abort.
    try {
        // Exceptions from allocation, parsing or value conversion anywhere in the read become
        // error text here.
        return readStore(path, error);
    } catch (const std::exception& e) {
        error = std::string("It cannot be read: ") + e.what();
        return std::nullopt;
    }
}

std::optional<TabuletData> TabuletStore::readStore(const std::string& path, std::string& error) {
    // Declared before the Database for the same reason as in schemaVersionOfStore: the progress
    // handler keeps its address.
    WorkBudget budget;
    Database db = openReadOnly(path, budget);
    if (!db) {
        error = "The file cannot be opened.";
        return std::nullopt;
    }
    TabuletData data;
    Reader reader(db.get());
    // Companies are required, since rows() fails when there is no Company entity. Invoices,
    // services and app data are read only when their entities exist.
    if (!reader.loadEntities(error)) return std::nullopt;

    auto companyRows = reader.rows("Company", error);
    if (!companyRows) return std::nullopt;
    for (const auto& row : *companyRows) data.companies.push_back(companyFrom(row, data.warnings));
    std::map<int64_t, size_t> companyByPk;
    // emplace keeps the first company for a repeated Z_PK. data.companies is not grown after this,
    // so these indices stay valid.
    for (size_t i = 0; i < data.companies.size(); ++i) companyByPk.emplace(data.companies[i].pk, i);
    // Gives nullptr for a missing key or for a key that matches no company.
    auto companyIndex = [&](std::optional<int64_t> pk) -> TabuletCompany* {
        auto it = pk ? companyByPk.find(*pk) : companyByPk.end();
        return it == companyByPk.end() ? nullptr : &data.companies[it->second];
    };

    // Filled only after every invoice has been pushed, because push_back can move a company's
    // invoices and leave earlier pointers dangling.
    std::map<int64_t, TabuletInvoice*> invoicesByPk;
    if (reader.hasEntity("Invoice")) {
        auto invoiceRows = reader.rows("Invoice", error);
        if (!invoiceRows) return std::nullopt;
        // Passes no taken columns, since an invoice links to only one parent here.
        auto toCompany = reader.relationColumn("Invoice", "Company", {"company", "client", "customer", "owner"},
                                               columnsOfAttributes(kInvoiceAttributes), {});
        if (!toCompany) {
            error = "Its invoices name no company.";
            return std::nullopt;
        }
        for (const auto& row : *invoiceRows) {
            TabuletCompany* owner = companyIndex(foreignKey(row, toCompany));
            if (!owner) continue;  // an invoice of no company is no one's to import
            owner->invoices.push_back(invoiceFrom(row, data.warnings));
        }
        for (auto& c : data.companies)
            for (auto& i : c.invoices) invoicesByPk[i.pk] = &i;
    }

    if (reader.hasEntity("Service")) {
        auto serviceRows = reader.rows("Service", error);
        if (!serviceRows) return std::nullopt;
        auto attributes = columnsOfAttributes(kServiceAttributes);
        // The invoice link is found first and then marked taken, so the company search cannot land
        // on the same column.
        auto toInvoice = reader.relationColumn("Service", "Invoice", {"invoice"}, attributes, {});
        NameSet taken;
        if (toInvoice) taken.insert(*toInvoice);
        auto toCompany =
            reader.relationColumn("Service", "Company", {"company", "client", "customer", "owner"}, attributes, taken);
        // One link is enough: a service with only an invoice link, or only a company link, is
        // still placed.
        if (!toCompany && !toInvoice) {
            error = "Its services name neither a company nor an invoice.";
            return std::nullopt;
        }
        for (const auto& row : *serviceRows) {
            TabuletService service = serviceFrom(row, data.warnings);
            // The service is copied into its invoice before being moved into its company, so a
            // service with both links appears in both lists and the copy is made before the move.
            // A service with neither match is dropped.
            if (auto invoicePk = foreignKey(row, toInvoice))
                if (auto it = invoicesByPk.find(*invoicePk); it != invoicesByPk.end())
                    it->second->services.push_back(service);
            if (TabuletCompany* owner = companyIndex(foreignKey(row, toCompany)))
                owner->services.push_back(std::move(service));
        }
    }

    if (reader.hasEntity("AppData")) {
        auto appRows = reader.rows("AppData", error);
        if (!appRows) return std::nullopt;
        // Only the last row in Z_PK order is used. An empty table leaves appData unset.
        if (!appRows->empty()) {
            Fields f(appRows->back(), data.warnings, "AppData");
            TabuletAppData app;
            app.nextInvoiceNumber = f.integer("nextInvoiceNumber");
            // The archive must unarchive to a list; any other result, or a failed read, leaves the
            // format unset and adds a warning.
            if (auto archive = f.bytes("invoiceNumberFormatData"); archive && !archive->empty()) {
                std::string why;
                auto list = KeyedArchive::unarchive(*archive, &why);
                if (list && list->listValue())
                    app.invoiceNumberFormat = *list->listValue();
                else
                    f.warn("invoiceNumberFormatData", "cannot be read (" + (list ? "not a list" : why) + ")");
            }
            data.appData = std::move(app);
        }
    }
    // Reaching here means every required read succeeded; field-level problems are in
    // data.warnings, not in `error`.
    return data;
}

}  // namespace vantalo
