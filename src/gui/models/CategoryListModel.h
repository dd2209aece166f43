/*
 * Declares the category list model: a flat, one-column RecordTableModel over DXExpenseCategory
 * records. It owns the ListFollower it is paired with.
 */
#pragma once

#include <memory>

#include "model/DXExpenseCategory.h"
#include "models/ListFollower.h"
#include "models/RecordTableModel.h"

namespace vantalo {

class ExpenseViewController;

// The expense categories of the active business, as the source list shows them.
class CategoryListModel : public RecordTableModel {
    Q_OBJECT
public:
    explicit CategoryListModel(ExpenseViewController& controller, QObject* parent = nullptr);
    std::shared_ptr<DXExpenseCategory> categoryAt(int row) const;
    // Only the root has a column, so no row has children and the model stays a flat list.
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    std::unique_ptr<ListFollower<DXExpenseCategory>> follower_;
};

}  // namespace vantalo
