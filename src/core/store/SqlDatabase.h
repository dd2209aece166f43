#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vantalo {

class Logger;
class SqlResultSet;
class SqlStatement;

// One connection to a store file. Failures are results (false or null), with
// SQLite's code and message readable through lastErrorCode/lastErrorMessage and
// logged as the layer's log lines; nothing throws.
class SqlDatabase {
public:
    SqlDatabase(std::string path, Logger& logger);
    virtual ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    bool open();
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Values are bound to the placeholders 1, 2, 3 ... in order; their number must
    // equal the statement's placeholder count.
    virtual std::unique_ptr<SqlResultSet> executeQuery(std::string_view sql, std::span<const Value> values = {});
    virtual bool executeUpdate(std::string_view sql, std::span<const Value> values = {});
    std::unique_ptr<SqlResultSet> executeQuery(std::string_view sql, std::initializer_list<Value> values) {
        return executeQuery(sql, std::span<const Value>(values.begin(), values.size()));
    }
    bool executeUpdate(std::string_view sql, std::initializer_list<Value> values) {
        return executeUpdate(sql, std::span<const Value>(values.begin(), values.size()));
    }

    virtual bool beginTransaction();
    virtual bool beginDeferredTransaction();
    bool commit();
    bool rollback();

    // The failure of the last call, read from that call's own result code (SQLite
    // leaves its error code undefined after a success): 0 when it succeeded.
    int lastErrorCode() const { return lastResult_.code; }
    std::string lastErrorMessage() const { return lastResult_.code ? lastResult_.message : "not an error"; }
    // Notes a SQLite result code of a call made on this connection.
    void noteResult(int resultCode);
    bool hadError() const { return lastErrorCode() != 0; }
    // The first failure since the connection opened or the last clearFirstFailure():
    // a load runs many statements, and a damaged page shows as one failing step
    // among them that a later success would hide from lastErrorCode.
    int firstFailureCode() const { return firstFailure_.code; }
    const std::string& firstFailureMessage() const { return firstFailure_.message; }
    void clearFirstFailure() { firstFailure_ = {}; }
    int64_t lastInsertRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
    int changes() const;
    bool goodConnection();
    static std::string sqliteLibVersion();

    void setShouldCacheStatements(bool value);
    bool shouldCacheStatements() const { return shouldCacheStatements_; }
    void clearCachedStatements();

    std::optional<std::string> stringForQuery(std::string_view sql, std::initializer_list<Value> values = {});
    int intForQuery(std::string_view sql, std::initializer_list<Value> values = {});
    long longForQuery(std::string_view sql, std::initializer_list<Value> values = {});
    bool boolForQuery(std::string_view sql, std::initializer_list<Value> values = {});
    double doubleForQuery(std::string_view sql, std::initializer_list<Value> values = {});
    Bytes dataForQuery(std::string_view sql, std::initializer_list<Value> values = {});

    const std::string& databasePath() const { return databasePath_; }
    sqlite3* sqliteHandle() const { return db_.get(); }
    Logger& logger() const { return logger_; }
    std::string description() const;

    bool logsErrors = false;
    bool crashOnErrors = false;
    bool traceExecution = false;
    bool checkedOut = false;  // free for a pool owner; never read here
    int32_t busyRetryTimeout = 0;
    // When above 0, SQLite itself waits up to this long for another program's lock
    // (sleeping, not spinning) and the layer then gives up at once: a store held by
    // another program ends an operation within a bounded time instead of hanging.
    // Takes effect at open.
    int busyWaitMilliseconds = 0;

    // In use as callers see it: inside an execute call or a transaction.
    bool inUse() const { return inUse_ || inTransaction_; }
    bool inTransaction() const { return inTransaction_; }
    // How many attempts the last busy retry loop made (1 when never busy).
    int lastOperationAttempts() const { return lastAttempts_; }

    // Retry rule shared with result sets: true to try again after a busy answer.
    bool shouldRetryAfterBusy(int& retries, const char* operation, int line);

private:
    struct Prepared;
    std::optional<Prepared> prepare(std::string_view sql, std::span<const Value> values, const char* operation,
                                    bool transientValues);
    bool bindValue(sqlite3_stmt* statement, int index, const Value& value, bool transient);
    void logError(std::string_view sql);

    struct CloseConnection {
        void operator()(sqlite3* db) const;
    };
    struct CallResult {
        int code = 0;
        std::string message;
    };
    std::unique_ptr<sqlite3, CloseConnection> db_;
    CallResult lastResult_;
    CallResult firstFailure_;
    std::string databasePath_;
    Logger& logger_;
    bool inUse_ = false;
    bool inTransaction_ = false;
    bool shouldCacheStatements_ = false;
    std::map<std::string, std::shared_ptr<SqlStatement>, std::less<>> cachedStatements_;
    int lastAttempts_ = 0;
};

}  // namespace vantalo
