/*
 * Keeps a table model's rows as a sorted copy of the list it is given and maps each record back to
 * its row. setRecords stores the list as given, sorts it and hands the difference to syncRows,
 * which reports each removal, move and insertion through the Ops callbacks; sort reorders the
 * current rows in one layout change and carries persistent indexes across it. Both rebuild
 * rowByRecord_ with reindex after rows_ changes, and rowOf reads only that map, so every change to
 * rows_ must be followed by reindex. Keys from sortKey compare with invalid first, then numbers,
 * then texts.
 */
#include "models/RecordTableModel.h"

#include <QCollator>
#include <algorithm>
#include <cmath>

#include "models/RowSync.h"

namespace vantalo {

namespace {

// Numbers before texts, none first; texts as a person reads them ("INV-9" before "INV-10").
int compareKeys(const QVariant& a, const QVariant& b, const QCollator& collator) {
    // When either key is invalid the result is the difference of their validity: two invalid keys
    // tie at 0; invalid against valid gives 0 - 1 = -1, so the empty sorts first.
    if (!a.isValid() || !b.isValid()) return int(a.isValid()) - int(b.isValid());
    const bool aText = a.typeId() == QMetaType::QString, bText = b.typeId() == QMetaType::QString;
    // A text against a number: the text sorts after.
    if (aText != bText) return aText ? 1 : -1;
    if (aText) return collator.compare(a.toString(), b.toString());
    // Testing < both ways leaves equal values at 0, so stable_sort keeps them in the list's order.
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace

QVariant RecordTableModel::sortKey(const DXBaseObject& record, int column) const {
    const char* property = sortProperty(column);
    if (!property) return {};
    const Value v = record.valueForKey(property);
    // Texts become QString from their UTF-8 bytes with the explicit length.
    if (const auto* t = v.textValue()) return QString::fromUtf8(t->data(), qsizetype(t->size()));
    // Dates sort as numbers by their seconds.
    if (const auto* d = v.dateValue()) return d->secondsSince1970;
    // A decimal that is not a number has no place among numbers: it sorts with the empty.
    if (auto n = v.toDouble(); n && v.isNumber() && !std::isnan(*n)) return *n;
    // Any other value has no key and sorts with the empty.
    return {};
}

std::vector<RecordTableModel::Record> RecordTableModel::sorted(const std::vector<Record>& records) const {
    // Column -1, or any column past the last, gives the list back in the order it was given.
    if (sortColumn_ < 0 || sortColumn_ >= columnCount()) return records;
    std::vector<std::pair<QVariant, Record>> keyed;
    keyed.reserve(records.size());
    // A null record gets an invalid key instead of being read.
    for (const auto& r : records) keyed.emplace_back(r ? sortKey(*r, sortColumn_) : QVariant(), r);
    QCollator collator;
    // Numeric mode compares digit runs by value, so "INV-9" sorts before "INV-10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
        const int c = compareKeys(x.first, y.first, collator);
        // Descending flips the comparison instead of reversing the result, so equal keys keep the
        // list's order either way.
        return descending ? c > 0 : c < 0;
    });
    std::vector<Record> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

void RecordTableModel::sort(int column, Qt::SortOrder order) {
    // The same column and order again change nothing.
    if (column == sortColumn_ && order == sortOrder_) return;
    sortColumn_ = column;
    sortOrder_ = order;
    const std::vector<Record> wanted = sorted(given_);
    // When the new order matches the current rows, no layout signals are sent.
    if (wanted == rows_) return;
    // One change of layout: selections and open editors follow their records.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The record behind each persistent index is noted before rows_ changes, so it can be found in
    // its new row afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<Record> records;
    records.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) records.push_back(recordAt(i.row()));
    rows_ = wanted;
    reindex();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
        // A null record, or one no longer among the rows, maps to an invalid index, which drops
        // that persistent index.
        const int row = records[size_t(k)] ? rowOf(records[size_t(k)].get()) : -1;
        after.append(row < 0 ? QModelIndex() : index(row, before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RecordTableModel::setRecords(const std::vector<Record>& records) {
    // The unsorted list is kept so that sort(-1) can restore its order.
    given_ = records;
    struct Ops {
        RecordTableModel& m;
        void beginRemove(size_t first, size_t last) { m.beginRemoveRows({}, int(first), int(last)); }
        void endRemove() { m.endRemoveRows(); }
        void beginInsert(size_t first, size_t last) { m.beginInsertRows({}, int(first), int(last)); }
        void endInsert() { m.endInsertRows(); }
        void beginMove(size_t from, size_t to) { m.beginMoveRows({}, int(from), int(from), {}, int(to)); }
        void endMove() { m.endMoveRows(); }
    } ops{*this};
    // Cached figures of every row are dropped before the rows change.
    forget(nullptr);
    // syncRows edits rows_ in place, one signalled step at a time, until it equals the sorted
    // list.
    syncRows(rows_, sorted(records), ops);
    // Row numbers changed, so the record-to-row map is rebuilt only after the sync.
    reindex();
}

void RecordTableModel::recordChanged(const DXBaseObject* record) {
    // The cache is dropped before dataChanged so the repaint recomputes the row.
    forget(record);
    int row = rowOf(record);
    // A record not shown, or a model without columns, emits nothing.
    if (row < 0 || columnCount() == 0) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void RecordTableModel::redrawAll() {
    forget(nullptr);
    if (rows_.empty() || columnCount() == 0) return;
    emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount() - 1));
}

RecordTableModel::Record RecordTableModel::recordAt(int row) const {
    // An out-of-range row gives null; the typed accessors pass that null on.
    if (row < 0 || row >= int(rows_.size())) return nullptr;
    return rows_[size_t(row)];
}

int RecordTableModel::rowOf(const DXBaseObject* record) const {
    auto it = rowByRecord_.find(record);
    return it == rowByRecord_.end() ? -1 : it->second;
}

// The table is flat: a valid parent has no rows.
int RecordTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

void RecordTableModel::reindex() {
    rowByRecord_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) rowByRecord_[rows_[i].get()] = int(i);
}

}  // namespace vantalo
