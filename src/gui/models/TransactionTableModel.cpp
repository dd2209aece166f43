/*
 * Implements the Balance Sheet table model. Rows are the controller's shown transactions, each
 * read back as a DXTransaction, and each cell is formatted for display or parsed on edit through
 * the shared formatters. flags decides which cells may change, and setData checks those flags
 * again before parsing, so a charge amount is only written on a charge and a payment amount only
 * on a payment. The list follower watches the controller's transaction list for changes to the two
 * listed properties.
 */
#include "models/TransactionTableModel.h"

#include "controllers/TransactionViewController.h"
#include "model/DXTransaction.h"
#include "widgets/FormattedItemDelegate.h"
#include "widgets/Formatters.h"

namespace vantalo {

TransactionTableModel::TransactionTableModel(TransactionViewController& controller, const Formatters& formatters,
                                             QObject* parent)
    : RecordTableModel(parent), controller_(controller), formatters_(formatters) {
    // Rows are the transactions the controller currently shows, converted to base records.
    source = [this] { return asRecords(controller_.shownTransactions()); };
    // Newest first: a new date may move the row.
    follower_ = std::make_unique<ListFollower<DXTransaction>>(
        controller_.transactionList(), *this, std::set<std::string, std::less<>>{"deletedOn", "transactionDate"});
}

std::shared_ptr<DXTransaction> TransactionTableModel::transactionAt(int row) const {
    // The cast assumes every record is a DXTransaction, which holds because source yields only the
    // controller's transactions.
    return std::static_pointer_cast<DXTransaction>(recordAt(row));
}

// A flat table: a valid parent has no children, so it gets no columns.
int TransactionTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only column titles are given. Row headers and other roles get an empty QVariant.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Date: return tr("Date");
    case Type: return tr("Type");
    case Charge: return tr("Charge");
    case Payment: return tr("Payment");
    case Note: return tr("Note");
    }
    return {};
}

QVariant TransactionTableModel::data(const QModelIndex& index, int role) const {
    auto t = transactionAt(index.row());
    if (!t) return {};
    const int column = index.column();
    // Amounts are right-aligned so their digits line up.
    if (role == Qt::TextAlignmentRole && (column == Charge || column == Payment))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Tells what kind of value a cell holds: Date for the date, Currency for both amounts, and
    // nothing for type and note.
    if (role == FieldKindRole) {
        if (column == Date) return int(FieldKind::Date);
        if (column == Charge || column == Payment) return int(FieldKind::Currency);
        return {};
    }
    // Display and edit share the same text, so an editor opens with what the cell shows.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (column) {
    case Date: return formatters_.display(FieldKind::Date, Value(t->transactionDate()));
    case Type: return toQString(t->transactionType());
    // A transaction with no charge value shows an empty cell rather than a zero, and the payment
    // cell does the same.
    case Charge: return t->chargeValue() ? formatters_.display(FieldKind::Currency, Value(*t->chargeValue())) : QString();
    case Payment:
        return t->paymentValue() ? formatters_.display(FieldKind::Currency, Value(*t->paymentValue())) : QString();
    case Note: return toQString(t->transactionNote());
    }
    return {};
}

Qt::ItemFlags TransactionTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = RecordTableModel::flags(index);
    auto t = transactionAt(index.row());
    if (!t) return f;
    switch (index.column()) {
    case Date:
    case Note: return f | Qt::ItemIsEditable;
    // Only the amount that matches the transaction's kind can be edited. For a payment, the charge
    // cell stays read-only.
    case Charge: return t->isCharge() ? f | Qt::ItemIsEditable : f;
    case Payment: return t->isPayment() ? f | Qt::ItemIsEditable : f;
    }
    return f;
}

bool TransactionTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    auto t = transactionAt(index.row());
    // Checking flags again keeps edits to read-only cells out even when setData is called
    // directly.
    if (!t || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const QString text = value.toString();
    switch (index.column()) {
    case Date: {
        auto parsed = formatters_.parse(FieldKind::Date, text);
        // The booking date is never cleared.
        if (!parsed || !parsed->dateValue()) return false;
        t->setTransactionDate(*parsed->dateValue());
        break;
    }
    case Charge:
    case Payment: {
        auto parsed = formatters_.parse(FieldKind::Currency, text);
        // Text that does not parse, or that parses to no amount, is refused, and the old value
        // stays.
        if (!parsed || !parsed->decimalValue()) return false;
        // Both amount cells write the one transaction value. flags already ensured the cell
        // matches the transaction's kind.
        t->setTransactionValue(*parsed->decimalValue());
        break;
    }
    // Clearing the note's text removes the note instead of storing an empty string.
    case Note: t->setTransactionNote(text.isEmpty() ? std::nullopt : std::optional(toStdString(text))); break;
    default: return false;
    }
    return true;
}

}  // namespace vantalo
