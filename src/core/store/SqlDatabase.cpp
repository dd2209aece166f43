/*
 * Wraps one SQLite connection: opening and closing it, preparing and binding statements, stepping
 * updates, handing queries to result sets, and tracking the last and the first failure. Every
 * execute call goes through prepare, which marks the connection in use, reuses or prepares the
 * statement and binds the values; the caller then steps or wraps the statement and clears the
 * mark. With caching on, statements are kept in a map by SQL text and reset between uses;
 * otherwise updates finalize theirs and queries pass theirs to the result set. Busy answers are
 * retried by shouldRetryAfterBusy, a rule the result sets share.
 */
#include "store/SqlDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/Logger.h"
#include "store/SqlResultSet.h"
#include "store/SqlStatement.h"

namespace vantalo {

namespace {
constexpr useconds_t kBusyWaitMicroseconds = 20;

bool isBusy(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; }
}  // namespace

// When cached is set the handle belongs to the cache and is only reset; otherwise the caller must
// finalize it or hand it to a new holder.
struct SqlDatabase::Prepared {
    sqlite3_stmt* handle = nullptr;
    std::shared_ptr<SqlStatement> cached;  // the cache's holder, when one exists
};

SqlDatabase::SqlDatabase(std::string path, Logger& logger) : databasePath_(std::move(path)), logger_(logger) {}

SqlDatabase::~SqlDatabase() { close(); }

std::string SqlDatabase::description() const { return "<SqlDatabase: " + databasePath_ + ">"; }

std::string SqlDatabase::sqliteLibVersion() { return sqlite3_libversion(); }

// Statements still open keep a connection alive until they are finalized, so
// the handle is never closed under them.
void SqlDatabase::CloseConnection::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

bool SqlDatabase::open() {
    if (db_) return true;
    sqlite3* handle = nullptr;
    // One connection is used by one thread at a time: without SQLite's own mutex,
    // each column read of a load skips a lock and an unlock.
    int rc = sqlite3_open_v2(databasePath_.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // SQLite may return a handle even when opening fails, so it is taken into db_ before the
    // check, and the reset below closes it through the deleter.
    db_.reset(handle);
    if (rc != SQLITE_OK) {
        // There is no usable connection, so the message comes from the code alone; a failed open
        // also counts as the first failure.
        lastResult_ = {rc, sqlite3_errstr(rc)};
        firstFailure_ = lastResult_;
        logger_.log("error opening!: " + std::to_string(rc));
        db_.reset();
        return false;
    }
    // Applied only here, so changing busyWaitMilliseconds on an open connection does nothing until
    // it is reopened.
    if (busyWaitMilliseconds > 0) sqlite3_busy_timeout(db_.get(), busyWaitMilliseconds);
    lastResult_ = {};
    firstFailure_ = {};
    return true;
}

int SqlDatabase::changes() const { return db_ ? sqlite3_changes(db_.get()) : 0; }

// Success codes, DONE and ROW included, clear lastResult_ but never firstFailure_.
void SqlDatabase::noteResult(int rc) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) {
        lastResult_ = {};
        return;
    }
    // Read now: the connection's message belongs to this call only until the next one.
    lastResult_ = {rc, db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc)};
    if (!firstFailure_.code) firstFailure_ = lastResult_;
}

// With a SQLite busy timeout the wait has already happened, so it gives up at once. Otherwise it
// sleeps and allows busyRetryTimeout + 1 retries: with 3, the checks see retries 0 to 3 and retry,
// and the fifth busy answer gives up; 0 retries without limit. lastAttempts_ counts the tries.
bool SqlDatabase::shouldRetryAfterBusy(int& retries, const char* operation, int line) {
    if (busyWaitMilliseconds > 0) {
        // SQLite has already waited the bounded time.
        logger_.log(std::string(operation) + ":" + std::to_string(line) + " Database busy (" + databasePath_ + ")");
        logger_.log("Database busy");
        return false;
    }
    usleep(kBusyWaitMicroseconds);
    if (busyRetryTimeout != 0 && retries++ > busyRetryTimeout) {
        logger_.log(std::string(operation) + ":" + std::to_string(line) + " Database busy (" + databasePath_ + ")");
        logger_.log("Database busy");
        return false;
    }
    ++lastAttempts_;
    return true;
}

// Cached statements are closed first, since an open statement makes sqlite3_close answer busy. If
// busy answers outlast the retry limit, db_ keeps the handle and inTransaction_ is left as is, and
// the destructor's call tries again.
void SqlDatabase::close() {
    clearCachedStatements();
    if (!db_) return;
    int retries = 0;
    lastAttempts_ = 1;
    while (true) {
        int rc = sqlite3_close(db_.get());
        if (isBusy(rc)) {
            usleep(kBusyWaitMicroseconds);
            if (busyRetryTimeout != 0 && retries++ > busyRetryTimeout) {
                logger_.log(std::string("close:") + std::to_string(__LINE__));
                logger_.log("Database busy, unable to close");
                return;  // the handle is kept
            }
            continue;
        }
        if (rc != SQLITE_OK) logger_.log("error closing!: " + std::to_string(rc));
        break;
    }
    (void)db_.release();  // closed above
    inTransaction_ = false;
}

// Turning caching off closes and drops every cached statement; turning it on starts from whatever
// the cache holds and fills it as statements run.
void SqlDatabase::setShouldCacheStatements(bool value) {
    shouldCacheStatements_ = value;
    if (!value) clearCachedStatements();
}

void SqlDatabase::clearCachedStatements() {
    for (auto& [sql, statement] : cachedStatements_) statement->close();
    cachedStatements_.clear();
}

// Gives 0 while inUse() is true, which covers an execute call in progress and also an open
// transaction.
int64_t SqlDatabase::lastInsertRowId() const {
    if (inUse()) return 0;
    return db_ ? sqlite3_last_insert_rowid(db_.get()) : 0;
}

// Does nothing unless logsErrors is set; crashOnErrors acts only then, throwing logic_error with
// the code and message.
void SqlDatabase::logError(std::string_view sql) {
    if (!logsErrors) return;
    std::string text = "DB Error: " + std::to_string(lastErrorCode()) + " \"" + lastErrorMessage() + "\"";
    logger_.log(text);
    logger_.log("DB Query: " + std::string(sql));
    if (crashOnErrors) throw std::logic_error(text);
}

// STATIC tells SQLite not to copy text and blobs, so the caller's values must live until the
// statement has stepped: executeUpdate steps inside the call, while executeQuery steps later and
// asks for copies. Dates bind as a double of seconds since 1970, and bools as 0 or 1.
bool SqlDatabase::bindValue(sqlite3_stmt* statement, int index, const Value& value, bool transient) {
    auto lifetime = transient ? SQLITE_TRANSIENT : SQLITE_STATIC;
    switch (value.kind()) {
        case Value::Kind::None: return sqlite3_bind_null(statement, index) == SQLITE_OK;
        case Value::Kind::Bytes: {
            const Bytes& b = *value.bytesValue();
            // An empty buffer is still a (zero-length) blob, not NULL.
            static const uint8_t empty = 0;
            return sqlite3_bind_blob(statement, index, b.empty() ? &empty : b.data(), int(b.size()), lifetime) ==
                   SQLITE_OK;
        }
        case Value::Kind::Date:
            return sqlite3_bind_double(statement, index, value.dateValue()->secondsSince1970) == SQLITE_OK;
        case Value::Kind::Bool: return sqlite3_bind_int64(statement, index, *value.boolValue() ? 1 : 0) == SQLITE_OK;
        case Value::Kind::Integer: return sqlite3_bind_int64(statement, index, *value.integerValue()) == SQLITE_OK;
        case Value::Kind::Double: return sqlite3_bind_double(statement, index, *value.doubleValue()) == SQLITE_OK;
        case Value::Kind::Text: {
            const std::string& t = *value.textValue();
            return sqlite3_bind_text(statement, index, t.data(), int(t.size()), lifetime) == SQLITE_OK;
        }
        default: {
            // Decimals travel as their canonical text, so amounts stay exact in the file.
            std::string text = value.description();
            return sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        }
    }
}

// Clears the last result, then refuses a nested call or a closed connection with a log line but no
// error code. On success inUse_ stays true and every value is bound, so the caller must clear
// inUse_.
std::optional<SqlDatabase::Prepared> SqlDatabase::prepare(std::string_view sql, std::span<const Value> values,
                                                          const char* operation, bool transientValues) {
    lastResult_ = {};
    if (inUse_) {
        logger_.log("The SqlDatabase " + description() + " is currently in use.");
        return std::nullopt;
    }
    if (!db_) {
        logger_.log("The SqlDatabase " + description() + " is not open.");
        return std::nullopt;
    }
    inUse_ = true;
    if (traceExecution) logger_.log(description() + " " + operation + ": " + std::string(sql));

    Prepared p;
    if (shouldCacheStatements_) {
        auto it = cachedStatements_.find(sql);
        if (it != cachedStatements_.end()) {
            p.cached = it->second;
            p.handle = p.cached->statement();
            // A cached statement may still hold the previous call's position and values, so both
            // are cleared before rebinding.
            sqlite3_reset(p.handle);
            sqlite3_clear_bindings(p.handle);
        }
    }
    if (!p.handle) {
        int retries = 0;
        lastAttempts_ = 1;
        while (true) {
            int rc = sqlite3_prepare_v2(db_.get(), sql.data(), int(sql.size()), &p.handle, nullptr);
            if (isBusy(rc)) {
                // A partly prepared handle is dropped before the retry, so no statement is left
                // behind by a busy attempt.
                sqlite3_finalize(p.handle);
                p.handle = nullptr;
                if (!shouldRetryAfterBusy(retries, operation, __LINE__)) {
                    noteResult(rc);
                    inUse_ = false;
                    return std::nullopt;
                }
                continue;
            }
            if (rc != SQLITE_OK) {
                noteResult(rc);
                // logError can throw when crashOnErrors is set; on that path the handle is
                // finalized and inUse_ cleared too before the exception goes on.
                try {
                    logError(sql);
                } catch (...) {
                    sqlite3_finalize(p.handle);
                    inUse_ = false;
                    throw;
                }
                sqlite3_finalize(p.handle);
                inUse_ = false;
                return std::nullopt;
            }
            break;
        }
    }
    // SQL holding no statement, such as whitespace only, prepares to a null handle and so expects
    // zero values.
    int expected = p.handle ? sqlite3_bind_parameter_count(p.handle) : 0;
    if (expected != int(values.size())) {
        logger_.log("DB Error: " + std::to_string(values.size()) + " value(s) given for " + std::to_string(expected) +
                    " placeholder(s)");
        logger_.log("DB Query: " + std::string(sql));
        // A cached handle stays in the cache; only a newly prepared one is finalized.
        if (!p.cached) sqlite3_finalize(p.handle);
        inUse_ = false;
        return std::nullopt;
    }
    for (int i = 0; i < expected; ++i) {
        if (traceExecution) logger_.log("obj: " + values[i].description());
        bindValue(p.handle, i + 1, values[i], transientValues);
    }
    return p;
}

std::unique_ptr<SqlResultSet> SqlDatabase::executeQuery(std::string_view sql, std::span<const Value> values) {
    // The rows are stepped after this call returns, so bound values are copied.
    auto p = prepare(sql, values, "executeQuery", true);
    if (!p) return nullptr;
    // The holder shares the handle between the cache and the result set, which steps it after this
    // call returns; inUse_ is cleared here even though the result set is still open.
    std::shared_ptr<SqlStatement> holder = p->cached;
    if (!holder) {
        holder = std::make_shared<SqlStatement>(p->handle, std::string(sql));
        if (shouldCacheStatements_) cachedStatements_.emplace(std::string(sql), holder);
    }
    holder->setUseCount(holder->useCount() + 1);
    auto result = std::make_unique<SqlResultSet>(this, holder, std::string(sql));
    inUse_ = false;
    return result;
}

// Steps once, so a statement that yields rows counts as done after its first row. Busy steps go
// through the shared retry rule; any other failure is noted and logged with its kind.
bool SqlDatabase::executeUpdate(std::string_view sql, std::span<const Value> values) {
    auto p = prepare(sql, values, "executeUpdate", false);
    if (!p) return false;
    sqlite3_stmt* handle = p->handle;

    int retries = 0;
    lastAttempts_ = 1;
    int rc = SQLITE_DONE;
    while (handle) {
        rc = sqlite3_step(handle);
        if (isBusy(rc)) {
            if (!shouldRetryAfterBusy(retries, "executeUpdate", __LINE__)) {
                noteResult(rc);
                break;
            }
            continue;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            noteResult(rc);
            std::string detail = std::to_string(rc) + ": " + lastResult_.message;
            if (rc == SQLITE_ERROR)
                logger_.log("Error calling sqlite3_step (" + detail + ") SQLITE_ERROR");
            else if (rc == SQLITE_MISUSE)
                logger_.log("Error calling sqlite3_step (" + detail + ") SQLITE_MISUSE");
            else
                logger_.log("Unknown error calling sqlite3_step (" + detail + ") eu");
            logger_.log("DB Query: " + std::string(sql));
        }
        break;
    }

    std::shared_ptr<SqlStatement> holder = p->cached;
    // With caching on, a newly prepared statement joins the cache even after a failed step, and is
    // then reset instead of finalized.
    if (shouldCacheStatements_ && !holder && handle) {
        holder = std::make_shared<SqlStatement>(handle, std::string(sql));
        cachedStatements_.emplace(std::string(sql), holder);
    }
    int closeRc;
    if (holder) {
        holder->setUseCount(holder->useCount() + 1);
        closeRc = handle ? sqlite3_reset(handle) : SQLITE_OK;
        sqlite3_clear_bindings(handle);
    } else {
        closeRc = handle ? sqlite3_finalize(handle) : SQLITE_OK;
    }
    inUse_ = false;
    // Only when the step recorded nothing, so the step's own message is not replaced by the
    // reset's.
    if (lastResult_.code == 0) noteResult(closeRc);
    // The reset or finalize repeats the step's error code, so a failed step is false.
    return closeRc == SQLITE_OK && (rc == SQLITE_DONE || rc == SQLITE_ROW);
}

// Takes the exclusive lock from the start; the flag changes only on success, so a failed begin,
// commit or rollback leaves inTransaction() as it was.
bool SqlDatabase::beginTransaction() {
    bool ok = executeUpdate("BEGIN EXCLUSIVE TRANSACTION;");
    if (ok) inTransaction_ = true;
    return ok;
}

bool SqlDatabase::beginDeferredTransaction() {
    bool ok = executeUpdate("BEGIN DEFERRED TRANSACTION;");
    if (ok) inTransaction_ = true;
    return ok;
}

bool SqlDatabase::commit() {
    bool ok = executeUpdate("COMMIT TRANSACTION;");
    if (ok) inTransaction_ = false;
    return ok;
}

bool SqlDatabase::rollback() {
    bool ok = executeUpdate("ROLLBACK TRANSACTION;");
    if (ok) inTransaction_ = false;
    return ok;
}

// Only prepares the query and closes it without reading a row, so it shows that the connection
// answers and its schema can be read.
bool SqlDatabase::goodConnection() {
    if (!db_) return false;
    auto rs = executeQuery("select name from sqlite_master where type='table'");
    if (!rs) return false;
    rs->close();
    return true;
}

namespace {
// Reads the first row only; a failed prepare and an empty result both give the fallback, so a
// count query that fails reads as 0.
template <typename T, typename Read>
T singleValue(SqlDatabase& db, std::string_view sql, std::initializer_list<Value> values, T fallback, Read read) {
    auto rs = db.executeQuery(sql, values);
    if (!rs) return fallback;
    T result = fallback;
    if (rs->next()) result = read(*rs);
    rs->close();
    return result;
}
}  // namespace

// Each wrapper reads column 0 with its own reader and fallback: none, 0, false, 0.0 or empty
// bytes.
std::optional<std::string> SqlDatabase::stringForQuery(std::string_view sql, std::initializer_list<Value> values) {
    return singleValue<std::optional<std::string>>(*this, sql, values, std::nullopt,
                                                   [](SqlResultSet& rs) { return rs.stringForColumnIndex(0); });
}
int SqlDatabase::intForQuery(std::string_view sql, std::initializer_list<Value> values) {
    return singleValue<int>(*this, sql, values, 0, [](SqlResultSet& rs) { return rs.intForColumnIndex(0); });
}
long SqlDatabase::longForQuery(std::string_view sql, std::initializer_list<Value> values) {
    return singleValue<long>(*this, sql, values, 0L, [](SqlResultSet& rs) { return rs.longForColumnIndex(0); });
}
bool SqlDatabase::boolForQuery(std::string_view sql, std::initializer_list<Value> values) {
    return singleValue<bool>(*this, sql, values, false, [](SqlResultSet& rs) { return rs.boolForColumnIndex(0); });
}
double SqlDatabase::doubleForQuery(std::string_view sql, std::initializer_list<Value> values) {
    return singleValue<double>(*this, sql, values, 0.0, [](SqlResultSet& rs) { return rs.doubleForColumnIndex(0); });
}
Bytes SqlDatabase::dataForQuery(std::string_view sql, std::initializer_list<Value> values) {
    return singleValue<Bytes>(*this, sql, values, Bytes(), [](SqlResultSet& rs) { return rs.dataForColumnIndex(0); });
}

}  // namespace vantalo
