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
// A click on a header sorts the rows here, by the raw value of the column
// (`sortKey`: figures as numbers, dates as dates), not through a proxy model:
// the views address their rows by the model's own indexes, and the rows keep the
// sorted order through every later change of the list.
class RecordTableModel : public QAbstractTableModel {
public:
    using Record = std::shared_ptr<DXBaseObject>;
    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(const std::vector<Record>& records);
    // Column -1: the order of the list itself.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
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
    // What a column sorts by: a number (amounts, dates as seconds, hours), a text
    // (compared as a person reads it, numbers in it by value) or none (first).
    // By default the value of the record's property `sortProperty(column)`.
    virtual QVariant sortKey(const DXBaseObject& record, int column) const;
    virtual const char* sortProperty(int /*column*/) const { return nullptr; }

private:
    void reindex();
    // The records in the chosen order (stable: equal keys keep the list's order).
    std::vector<Record> sorted(const std::vector<Record>& records) const;

    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // The list as given, for going back to its order.
    std::vector<Record> given_;

    std::vector<Record> rows_;
    std::unordered_map<const DXBaseObject*, int> rowByRecord_;
};

// The list a typed model is given.
template <class T>
std::vector<RecordTableModel::Record> asRecords(const std::vector<std::shared_ptr<T>>& list) {
    return std::vector<RecordTableModel::Record>(list.begin(), list.end());
}

}  // namespace vantalo
