/*
 * A widget for expenses: a table backed by ExpenseTableModel, whose rows come from a source
 * function chosen by the "Show all categories" box. In single-category mode the source is the
 * controller's shownExpenses. In all-categories mode it is every expense of the active business,
 * newest first, and the Category column is shown. Selection syncs with the expense controller's
 * selectedExpenses as in the other record views, with syncing_ stopping echoes. The total is
 * recomputed from the model's records whenever rows or data change.
 */
#include "views/ExpensesView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "models/ExpenseTableModel.h"
#include "widgets/CostTypeDelegate.h"
#include "widgets/Formatters.h"
#include "widgets/RecordTable.h"
#include "widgets/ViewHeader.h"

namespace vantalo {

ExpensesView::ExpensesView(AppController& app, const Formatters& formatters, QWidget* parent)
    : QWidget(parent), app_(app), controller_(app.expenseController()), formatters_(formatters) {
    setObjectName("expensesView");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    title_ = makeViewHeader(this);
    top->addWidget(title_, 1);
    all_ = new QCheckBox(tr("Show all categories"), this);
    all_->setObjectName("allCategoriesCheck");
    top->addWidget(all_);
    layout->addLayout(top);

    model_ = new ExpenseTableModel(controller_, formatters, this);
    // Finds an invoice line item by uuid with a linear scan over every invoice and line, returning
    // "number: description", or an empty string when no line matches.
    model_->relatedRowText = [this](const std::string& uuid) -> QString {
        for (const auto& invoice : app_.invoiceController().invoices())
            for (const auto& row : invoice->lineItemArray())
                if (row->uuid() == uuid)
                    return tr("%1: %2").arg(toQString(invoice->invoiceNumber()), toQString(row->lineItemDescription()));
        return {};
    };
    table_ = makeRecordTable(this, "expenseTable", tr("Expenses"), model_, formatters, ExpenseTableModel::Note);
    table_->setItemDelegate(new ChoiceItemDelegate(formatters, table_));
    enableSorting(table_, model_, app.services().settings);
    layout->addWidget(table_, 1);

    auto* bottom = new QHBoxLayout;
    newButton_ = new QPushButton(QIcon::fromTheme("list-add"), tr("New Expense"), this);
    deleteButton_ = new QPushButton(QIcon::fromTheme("edit-delete"), tr("Delete"), this);
    newButton_->setObjectName("newExpenseButton");
    deleteButton_->setObjectName("deleteExpenseButton");
    for (QPushButton* b : {newButton_, deleteButton_}) {
        b->setAccessibleName(b->text());
        bottom->addWidget(b);
    }
    bottom->addStretch();
    total_ = makeViewHeader(this);
    total_->setObjectName("expenseTotalLabel");
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(total_);
    layout->addLayout(bottom);

    connect(newButton_, &QPushButton::clicked, this, [this] { controller_.createNewExpense(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { controller_.deletedCurrentlySelectedExpenses(); });
    connect(all_, &QCheckBox::toggled, this, [this](bool all) { setShowsAllCategories(all); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ExpensesView::takeSelectionFromTable);
    // Edits, insertions and removals each re-sum the total, so it never lags behind the table.
    connect(model_, &QAbstractItemModel::dataChanged, this, &ExpensesView::updateTotal);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ExpensesView::updateTotal);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ExpensesView::updateTotal);
    // Sets the source and column visibility, then refreshes; it must come after every widget above
    // exists, because refresh touches the title, total and buttons.
    setShowsAllCategories(false);
}

bool ExpensesView::showsAllCategories() const { return all_->isChecked(); }

void ExpensesView::setShowsAllCategories(bool all) {
    // Setting the box emits toggled, which calls back here with the same value; the check then
    // matches, so the call does not recurse further.
    if (all_->isChecked() != all) all_->setChecked(all);
    if (all) {
        // Every category of the active business, newest first, as one category shows them.
        model_->source = [this] {
            std::vector<std::shared_ptr<DXExpense>> rows;
            if (auto business = app_.companyController().activeBusiness())
                rows = controller_.expensesOfBusinessWithUUID(business->uuid()).value_or(rows);
            // stable_sort orders by descending date and keeps the controller's order among
            // expenses with equal dates.
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->date() > b->date(); });
            return asRecords(rows);
        };
    } else {
        model_->source = [this] { return asRecords(controller_.shownExpenses()); };
    }
    table_->setColumnHidden(ExpenseTableModel::Category, !all);
    refresh();
}

void ExpensesView::controllerChanged(std::string_view what) {
    // Only these announcements touch the view; the note announcement also opens the note editor on
    // the restored selection.
    if (what == "editExpenseNote") {
        refresh();
        showControllerSelection();
        editSelectedNote();
    } else if (what == "expenses" || what == "expenseCategories") {
        refresh();
        showControllerSelection();
    }
}

void ExpensesView::refresh() {
    auto category = controller_.selectedExpenseCategory();
    if (showsAllCategories())
        title_->setText(tr("All Expenses"));
    else
        title_->setText(category ? toQString(category->name()) : tr("No Category Selected"));
    syncing_ = true;
    model_->resync();
    model_->redrawAll();
    syncing_ = false;
    updateTotal();
    // New Expense needs a selected category even while every category is shown, since the new
    // expense has to belong to one.
    newButton_->setEnabled(category != nullptr);
    deleteButton_->setEnabled(!controller_.selectedExpenses.empty());
}

void ExpensesView::updateTotal() {
    Decimal total;
    // Sums whatever the model currently holds, so in all-categories mode it is the total across
    // categories; each record is cast to DXExpense without a check.
    for (const auto& record : model_->records()) total = total + std::static_pointer_cast<DXExpense>(record)->cost();
    total_->setText(tr("Total: %1").arg(formatters_.display(FieldKind::Currency, Value(total))));
    total_->setAccessibleName(total_->text());
}

void ExpensesView::takeSelectionFromTable() {
    if (syncing_) return;
    // Ignored while syncing_, so programmatic selection never rewrites the controller's list.
    controller_.selectedExpenses = selectedRecords<DXExpense>(table_, model_);
    deleteButton_->setEnabled(!controller_.selectedExpenses.empty());
}

void ExpensesView::showControllerSelection() {
    syncing_ = true;
    selectRecords(table_, model_, controller_.selectedExpenses);
    // Scrolls to the first selected expense only when it has a row in the current table.
    if (!controller_.selectedExpenses.empty())
        if (int row = model_->rowOf(controller_.selectedExpenses.front().get()); row >= 0)
            table_->scrollTo(model_->index(row, 0));
    syncing_ = false;
    deleteButton_->setEnabled(!controller_.selectedExpenses.empty());
}

void ExpensesView::editSelectedNote() {
    // Edits the note of the last selected expense, and only when that expense is present in the
    // table.
    if (controller_.selectedExpenses.empty()) return;
    int row = model_->rowOf(controller_.selectedExpenses.back().get());
    if (row < 0) return;
    QModelIndex index = model_->index(row, ExpenseTableModel::Note);
    // Making the cell current first keeps keyboard focus on the row being edited.
    table_->setCurrentIndex(index);
    table_->edit(index);
}

}  // namespace vantalo
