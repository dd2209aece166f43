/*
 * Backs a one-column, editable list of expense categories. Its rows come from the controller's
 * shown categories through source, and it owns a ListFollower built on the controller's category
 * list and this model. Each row shows and edits the category's name.
 */
#include "models/CategoryListModel.h"

#include "controllers/ExpenseViewController.h"
#include "model/DXExpenseCategory.h"
#include "widgets/Formatters.h"

namespace vantalo {

CategoryListModel::CategoryListModel(ExpenseViewController& controller, QObject* parent) : RecordTableModel(parent) {
    // The lambda holds controller by reference, so the controller must outlive this model.
    source = [&controller] { return asRecords(controller.shownExpenseCategories()); };
    // Listed by name, without the deleted ones.
    follower_ = std::make_unique<ListFollower<DXExpenseCategory>>(
        controller.expenseCategoryList(), *this, std::set<std::string, std::less<>>{"deletedOn", "name"});
}

std::shared_ptr<DXExpenseCategory> CategoryListModel::categoryAt(int row) const {
    // The cast does not check the record's type; it relies on source listing only categories.
    return std::static_pointer_cast<DXExpenseCategory>(recordAt(row));
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const {
    auto category = categoryAt(index.row());
    if (!category || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole)) return {};
    return toQString(category->name());
}

Qt::ItemFlags CategoryListModel::flags(const QModelIndex& index) const {
    return RecordTableModel::flags(index) | Qt::ItemIsEditable;
}

bool CategoryListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    auto category = categoryAt(index.row());
    if (!category || role != Qt::EditRole) return false;
    QString text = value.toString();
    // Empty text clears the name rather than storing an empty string. True is returned whenever a
    // category is at the row, even if the name is unchanged.
    category->setName(text.isEmpty() ? std::nullopt : std::optional(toStdString(text)));
    return true;
}

}  // namespace vantalo
