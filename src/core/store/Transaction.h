#pragma once

#include <vector>

#include "store/DXDatabase.h"

namespace vantalo {

// One exclusive transaction on a store connection. It begins when made; commit()
// writes it only when no statement inside failed, else rolls back; leaving the
// scope without a commit (an early return, an exception) rolls back. After a
// failed commit the store is as it was before the begin, and errors() says why.
class Transaction {
public:
    // A transaction already open on the connection is left alone (its collected
    // errors too): this one then never begins.
    explicit Transaction(DXDatabase& db) : db_(db), active_(false) {
        if (db_.inTransaction()) {
            errors_ = {{-1, "a transaction is already open"}};
            return;
        }
        active_ = db_.beginTransaction();
        if (!active_) errors_ = failure();
    }
    ~Transaction() {
        if (active_) db_.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool began() const { return active_ || committed_; }
    // True when every statement succeeded and the commit did too.
    bool commit() {
        if (!active_) return committed_;
        if (db_.hadErrorDuringTransaction()) {
            errors_ = db_.transactionErrors();
            rollback();
            return false;
        }
        if (!db_.commit()) {
            errors_ = db_.transactionErrors();
            if (errors_.empty()) errors_ = failure();
            rollback();
            return false;
        }
        active_ = false;
        committed_ = true;
        return true;
    }
    void rollback() {
        if (!active_) return;
        db_.rollback();
        active_ = false;
    }
    // The statements' errors of a failed begin or commit.
    const std::vector<DatabaseError>& errors() const { return errors_; }

private:
    std::vector<DatabaseError> failure() const { return {{db_.lastErrorCode(), db_.lastErrorMessage()}}; }

    DXDatabase& db_;
    bool active_;
    bool committed_ = false;
    std::vector<DatabaseError> errors_;
};

}  // namespace vantalo
