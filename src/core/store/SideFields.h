#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/Value.h"

namespace vantalo {

class DXBaseObject;
class DXDatabase;

// Fields a record keeps beyond its table's columns (the electronic-invoice data),
// stored as name/text rows of one side table in the same file, so the record
// tables (and the schema version older copies of the program check) stay as
// they are. Empty until a field is set or loaded: one pointer per record.
class SideFields {
public:
    using Map = std::map<std::string, std::string, std::less<>>;

    SideFields() = default;
    SideFields(const SideFields& other) : fields_(other.fields_ ? std::make_unique<Map>(*other.fields_) : nullptr) {}
    SideFields& operator=(const SideFields& other) {
        if (this != &other) fields_ = other.fields_ ? std::make_unique<Map>(*other.fields_) : nullptr;
        return *this;
    }
    SideFields(SideFields&&) noexcept = default;
    SideFields& operator=(SideFields&&) noexcept = default;

    std::optional<std::string> get(std::string_view name) const;
    // None removes the field. True when the value changed.
    bool set(std::string_view name, std::optional<std::string> value);
    // Once a field was set or loaded the record's rows may exist in the store, so
    // its saves rewrite them (also after the last field was cleared).
    bool mayHaveStoredRows() const { return fields_ != nullptr; }
    const Map* fields() const { return fields_.get(); }

private:
    std::unique_ptr<Map> fields_;
};

// Sets a side field of `record` as an observed edit: its owner hears the key and
// the old value (change tracking, undo) exactly as for a column field.
void setObservedSideField(DXBaseObject& record, SideFields& fields, std::string_view key,
                          std::optional<std::string> value);

namespace sidetable {

inline constexpr std::string_view tableName = "einvoice_fields";

// Creates the side table where it is missing (a new store, or one written by a
// release without it); an older release ignores the extra table.
void ensureTable(DXDatabase& db);
bool tableExists(DXDatabase& db);
// Every row, by record uuid; empty when the table is missing.
std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> loadAll(DXDatabase& db);
// Rewrites the record's rows inside the caller's transaction; a failed statement
// is collected by the store like any other.
void save(DXDatabase& db, std::string_view uuid, const SideFields& fields);
// Removes every row (the data generator replaces the whole data set).
void clear(DXDatabase& db);

}  // namespace sidetable
}  // namespace vantalo
