#include "widgets/RecordTable.h"

#include <QHeaderView>
#include <QTableView>

#include "widgets/FormattedItemDelegate.h"
#include "widgets/Formatters.h"

namespace vantalo {

QTableView* makeRecordTable(QWidget* parent, const char* objectName, const QString& accessibleName,
                            QAbstractItemModel* model, const Formatters& formatters, int stretchColumn) {
    auto* table = new QTableView(parent);
    table->setObjectName(objectName);
    table->setAccessibleName(accessibleName);
    table->setModel(model);
    table->setItemDelegate(new FormattedItemDelegate(formatters, table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    table->verticalHeader()->hide();
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    auto* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(stretchColumn, QHeaderView::Stretch);
    return table;
}

}  // namespace vantalo
