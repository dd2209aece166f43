#pragma once

#include <QString>

class QTableView;
class QWidget;

namespace vantalo {

class AppController;
class LineItemDelegate;
class LineItemTableModel;
struct Formatters;

// The line-item table of the invoice edit sheet and of the blueprint panel: a record
// table edited through the line-item delegate, whose category column offers the
// active business's expense categories.
QTableView* makeLineItemTable(QWidget* parent, const char* objectName, const QString& accessibleName,
                              LineItemTableModel* model, AppController& app, const Formatters& formatters);
LineItemDelegate* lineItemDelegateOf(const QTableView* table);

}  // namespace vantalo
