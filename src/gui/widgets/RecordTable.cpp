#include "widgets/RecordTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <algorithm>
#include <sstream>
#include <string>

#include "widgets/FormattedItemDelegate.h"
#include "widgets/FormattedLineEdit.h"
#include "widgets/Formatters.h"
#include "SettingKeys.h"
#include "platform/Settings.h"

namespace vantalo {

namespace {
// The rows a column fit measures, and the first width of a table: those a person
// sees first, as the header does for its own fit.
constexpr int kFittedRows = 100;
constexpr int kMeasuredRows = kFittedRows;
}  // namespace

bool RecordTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool editing = QTableView::edit(index, trigger, event);
    if (editing) editing_ = index;
    return editing;
}

void RecordTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    auto* field = qobject_cast<FormattedLineEdit*>(editor);
    // Escape gives the text up; a hidden editor (its sheet closed) goes with its window.
    const bool keep = field && field->isRefused() && hint != QAbstractItemDelegate::RevertModelCache &&
                      field->isVisible() && editing_.isValid();
    if (!keep) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    if (field->isActiveWindow()) QApplication::beep();
    // Another cell may already be current (a click): bring the edited one back once
    // the click is done with, and the keys back to its editor.
    QMetaObject::invokeMethod(
        this,
        [this, at = editing_, kept = QPointer<QWidget>(editor)] {
            if (!kept || !at.isValid()) return;
            if (currentIndex() != QModelIndex(at)) selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            kept->setFocus();
        },
        Qt::QueuedConnection);
}

QTableView* makeRecordTable(QWidget* parent, const char* objectName, const QString& accessibleName,
                            QAbstractItemModel* model, const Formatters& formatters, int stretchColumn,
                            QAbstractItemDelegate* delegate) {
    auto* table = new RecordTableView(parent);
    table->setObjectName(objectName);
    table->setAccessibleName(accessibleName);
    table->setModel(model);
    if (delegate)
        delegate->setParent(table);
    else
        delegate = new FormattedItemDelegate(formatters, table);
    table->setItemDelegate(delegate);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    table->verticalHeader()->hide();
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    auto* header = table->horizontalHeader();
    // A fit measures the rows in sight and a few beyond, not a thousand: years of
    // records made every view switch wait for the widths of rows nobody sees.
    header->setResizeContentsPrecision(kFittedRows);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(stretchColumn, QHeaderView::Stretch);
    // The header fits its columns to their contents only when its sections change, not
    // when rows come and go: setting a mode again asks it for a (deferred, coalesced)
    // fit, so a client's name is not cut down to the width of the word "Client". New
    // rows and a new set of rows or columns refit; an edit of a row does not (each
    // edit, and each tick of a running timer, measured the whole table again).
    auto refit = [header, stretchColumn] { header->setSectionResizeMode(stretchColumn, QHeaderView::Stretch); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, header, refit);
    QObject::connect(model, &QAbstractItemModel::modelReset, header, refit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, header, refit);
    QObject::connect(model, &QAbstractItemModel::columnsInserted, header, refit);
    QObject::connect(model, &QAbstractItemModel::columnsRemoved, header, refit);
    return table;
}

void enableSorting(QTableView* table, RecordTableModel* model, Settings& settings) {
    auto* header = table->horizontalHeader();
    const std::string key = std::string(windowkey::tableSortOrderPrefix) + table->objectName().toStdString();
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (const Value stored = settings.valueForKey(key); const std::string* text = stored.textValue()) {
        std::istringstream in(*text);
        int c = -1, o = 0;
        if (in >> c >> o && c >= 0 && c < model->columnCount() && (o == 0 || o == 1)) {
            column = c;
            order = o == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
        }
    }
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(column, order);
    table->setSortingEnabled(true);
    model->sort(column, order);
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, table, [&settings, key](int c, Qt::SortOrder o) {
        settings.setValueForKey(key, Value(std::to_string(c) + " " + (o == Qt::DescendingOrder ? "1" : "0")));
    });
}


int recordTableFullWidth(const QTableView* table) {
    const QAbstractItemModel* model = table->model();
    QStyleOptionViewItem option;
    option.initFrom(table);
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
    // The rows a person sees first are measured, as the header does for its own
    // fit: a client with years of invoices must not make the first show wait.
    const int rows = std::min(model->rowCount(), kMeasuredRows);
    for (int column = 0; column < model->columnCount(); ++column) {
        int widest = table->horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < rows; ++row)
            widest = std::max(widest, table->itemDelegate()->sizeHint(option, model->index(row, column)).width());
        // The grid line and the header's own margins beside the text.
        width += widest + (table->showGrid() ? 1 : 0) + table->fontMetrics().averageCharWidth();
    }
    return width;
}

}  // namespace vantalo
