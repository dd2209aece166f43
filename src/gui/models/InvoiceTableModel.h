#pragma once

#include <memory>

#include "model/DXInvoice.h"
#include "models/ListFollower.h"
#include "models/RecordTableModel.h"

namespace vantalo {

class InvoiceViewController;
struct Formatters;

// The selected client's invoices, highest number first: number, status, sent,
// due, total and the amount still due; overdue ones are marked.
class InvoiceTableModel : public RecordTableModel {
    Q_OBJECT
public:
    enum Column { Number, Status, Sent, Due, Total, AmountDue, ColumnCount };

    InvoiceTableModel(InvoiceViewController& controller, const Formatters& formatters, QObject* parent = nullptr);

    std::shared_ptr<DXInvoice> invoiceAt(int row) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const Formatters& formatters_;
    std::unique_ptr<ListFollower<DXInvoice>> follower_;
};

}  // namespace vantalo
