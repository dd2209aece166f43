/*
 * A client ledger widget: a table of the selected client's transactions from
 * TransactionTableModel, the client's balance, and a summary of the active business's owed,
 * overdue, this-month payments and overdue-by-age totals. Selection runs both ways. Table clicks
 * rewrite the transaction controller's selectedTransactions, and controllerChanged pushes that
 * list back into the table. syncing_ is set around model resets and programmatic selection, so
 * those echoes do not overwrite the controller's list. Any edit to model data recomputes the
 * balance and both summary labels.
 */
#include "views/BalanceSheetView.h"

#include <QDateTime>
#include <QTime>
#include <cmath>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ReminderController.h"
#include "controllers/TransactionViewController.h"
#include "model/DXInvoice.h"
#include "model/DXTransaction.h"
#include "platform/Clock.h"
#include "model/DXCompany.h"
#include "models/TransactionTableModel.h"
#include "widgets/RecordTable.h"
#include "widgets/Formatters.h"
#include "widgets/ViewHeader.h"

namespace vantalo {

BalanceSheetView::BalanceSheetView(AppController& app, const Formatters& formatters, QWidget* parent)
    : QWidget(parent), app_(app), controller_(app.transactionController()), formatters_(formatters) {
    setObjectName("balanceSheetView");
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName("businessSummary");
    summary_->setTextFormat(Qt::RichText);
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);
    overdueByAge_ = new QLabel(this);
    overdueByAge_->setObjectName("overdueByAge");
    overdueByAge_->setTextFormat(Qt::RichText);
    overdueByAge_->setWordWrap(true);
    overdueByAge_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(overdueByAge_);
    auto* top = new QHBoxLayout;
    title_ = makeViewHeader(this);
    top->addWidget(title_, 1);
    balance_ = makeViewHeader(this);
    balance_->setObjectName("balanceLabel");
    balance_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(balance_);
    layout->addLayout(top);

    model_ = new TransactionTableModel(controller_, formatters, this);
    table_ = makeRecordTable(this, "transactionTable", tr("Charges and payments"), model_, formatters, TransactionTableModel::Note);
    enableSorting(table_, model_, app.services().settings);
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout;
    paymentButton_ = new QPushButton(QIcon::fromTheme("list-add"), tr("New Payment"), this);
    chargeButton_ = new QPushButton(QIcon::fromTheme("list-add"), tr("New Charge"), this);
    deleteButton_ = new QPushButton(QIcon::fromTheme("edit-delete"), tr("Delete"), this);
    paymentButton_->setObjectName("newPaymentButton");
    chargeButton_->setObjectName("newChargeButton");
    deleteButton_->setObjectName("deleteTransactionButton");
    for (QPushButton* b : {paymentButton_, chargeButton_, deleteButton_}) {
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(paymentButton_, &QPushButton::clicked, this, [this] { controller_.createNewPayment(); });
    connect(chargeButton_, &QPushButton::clicked, this, [this] { controller_.createNewCharge(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { controller_.deletedCurrentlySelectedTransactions(); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BalanceSheetView::takeSelectionFromTable);
    // updateBalance also calls updateSummary, so an edited amount refreshes all three money
    // labels.
    connect(model_, &QAbstractItemModel::dataChanged, this, &BalanceSheetView::updateBalance);
    // Run once here so the title, labels and button states are right before the controller
    // announces anything.
    refresh();
}

void BalanceSheetView::controllerChanged(std::string_view what) {
    refresh();
    showControllerSelection();
    // refresh may reset the model's rows, so the selection is restored first; the date editor then
    // opens on the last selected transaction, and only when that transaction has a row in the
    // table.
    if (what == "editTransactionDate" && !controller_.selectedTransactions.empty()) {
        int row = model_->rowOf(controller_.selectedTransactions.back().get());
        if (row >= 0) table_->edit(model_->index(row, TransactionTableModel::Date));
    }
}

void BalanceSheetView::refresh() {
    auto client = app_.companyController().selectedClient();
    title_->setText(client ? toQString(client->sourceListDescription()) : tr("No Client Selected"));
    // A model reset can emit selection changes; the flag stops takeSelectionFromTable from
    // clearing the controller's selection in response.
    syncing_ = true;
    model_->resync();
    syncing_ = false;
    updateBalance();
    // New payments and charges need a client to belong to; Delete needs at least one selected
    // transaction.
    paymentButton_->setEnabled(client != nullptr);
    chargeButton_->setEnabled(client != nullptr);
    deleteButton_->setEnabled(!controller_.selectedTransactions.empty());
}

void BalanceSheetView::updateBalance() {
    auto client = app_.companyController().selectedClient();
    // With no client the optional stays empty and the balance label is blanked instead of showing
    // zero.
    std::optional<Decimal> balance = client ? controller_.balanceOfClient(*client) : std::nullopt;
    balance_->setText(balance ? tr("Balance: %1").arg(formatters_.display(FieldKind::Currency, Value(*balance)))
                              : QString());
    balance_->setAccessibleName(balance_->text());
    updateSummary();
}

void BalanceSheetView::updateSummary() {
    auto business = app_.companyController().activeBusiness();
    summary_->setVisible(business != nullptr);
    overdueByAge_->setVisible(business != nullptr);
    if (!business) return;
    Decimal owed, overdue, paid;
    for (const auto& invoice : app_.invoiceController().invoicesOfBusinessWithUUID(business->uuid()).value_or(
             std::vector<std::shared_ptr<DXInvoice>>{})) {
        // Only published, unpaid invoices with a positive amount due count toward owed; overdue is
        // the subset whose invoice reports itself overdue.
        if (!invoice->isPublished() || invoice->isPaid()) continue;
        const Decimal due = invoice->totalDue();
        if (!(due > Decimal::zero())) continue;
        owed = owed + due;
        if (invoice->isOverdue()) overdue = overdue + due;
    }
    // This calendar month where the person is, as its first and last instants: a
    // local date made of every payment looked the time zone up once each (ten years
    // of payments made a switch to this view wait for the file system).
    const QDate today = QDateTime::fromSecsSinceEpoch(qint64(app_.services().clock.now().secondsSince1970)).date();
    // The window runs from local midnight on the first of this month up to, but not including,
    // local midnight on the first of the next month, both held as plain seconds for numeric
    // comparison.
    const QDate firstDay(today.year(), today.month(), 1);
    const double monthStart = double(QDateTime(firstDay, QTime(0, 0)).toSecsSinceEpoch());
    const double monthEnd = double(QDateTime(firstDay.addMonths(1), QTime(0, 0)).toSecsSinceEpoch());
    for (const auto& t : app_.transactionController().transactions()) {
        if (!t->isPayment() || t->transactionOfBusinessUUID() != business->uuid()) continue;
        // Flooring compares a payment by its whole second, so 99.7 seconds counts as 99. A payment
        // exactly at monthEnd falls outside the window, because the end is exclusive. Deleted
        // payments are skipped.
        const double at = std::floor(t->transactionDate().secondsSince1970);
        if (at < monthStart || at >= monthEnd || t->isDeleted()) continue;
        paid = paid + t->transactionValue();
    }
    // Amounts are HTML-escaped because the labels are rich text, and a currency symbol containing
    // < or & would otherwise be parsed as markup.
    auto money = [this](const Decimal& d) { return formatters_.display(FieldKind::Currency, Value(d)).toHtmlEscaped(); };
    summary_->setText(tr("Owed to you: <b>%1</b> \u2003 Overdue: <b>%2</b> \u2003 Paid this month: <b>%3</b>")
                          .arg(money(owed), money(overdue), money(paid)));
    // The accessible name repeats the figures as plain text, without the bold tags and em spaces.
    summary_->setAccessibleName(tr("Owed to you %1, overdue %2, paid this month %3").arg(money(owed), money(overdue), money(paid)));

    // Overdue by age, in calendar days of the person's time zone.
    const OverdueByAge ages = app_.reminderController().overdueByAge(*business, app_.services().clock.now());
    QStringList parts, spoken;
    for (size_t b = 0; b < ages.bucketTotals.size(); ++b) {
        // bucketNames is read by the same index as bucketTotals, so it needs an entry for every
        // bucket the reminder controller returns.
        const QString age = QString::fromUtf8(remindercontrollertext::bucketNames[b]);
        parts << tr("%1: <b>%2</b>").arg(age.toHtmlEscaped(), money(ages.bucketTotals[b]));
        // The spoken part is left unescaped, because the accessible name is plain text.
        spoken << tr("%1 %2").arg(age, money(ages.bucketTotals[b]));
    }
    // Rich text folds plain spaces: the gaps are entities.
    overdueByAge_->setText(tr("Overdue by age:&emsp;%1&emsp;Total: <b>%2</b>")
                               .arg(parts.join(QStringLiteral("&emsp;")), money(ages.total)));
    overdueByAge_->setAccessibleName(tr("Overdue by age: %1; total %2").arg(spoken.join(QStringLiteral(", ")), money(ages.total)));
}

void BalanceSheetView::takeSelectionFromTable() {
    // Ignored while the view itself is setting the table selection or resetting the model.
    if (syncing_) return;
    controller_.selectedTransactions.clear();
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // Rows are put in table order so that back() is the bottom-most selected row, which
    // controllerChanged uses to pick the date to edit.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows)
        if (auto t = model_->transactionAt(i.row())) controller_.selectedTransactions.push_back(t);
    deleteButton_->setEnabled(!controller_.selectedTransactions.empty());
}

void BalanceSheetView::showControllerSelection() {
    syncing_ = true;
    QItemSelection selection;
    for (const auto& t : controller_.selectedTransactions) {
        int row = model_->rowOf(t.get());
        // Each transaction's whole row is selected, column 0 through the last; transactions not
        // shown in the table are left out of the table selection but stay in the controller's
        // list.
        if (row >= 0) selection.select(model_->index(row, 0), model_->index(row, TransactionTableModel::ColumnCount - 1));
    }
    // ClearAndSelect replaces whatever the user had selected, so the table matches the controller
    // exactly.
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
    deleteButton_->setEnabled(!controller_.selectedTransactions.empty());
}

}  // namespace vantalo
