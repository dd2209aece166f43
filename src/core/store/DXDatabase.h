#pragma once

#include <string>
#include <vector>

#include "store/SqlDatabase.h"

namespace vantalo {

// How long a store operation waits for another program's lock before giving up.
inline constexpr int kStoreBusyWaitMilliseconds = 3000;

// One statement error collected during a transaction.
struct DatabaseError {
    int code = 0;
    std::string message;
};

// The store connection: logs errors, and collects every statement error between
// a begin and the next begin, so a job runs its statements without looking at
// each result and judges them once before commit.
class DXDatabase : public SqlDatabase {
public:
    DXDatabase(std::string path, Logger& logger);

    std::unique_ptr<SqlResultSet> executeQuery(std::string_view sql, std::span<const Value> values = {}) override;
    bool executeUpdate(std::string_view sql, std::span<const Value> values = {}) override;
    using SqlDatabase::executeQuery;
    using SqlDatabase::executeUpdate;

    bool beginTransaction() override;
    bool beginDeferredTransaction() override;

    void storeError();
    bool hadErrorDuringTransaction() const { return !transactionErrors_.empty(); }
    const std::vector<DatabaseError>& transactionErrors() const { return transactionErrors_; }
    void clearTransactionErrors() { transactionErrors_.clear(); }
    // A failure the job found itself (a statement that succeeded but did the wrong thing).
    void addTransactionError(DatabaseError error) { transactionErrors_.push_back(std::move(error)); }

private:
    std::vector<DatabaseError> transactionErrors_;
};

}  // namespace vantalo
