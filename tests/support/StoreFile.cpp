#include "support/StoreFile.h"

#include <sqlite3.h>

namespace vantalo::test {

StoreCell firstCell(const std::string& storePath, const std::string& sql) {
    sqlite3* db = nullptr;
    StoreCell cell;
    if (sqlite3_open_v2(storePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            cell.hasRow = true;
            if (const unsigned char* t = sqlite3_column_text(stmt, 0)) cell.text = reinterpret_cast<const char*>(t);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return cell;
}

int storeInt(const std::string& storePath, const std::string& sql) {
    StoreCell cell = firstCell(storePath, sql);
    if (!cell.hasRow) return -1;
    return cell.text ? std::stoi(*cell.text) : 0;
}

std::string storeExec(const std::string& storePath, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open(storePath.c_str(), &db) != SQLITE_OK) error = "cannot open " + storePath;
    char* message = nullptr;
    if (error.empty() && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        error = message ? message : "error";
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

}  // namespace vantalo::test
