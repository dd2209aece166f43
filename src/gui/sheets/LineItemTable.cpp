/*
 * Builds the line-item table shared by the invoice edit sheet and the blueprint panel. It gives
 * the model a category source that is read again on each call, then hands the model, formatters
 * and a new line-item delegate to the common record-table builder. `lineItemDelegateOf` recovers
 * that delegate from a built table.
 */
#include "sheets/LineItemTable.h"

#include <QTableView>

#include "app/AppController.h"
#include "controllers/ExpenseViewController.h"
#include "model/DXExpenseCategory.h"
#include "models/LineItemTableModel.h"
#include "widgets/LineItemDelegate.h"
#include "widgets/RecordTable.h"

namespace vantalo {

QTableView* makeLineItemTable(QWidget* parent, const char* objectName, const QString& accessibleName,
                              LineItemTableModel* model, AppController& app, const Formatters& formatters) {
    // The lambda captures `app` by reference, so the controller must outlive the model that stores
    // it. Each call asks again for the active business's categories, so switching business changes
    // the choices.
    model->expenseCategories = [&app] {
        std::vector<std::pair<std::string, std::string>> list;
        for (const auto& c : app.expenseController().expenseCategoriesOfActiveBusiness())
            list.emplace_back(c->uuid(), c->name().value_or(""));
        return list;
    };
    return makeRecordTable(parent, objectName, accessibleName, model, formatters, LineItemTableModel::Description,
                           new LineItemDelegate(formatters));
}

LineItemDelegate* lineItemDelegateOf(const QTableView* table) {
    // `qobject_cast` yields null when the table's delegate is not a LineItemDelegate, for example
    // on a table not made by `makeLineItemTable`.
    return qobject_cast<LineItemDelegate*>(table->itemDelegate());
}

}  // namespace vantalo
