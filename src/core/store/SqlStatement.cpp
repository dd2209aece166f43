/*
 * Owns one sqlite3_stmt. close() finalizes it and nulls the pointer, so a later close, reset or
 * the destructor does nothing to it. reset() rewinds it for another run.
 */
#include "store/SqlStatement.h"

#include <sqlite3.h>

namespace vantalo {

SqlStatement::SqlStatement(sqlite3_stmt* statement, std::string query)
    : statement_(statement), query_(std::move(query)) {}

SqlStatement::~SqlStatement() { close(); }

void SqlStatement::close() {
    if (statement_) sqlite3_finalize(statement_);
    statement_ = nullptr;
}

void SqlStatement::reset() {
    if (statement_) sqlite3_reset(statement_);
}

std::string SqlStatement::description() const {
    return "<SqlStatement> " + std::to_string(useCount_) + " hit(s) for query " + query_;
}

}  // namespace vantalo
