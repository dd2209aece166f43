#include "store/DXDatabase.h"

#include "store/SqlResultSet.h"

namespace vantalo {

DXDatabase::DXDatabase(std::string path, Logger& logger) : SqlDatabase(std::move(path), logger) {
    logsErrors = true;
    busyWaitMilliseconds = kStoreBusyWaitMilliseconds;
}

std::unique_ptr<SqlResultSet> DXDatabase::executeQuery(std::string_view sql, std::span<const Value> values) {
    auto rs = SqlDatabase::executeQuery(sql, values);
    storeError();
    return rs;
}

bool DXDatabase::executeUpdate(std::string_view sql, std::span<const Value> values) {
    bool ok = SqlDatabase::executeUpdate(sql, values);
    storeError();
    // A statement refused before SQLite saw it (in use, wrong number of values)
    // leaves no SQLite error; it is still an error of the transaction.
    if (!ok && !hadError()) transactionErrors_.push_back({-1, "statement not executed: " + std::string(sql)});
    return ok;
}

bool DXDatabase::beginTransaction() {
    clearTransactionErrors();
    return SqlDatabase::beginTransaction();
}

bool DXDatabase::beginDeferredTransaction() {
    clearTransactionErrors();
    return SqlDatabase::beginDeferredTransaction();
}

void DXDatabase::storeError() {
    if (hadError()) transactionErrors_.push_back({lastErrorCode(), lastErrorMessage()});
}

}  // namespace vantalo
