#pragma once

#include <QAbstractTableModel>
#include <QModelIndex>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "store/DXBaseObject.h"

namespace vantalo {

// A table over the records a view shows. It follows its list: `setRecords`
// inserts, moves and removes just the rows that differ, and `recordChanged`
// redraws the one row of a record, so selections and open editors survive.
class RecordTableModel : public QAbstractTableModel {
public:
    using Record = std::shared_ptr<DXBaseObject>;
    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(const std::vector<Record>& records);
    // Where the shown list comes from; resync() brings the rows to it.
    std::function<std::vector<Record>()> source;
    void resync() {
        if (source) setRecords(source());
    }
    void recordChanged(const DXBaseObject* record);
    // Redraws every row (a formatter or a derived column changed for all).
    void redrawAll();

    const std::vector<Record>& records() const { return rows_; }
    Record recordAt(int row) const;
    int rowOf(const DXBaseObject* record) const;

    int rowCount(const QModelIndex& parent = {}) const override;

protected:
    // What a model keeps of a record's row (figures worth not recomputing on every
    // paint) is out of date: one record's, or every row's when `record` is null.
    virtual void forget(const DXBaseObject* /*record*/) {}

private:
    void reindex();

    std::vector<Record> rows_;
    std::unordered_map<const DXBaseObject*, int> rowByRecord_;
};

// The list a typed model is given.
template <class T>
std::vector<RecordTableModel::Record> asRecords(const std::vector<std::shared_ptr<T>>& list) {
    return std::vector<RecordTableModel::Record>(list.begin(), list.end());
}

}  // namespace vantalo
