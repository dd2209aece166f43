#include "models/RecordTableModel.h"

#include "models/RowSync.h"

namespace vantalo {

void RecordTableModel::setRecords(const std::vector<Record>& records) {
    struct Ops {
        RecordTableModel& m;
        void beginRemove(size_t first, size_t last) { m.beginRemoveRows({}, int(first), int(last)); }
        void endRemove() { m.endRemoveRows(); }
        void beginInsert(size_t first, size_t last) { m.beginInsertRows({}, int(first), int(last)); }
        void endInsert() { m.endInsertRows(); }
        void beginMove(size_t from, size_t to) { m.beginMoveRows({}, int(from), int(from), {}, int(to)); }
        void endMove() { m.endMoveRows(); }
    } ops{*this};
    forget(nullptr);
    syncRows(rows_, records, ops);
    reindex();
}

void RecordTableModel::recordChanged(const DXBaseObject* record) {
    forget(record);
    int row = rowOf(record);
    if (row < 0 || columnCount() == 0) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void RecordTableModel::redrawAll() {
    forget(nullptr);
    if (rows_.empty() || columnCount() == 0) return;
    emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount() - 1));
}

RecordTableModel::Record RecordTableModel::recordAt(int row) const {
    if (row < 0 || row >= int(rows_.size())) return nullptr;
    return rows_[size_t(row)];
}

int RecordTableModel::rowOf(const DXBaseObject* record) const {
    auto it = rowByRecord_.find(record);
    return it == rowByRecord_.end() ? -1 : it->second;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

void RecordTableModel::reindex() {
    rowByRecord_.clear();
    for (size_t i = 0; i < rows_.size(); ++i) rowByRecord_[rows_[i].get()] = int(i);
}

}  // namespace vantalo
