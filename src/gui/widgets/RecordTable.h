#pragma once

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QString>
#include <QTableView>
#include <algorithm>
#include <memory>
#include <vector>

#include "models/RecordTableModel.h"

class QAbstractItemDelegate;
class QAbstractItemModel;
class QWidget;

namespace vantalo {

struct Formatters;
class Settings;

// A table whose cell editor keeps a refused value until it is mended or given up
// (Escape): clicking another cell or field beeps and leaves the editor as it is,
// so text a person typed never vanishes without a word.
class RecordTableView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QPersistentModelIndex editing_;
};

// The table every record view shows: whole rows selected, cells edited through the
// formatters (or through `delegate`, which the table takes), columns sized to their
// contents and one column taking the rest.
QTableView* makeRecordTable(QWidget* parent, const char* objectName, const QString& accessibleName,
                            QAbstractItemModel* model, const Formatters& formatters, int stretchColumn,
                            QAbstractItemDelegate* delegate = nullptr);

// Sorts the table by a click on a column's header (a third click goes back to the
// list's own order), and keeps the order chosen in the settings under the table's name.
void enableSorting(QTableView* table, RecordTableModel* model, Settings& settings);

// The width a table needs to show every column of its first rows uncut, frame and
// vertical scroll bar included.
int recordTableFullWidth(const QTableView* table);

// The records of a table's selected rows, top to bottom.
template <class T>
std::vector<std::shared_ptr<T>> selectedRecords(const QTableView* table, const RecordTableModel* model) {
    QModelIndexList rows = table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::shared_ptr<T>> records;
    for (const QModelIndex& i : rows)
        if (auto record = std::static_pointer_cast<T>(model->recordAt(i.row()))) records.push_back(std::move(record));
    return records;
}

// Selects exactly the whole rows of these records (those the table shows).
template <class Records>
void selectRecords(QTableView* table, const RecordTableModel* model, const Records& records) {
    QItemSelection selection;
    const int lastColumn = model->columnCount() - 1;
    for (const auto& record : records)
        if (int row = model->rowOf(record.get()); row >= 0)
            selection.select(model->index(row, 0), model->index(row, lastColumn));
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

}  // namespace vantalo
