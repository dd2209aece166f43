#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/CompactDecimal.h"
#include "formats/Decimal.h"
#include "formats/PropertyTable.h"
#include "store/DXBaseObject.h"
#include "store/DXDatabase.h"
#include "store/RecordAllocator.h"
#include "store/Schema.h"
#include "store/SqlResultSet.h"

namespace vantalo {

// What one saveToDB did; the save job uses it to undo the flag changes of a
// transaction that is rolled back.
enum class SaveOutcome { Nothing, Inserted, Updated, Failed };

namespace columnread {
// The column mapping every record uses: NULL text is none; a date is read only
// when its value is greater than 0 (otherwise the field keeps its initial value);
// decimals travel as their text. A NULL decimal keeps its initial value rather
// than becoming NaN.
// Texts are copied once, straight from the row into the field (reusing a
// default's buffer), never through a temporary.
// Whether `text` is best assigned into `field`'s buffer. A short text goes into a
// fresh string's own bytes instead: assigned into a long default (an invoice row's
// "Line Item Description"), it would keep that default's heap block for the session.
inline bool reusesBuffer(const std::string& field, std::string_view text) {
    const size_t inlineCapacity = std::string().capacity();
    return text.size() > inlineCapacity || field.capacity() <= inlineCapacity;
}
inline void read(std::optional<std::string>& f, const SqlResultSet& rs, int i) {
    auto s = rs.textNoCopyForColumnIndex(i);
    if (!s)
        f.reset();
    else if (f && reusesBuffer(*f, *s))
        f->assign(*s);
    else
        f.emplace(*s);
}
inline void read(SparseText& f, const SqlResultSet& rs, int i) {
    if (auto s = rs.textNoCopyForColumnIndex(i))
        f = SparseText::loaded(*s);
    else
        f.reset();
}
inline void read(std::string& f, const SqlResultSet& rs, int i) {
    auto s = rs.textNoCopyForColumnIndex(i);
    if (!s) return;
    if (reusesBuffer(f, *s))
        f.assign(*s);
    else
        f = std::string(*s);
}
inline void read(bool& f, const SqlResultSet& rs, int i) { f = rs.boolForColumnIndex(i); }
inline void read(int32_t& f, const SqlResultSet& rs, int i) { f = rs.intForColumnIndex(i); }
inline void read(int64_t& f, const SqlResultSet& rs, int i) { f = rs.longLongIntForColumnIndex(i); }
inline void read(Date& f, const SqlResultSet& rs, int i) {
    double d = rs.doubleForColumnIndex(i);
    if (d > 0) f = Date{d};
}
inline void read(std::optional<Date>& f, const SqlResultSet& rs, int i) {
    double d = rs.doubleForColumnIndex(i);
    if (d > 0) f = Date{d};
}
inline void read(OptionalDate& f, const SqlResultSet& rs, int i) {
    double d = rs.doubleForColumnIndex(i);
    if (d > 0) f = Date{d};
}
inline void read(Decimal& f, const SqlResultSet& rs, int i) {
    if (auto s = rs.textNoCopyForColumnIndex(i)) f = Decimal::fromText(*s);
}
inline void read(CompactDecimal& f, const SqlResultSet& rs, int i) {
    if (auto s = rs.textNoCopyForColumnIndex(i)) f = Decimal::fromText(*s);
}
inline void read(RecordUUID& f, const SqlResultSet& rs, int i) {
    if (auto s = rs.textNoCopyForColumnIndex(i)) f = RecordUUID(*s);
}
inline void read(Bytes& f, const SqlResultSet& rs, int i) { f = rs.dataForColumnIndex(i); }
}  // namespace columnread

// Binds a record class's fields to the columns of its table, in table order, and
// runs the save and load protocol every record kind shares.
template <typename T>
class RecordMapping {
public:
    struct Field {
        std::string_view column;
        std::function<Value(const T&)> get;
        std::function<void(T&, const SqlResultSet&, int)> read;
    };

    // A field stored in its own column: `member` may belong to T or a base class.
    template <typename F, typename B>
    static Field column(std::string_view name, F B::*member) {
        static_assert(std::is_base_of_v<B, T>);
        return Field{name, [member](const T& r) { return ValueTraits<F>::toValue(r.*member); },
                     [member](T& r, const SqlResultSet& rs, int i) { columnread::read(r.*member, rs, i); }};
    }

    // Fields are matched to the table's columns by name; a column without a field
    // (or the reverse) is a programming error caught at first use.
    RecordMapping(const TableSpec& table, std::vector<Field> fields)
        : table_(table),
          insertSQL_(table.insertStatement()),
          updateSQL_(table.updateStatement()),
          selectSQL_(table.selectStatement()) {
        if (fields.size() != table.columns.size())
            throw std::logic_error("column count mismatch for table " + std::string(table.name));
        fields_.resize(table.columns.size());
        for (auto& f : fields) {
            int index = table.columnIndex(f.column);
            if (index < 0) throw std::logic_error("no column " + std::string(f.column) + " in " + std::string(table.name));
            fields_[size_t(index)] = std::move(f);
        }
        uuidIndex_ = table.columnIndex("uuid");
    }

    const TableSpec& table() const { return table_; }

    // Inserts a record not yet in the store, updates a changed one, else nothing.
    // A failed statement leaves both flags as they were; updatedOn keeps the new time.
    SaveOutcome saveToDB(T& record, DXDatabase& db, Date now) const {
        if (!record.hasBeenInsertedIntoDB()) {
            record.setUpdatedOn(now);
            std::vector<Value> values;
            values.reserve(fields_.size());
            for (const auto& f : fields_) values.push_back(f.get(record));
            if (!db.executeUpdate(insertSQL_, values)) return SaveOutcome::Failed;
            record.setHasChangedSinceSave(false);
            record.setHasBeenInsertedIntoDB(true);
            return SaveOutcome::Inserted;
        }
        if (record.hasChangedSinceSave()) {
            record.setUpdatedOn(now);
            std::vector<Value> values;
            values.reserve(fields_.size());
            for (size_t i = 0; i < fields_.size(); ++i)
                if (int(i) != uuidIndex_) values.push_back(fields_[i].get(record));
            values.push_back(Value(record.uuid()));
            if (!db.executeUpdate(updateSQL_, values)) return SaveOutcome::Failed;
            // Anything but one row means the store no longer holds this record as
            // loaded (a damaged uuid index, a row gone or doubled): the whole save fails.
            if (const int changed = db.changes(); changed != 1) {
                db.addTransactionError({-1, changed == 0 ? "no row of " + std::string(table_.name) + " has the uuid " +
                                                              record.uuid() +
                                                              " (the store or its index may be damaged)"
                                                        : std::to_string(changed) + " rows of " +
                                                              std::string(table_.name) + " have the uuid " +
                                                              record.uuid()});
                return SaveOutcome::Failed;
            }
            record.setHasChangedSinceSave(false);
            return SaveOutcome::Updated;
        }
        return SaveOutcome::Nothing;
    }

    // Reads every row (deleted ones too) into clean records. T is built from the
    // row's uuid (none: a fresh one drawn from `uuids`, else the empty text) and
    // the loading time; `prepare` sees each new record before its columns are read.
    std::vector<std::shared_ptr<T>> loadFromDB(DXDatabase& db, Date now, const std::function<void(T&)>& prepare = {},
                                               RandomSource* uuids = nullptr) const {
        std::vector<std::shared_ptr<T>> records;
        auto rs = db.executeQuery(selectSQL_);
        if (!rs) return records;
        while (rs->next()) {
            // The row's text goes straight into the record.
            std::optional<std::string_view> stored = rs->textNoCopyForColumnIndex(uuidIndex_);
            std::string fresh = !stored && uuids ? newUUID(*uuids) : std::string();
            const std::string_view uuid = stored ? *stored : std::string_view(fresh);
            std::shared_ptr<T> record;
            if constexpr (std::is_constructible_v<T, std::string_view, Date, ForLoading>)
                record = std::allocate_shared<T>(RecordAllocator<T>(), uuid, now, ForLoading{});
            else
                record = std::allocate_shared<T>(RecordAllocator<T>(), uuid, now);
            if (prepare) prepare(*record);
            for (size_t i = 0; i < fields_.size(); ++i)
                if (int(i) != uuidIndex_) fields_[i].read(*record, *rs, int(i));
            record->setHasChangedSinceSave(false);
            record->setHasBeenInsertedIntoDB(true);
            records.push_back(std::move(record));
        }
        return records;
    }

private:
    const TableSpec& table_;
    std::vector<Field> fields_;
    std::string insertSQL_, updateSQL_, selectSQL_;
    int uuidIndex_ = -1;
};

}  // namespace vantalo
