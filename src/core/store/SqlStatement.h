#pragma once

#include <string>

struct sqlite3_stmt;

namespace vantalo {

// Holds one prepared statement. Closing finalizes it; destroying closes it.
class SqlStatement {
public:
    SqlStatement(sqlite3_stmt* statement, std::string query);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    sqlite3_stmt* statement() const { return statement_; }
    const std::string& query() const { return query_; }
    int useCount() const { return useCount_; }
    void setUseCount(int count) { useCount_ = count; }

    void close();
    void reset();
    // "<SqlStatement> N hit(s) for query SQL"
    std::string description() const;

private:
    sqlite3_stmt* statement_ = nullptr;
    std::string query_;
    int useCount_ = 0;
};

}  // namespace vantalo
