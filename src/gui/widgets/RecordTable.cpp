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
    // The header fits its columns to their contents only when its sections change, not
    // when rows come and go: setting a mode again asks it for a (deferred, coalesced)
    // fit, so a client's name is not cut down to the width of the word "Client".
    auto refit = [header, stretchColumn] { header->setSectionResizeMode(stretchColumn, QHeaderView::Stretch); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, header, refit);
    QObject::connect(model, &QAbstractItemModel::modelReset, header, refit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, header, refit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, header, refit);
    return table;
}

}  // namespace vantalo
