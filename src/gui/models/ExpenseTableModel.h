#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/DXExpense.h"
#include "models/ListFollower.h"
#include "models/RecordTableModel.h"

namespace vantalo {

class ExpenseViewController;
struct Formatters;

// The Expenses table: date, category, cost type, rate, quantity, cost, note and
// the invoice row an expense came from. Rate and quantity are the two amount
// fields of the cost type: a fixed amount (no quantity), an hourly rate and hours,
// a unit price and a quantity, a rate per mile and the miles.
class ExpenseTableModel : public RecordTableModel {
    Q_OBJECT
public:
    enum Column { Date, Category, Type, Rate, Quantity, Cost, Note, Invoice, ColumnCount };

    ExpenseTableModel(ExpenseViewController& controller, const Formatters& formatters, QObject* parent = nullptr);

    std::shared_ptr<DXExpense> expenseAt(int row) const;
    // The invoice row an expense is related to, as the table shows it.
    std::function<QString(const std::string& lineItemUUID)> relatedRowText;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

protected:
    const char* sortProperty(int column) const override {
        switch (column) {
        case Date: return "date";
        case Category: return "expenseCategoryName";
        case Type: return "costTypeAsString";
        case Cost: return "cost";
        case Note: return "note";
        }
        return nullptr;
    }

private:
    const Formatters& formatters_;
    std::unique_ptr<ListFollower<DXExpense>> follower_;
};

}  // namespace vantalo
