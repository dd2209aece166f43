/*
 * Drives the invoice table over the controller's shown invoices, with overdue invoices marked by
 * colour, icon, tool tip and accessible text. data reads each row's overdue flag, formatted total
 * and amount due through figuresOf, which caches them per invoice pointer. forget drops one entry
 * or all of them. keptUntil_ drops all of them once the clock reaches the earliest moment a kept
 * row could turn overdue.
 */
#include "models/InvoiceTableModel.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <cmath>

#include "controllers/InvoiceViewController.h"
#include "platform/Clock.h"
#include "widgets/Formatters.h"

namespace vantalo {

namespace {
// A red that reads on the window's background, light or dark.
QColor overdueColor() {
    // Example: a Base lightness of 40 counts as dark and gives the light red; 200 gives the deep
    // one.
    const bool dark = QApplication::palette().color(QPalette::Base).lightness() < 128;
    return dark ? QColor(255, 120, 110) : QColor(180, 30, 20);
}
}  // namespace

InvoiceTableModel::InvoiceTableModel(InvoiceViewController& controller, const Formatters& formatters,
                                     const Clock& clock, QObject* parent)
    : RecordTableModel(parent), formatters_(formatters), clock_(clock) {
    source = [&controller] { return asRecords(controller.shownInvoices()); };
    // The filter reads the deletion mark, the order the number.
    follower_ = std::make_unique<ListFollower<DXInvoice>>(controller.invoiceList(), *this,
                                                          std::set<std::string, std::less<>>{"deletedOn", "invoiceNumber", "status"});
}

std::shared_ptr<DXInvoice> InvoiceTableModel::invoiceAt(int row) const {
    return std::static_pointer_cast<DXInvoice>(recordAt(row));
}

int InvoiceTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant InvoiceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole && (section == Total || section == AmountDue))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case Number: return tr("Number");
    case Client: return tr("Client");
    case Status: return tr("Status");
    case Sent: return tr("Sent");
    case Due: return tr("Due");
    case Total: return tr("Total");
    case AmountDue: return tr("Amount Due");
    case Reminder: return tr("Reminder");
    }
    return {};
}

void InvoiceTableModel::forget(const DXBaseObject* record) {
    // A null record clears the whole cache; otherwise only that invoice's entry goes.
    if (record)
        figures_.erase(record);
    else
        figures_.clear();
}

const InvoiceTableModel::Figures& InvoiceTableModel::figuresOf(const DXInvoice& invoice) const {
    // Checked before the lookup, so a stale overdue flag is not served once the clock reaches
    // keptUntil_; every row is then recomputed.
    if (keptUntil_ && clock_.now() >= *keptUntil_) {
        figures_.clear();
        keptUntil_.reset();
    }
    if (auto it = figures_.find(&invoice); it != figures_.end()) return it->second;
    Figures f;
    f.overdue = invoice.isOverdue();
    f.total = formatters_.display(FieldKind::Currency, Value(invoice.totalCost()));
    // Nothing is due on an invoice not yet sent.
    if (invoice.isPublished()) f.amountDue = formatters_.display(FieldKind::Currency, Value(invoice.totalDue()));
    // When a kept "not overdue" runs out: after the due date (or, due on receipt, at
    // once), and never within a day of sending, as the invoice reckons it.
    std::optional<Date> after = invoice.dueOnReceipt() ? std::nullopt : invoice.dueDate();
    // Example: sent day 1 at noon and due day 1 gives day 2 at noon. Due on receipt gives the
    // sending time plus a day. An unsent invoice keeps its due date, if any.
    if (invoice.sentDate() && (after || invoice.dueOnReceipt()))
        after = std::max(after.value_or(*invoice.sentDate()), invoice.sentDate()->addingSeconds(86400));
    // Only published rows not yet overdue lower keptUntil_: kept rows with times day 5 and day 3
    // leave it at day 3.
    if (!f.overdue && invoice.isPublished() && after && (!keptUntil_ || *after < *keptUntil_)) keptUntil_ = *after;
    // unordered_map keeps element references valid across later inserts, so the returned reference
    // survives other rows' lookups until forget or the clock clears the map.
    return figures_.emplace(&invoice, std::move(f)).first->second;
}

QVariant InvoiceTableModel::data(const QModelIndex& index, int role) const {
    auto invoice = invoiceAt(index.row());
    if (!invoice) return {};
    const int column = index.column();
    // Computed for every role, so the first paint of a row fills its cache entry.
    const Figures& figures = figuresOf(*invoice);
    const bool overdue = figures.overdue;
    if (role == Qt::TextAlignmentRole && (column == Total || column == AmountDue))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && overdue && (column == Due || column == AmountDue)) return overdueColor();
    if (role == Qt::DecorationRole && overdue && column == Number)
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // Applies to every column of an overdue row.
    if (role == Qt::ToolTipRole && overdue) return tr("Overdue");
    if (role == Qt::AccessibleTextRole && column == Number && overdue)
        return tr("%1, overdue").arg(toQString(invoice->invoiceNumber()));
    if (role != Qt::DisplayRole) return {};
    switch (column) {
    case Number: return toQString(invoice->invoiceNumber());
    case Client: return toQString(invoice->invoiceOfClientName());
    case Status: return tr(invoice->status().c_str());
    case Sent: return formatters_.display(FieldKind::Date, Value(invoice->sentDate()));
    case Due:
        if (invoice->dueDate()) return formatters_.display(FieldKind::Date, Value(invoice->dueDate()));
        // The cell is blank when the invoice has neither a due date nor due on receipt.
        return invoice->dueOnReceipt() ? tr(invoicetext::dueOnReceipt) : QString();
    case Total: return figures.total;
    case AmountDue: return figures.amountDue;
    case Reminder: {
        const int level = reminderLevelOf ? reminderLevelOf(*invoice) : 0;
        // Level 0, or no reminderLevelOf, shows nothing.
        return level ? tr("Level %1").arg(level) : QString();
    }
    }
    return {};
}

}  // namespace vantalo
