#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "model/DXInvoice.h"
#include "models/ListFollower.h"
#include "models/RecordTableModel.h"

namespace vantalo {

class Clock;
class InvoiceViewController;
struct Formatters;

// The selected client's invoices, highest number first: number, status, sent,
// due, total and the amount still due; overdue ones are marked.
class InvoiceTableModel : public RecordTableModel {
    Q_OBJECT
public:
    enum Column { Number, Client, Status, Sent, Due, Total, AmountDue, Reminder, ColumnCount };

    InvoiceTableModel(InvoiceViewController& controller, const Formatters& formatters, const Clock& clock,
                      QObject* parent = nullptr);

    std::shared_ptr<DXInvoice> invoiceAt(int row) const;
    // The level of an invoice's last payment reminder (0: none); set by the view.
    std::function<int(const DXInvoice&)> reminderLevelOf;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    void forget(const DXBaseObject* record) override;
    const char* sortProperty(int column) const override {
        switch (column) {
        case Number: return "invoiceNumber";
        case Client: return "invoiceOfClientName";
        case Status: return "status";
        case Sent: return "sentDate";
        case Due: return "dueDate";
        case Total: return "totalCost";
        case AmountDue: return "totalDue";
        }
        return nullptr;
    }

private:
    // An invoice's figures sum every line and payment, and a paint asks for them
    // once per column and role: each row's are computed once and kept until the
    // invoice, its lines, a payment, a formatter or the hour of a due date changes.
    struct Figures {
        bool overdue = false;
        QString total;
        QString amountDue;
    };
    const Figures& figuresOf(const DXInvoice& invoice) const;

    const Formatters& formatters_;
    const Clock& clock_;
    mutable std::unordered_map<const DXBaseObject*, Figures> figures_;
    // The earliest due date among the kept rows not yet overdue: once the clock
    // passes it, the overdue marks kept are out of date.
    mutable std::optional<Date> keptUntil_;
    std::unique_ptr<ListFollower<DXInvoice>> follower_;
};

}  // namespace vantalo
