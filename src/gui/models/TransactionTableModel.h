/*
 * Declares the Balance Sheet table model on the record table base, fed by a transaction view
 * controller and kept current by a list follower of transactions. It overrides the Qt model
 * methods for reading, formatting and editing cells, and maps each column to the transaction
 * property it sorts by.
 */
#pragma once

#include <memory>

#include "model/DXTransaction.h"
#include "models/ListFollower.h"
#include "models/RecordTableModel.h"

namespace vantalo {

class TransactionViewController;
struct Formatters;

// The Balance Sheet table: date, type, charge, payment, note. The charge cell
// of a payment and the payment cell of a charge cannot be edited.
class TransactionTableModel : public RecordTableModel {
    Q_OBJECT
public:
    // ColumnCount comes after the last column, so it equals five.
    enum Column { Date, Type, Charge, Payment, Note, ColumnCount };

    TransactionTableModel(TransactionViewController& controller, const Formatters& formatters,
                          QObject* parent = nullptr);
    std::shared_ptr<DXTransaction> transactionAt(int row) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

protected:
    // Each of the five columns sorts by a property of its own. A number outside the enum gets
    // nullptr.
    const char* sortProperty(int column) const override {
        switch (column) {
        case Date: return "transactionDate";
        case Type: return "transactionType";
        case Charge: return "chargeValue";
        case Payment: return "paymentValue";
        case Note: return "transactionNote";
        }
        return nullptr;
    }

private:
    // Held by reference, so both must outlive the model.
    TransactionViewController& controller_;
    const Formatters& formatters_;
    std::unique_ptr<ListFollower<DXTransaction>> follower_;
};

}  // namespace vantalo
