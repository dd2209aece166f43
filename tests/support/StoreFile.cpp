/*
 * Reads and changes SQLite store files, each call through a short-lived connection of its own.
 * firstCell opens the file read-only and steps one row, and storeInt builds on it. storeExec opens
 * the file read-write to run statements. damageRootPageOf looks up the page through storeInt and
 * then writes zeros into the file directly, bypassing SQLite.
 */
#include "support/StoreFile.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantalo::test {

StoreCell firstCell(const std::string& storePath, const std::string& sql) {
    sqlite3* db = nullptr;
    StoreCell cell;
    if (sqlite3_open_v2(storePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // Only the first row is stepped. A failed open, prepare or step leaves hasRow false.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            cell.hasRow = true;
            // A NULL cell gives a null pointer and leaves text empty.
            if (const unsigned char* t = sqlite3_column_text(stmt, 0)) cell.text = reinterpret_cast<const char*>(t);
        }
        sqlite3_finalize(stmt);
    }
    // The handle is closed whether or not the open succeeded.
    sqlite3_close(db);
    return cell;
}

int storeInt(const std::string& storePath, const std::string& sql) {
    StoreCell cell = firstCell(storePath, sql);
    if (!cell.hasRow) return -1;
    // A NULL cell gives 0; stoi throws on text that does not start with a number.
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

void damageRootPageOf(const std::string& storePath, const std::string& table) {
    int page = storeInt(storePath, "select rootpage from sqlite_master where type = 'table' and name = '" + table + "'");
    int pageSize = storeInt(storePath, "pragma page_size");
    // Page 1 holds the schema, so a root below 2 is refused, as is the -1 returned when there is
    // no row.
    if (page < 2 || pageSize < 512) throw std::runtime_error("no root page of " + table + " in " + storePath);
    std::fstream f(storePath, std::ios::in | std::ios::out | std::ios::binary);
    // Pages are numbered from 1: page 3 with 4096-byte pages starts at byte 8192.
    f.seekp(std::streamoff(page - 1) * pageSize);
    std::string zeros(size_t(pageSize), '\0');
    f.write(zeros.data(), std::streamsize(zeros.size()));
}

std::string fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace vantalo::test
