/*
 * Keeps a record's extra named text fields in a map allocated on first use, and stores them in one
 * side table keyed by record uuid and field name. setObservedSideField wraps SideFields::set so
 * the record's observer hears the old value. The sidetable functions create, read, rewrite and
 * empty that table, and save deletes a record's rows before inserting its current map.
 */
#include "store/SideFields.h"

#include "store/DXBaseObject.h"
#include "store/DXDatabase.h"
#include "store/SqlResultSet.h"

namespace vantalo {

std::optional<std::string> SideFields::get(std::string_view name) const {
    if (!fields_) return std::nullopt;
    auto it = fields_->find(name);
    if (it == fields_->end()) return std::nullopt;
    return it->second;
}

// Returns false before allocating when nothing changes, so clearing an absent field leaves a
// never-used record with no map and no save work.
bool SideFields::set(std::string_view name, std::optional<std::string> value) {
    if (get(name) == value) return false;
    if (!fields_) fields_ = std::make_unique<Map>();
    if (value) {
        auto it = fields_->find(name);
        if (it == fields_->end())
            fields_->emplace(std::string(name), std::move(*value));
        else
            it->second = std::move(*value);
    } else {
        // Reached only for a field that exists, since two equal none values returned above; the
        // map stays allocated even when emptied.
        fields_->erase(fields_->find(name));
    }
    return true;
}

void setObservedSideField(DXBaseObject& record, SideFields& fields, std::string_view key,
                          std::optional<std::string> value) {
    // Read before the set, so the observer receives the prior value, or an empty Value when the
    // field was absent.
    std::optional<std::string> old = fields.get(key);
    if (old == value) return;
    fields.set(key, std::move(value));
    if (RecordObserver* observer = record.observer())
        observer->recordDidChange(record, key, old ? Value(*old) : Value());
}

namespace sidetable {

void ensureTable(DXDatabase& db) {
    db.executeUpdate(
        "create table if not exists einvoice_fields (recordUUID text not null, fieldName text not null, "
        "fieldValue text, primary key (recordUUID, fieldName))");
}

// intForQuery gives 0 when the query fails, so a failed check reads the same as a missing table.
bool tableExists(DXDatabase& db) {
    return db.intForQuery("select count(*) from sqlite_master where type = 'table' and name = 'einvoice_fields'") > 0;
}

std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> loadAll(DXDatabase& db) {
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> rows;
    if (!tableExists(db)) return rows;
    auto rs = db.executeQuery("select recordUUID, fieldName, fieldValue from einvoice_fields");
    if (!rs) return rows;
    while (rs->next()) {
        auto uuid = rs->stringForColumnIndex(0);
        auto name = rs->stringForColumnIndex(1);
        auto value = rs->stringForColumnIndex(2);
        // A row with any column read as none is dropped instead of loaded.
        if (!uuid || !name || !value) continue;
        rows[*uuid].emplace_back(std::move(*name), std::move(*value));
    }
    return rows;
}

void save(DXDatabase& db, std::string_view uuid, const SideFields& fields) {
    if (!fields.mayHaveStoredRows()) return;
    db.executeUpdate("delete from einvoice_fields where recordUUID = ?", {Value(std::string(uuid))});
    if (const SideFields::Map* map = fields.fields())
        for (const auto& [name, value] : *map)
            db.executeUpdate("insert into einvoice_fields (recordUUID, fieldName, fieldValue) values (?, ?, ?)",
                             {Value(std::string(uuid)), Value(name), Value(value)});
}

void clear(DXDatabase& db) {
    if (tableExists(db)) db.executeUpdate("delete from einvoice_fields");
}

}  // namespace sidetable
}  // namespace vantalo
