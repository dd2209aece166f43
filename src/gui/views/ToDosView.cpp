#include "views/ToDosView.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ToDoViewController.h"
#include "model/DXCompany.h"
#include "models/ToDoTableModel.h"
#include "widgets/RecordTable.h"
#include "widgets/Formatters.h"
#include "widgets/ViewHeader.h"

namespace vantalo {

namespace {

// Builds one exclusive row of checkable buttons, one per item. Each button keeps its untranslated
// item text in its "scope" property. That lets the clicked button's scope go to the controller,
// and be matched against the controller's scope in updateScopes, whatever translation is shown.
QButtonGroup* scopeGroup(QWidget* parent, QHBoxLayout* row, const std::vector<const char*>& items,
                         const QString& accessibleName) {
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    for (const char* item : items) {
        auto* b = new QPushButton(QObject::tr(item), parent);
        b->setCheckable(true);
        b->setFlat(true);
        b->setAccessibleName(accessibleName + ": " + QObject::tr(item));
        b->setProperty("scope", QString::fromUtf8(item));
        group->addButton(b);
        row->addWidget(b);
    }
    return group;
}

// The icon is looked up by name in the desktop's icon theme, and the visible text doubles as the
// accessible name.
QPushButton* commandButton(const QString& text, const QString& icon, QWidget* parent) {
    auto* b = new QPushButton(QIcon::fromTheme(icon), text, parent);
    b->setAccessibleName(text);
    return b;
}

}  // namespace

ToDosView::ToDosView(AppController& app, const Formatters& formatters, QWidget* parent)
    : QWidget(parent), app_(app), controller_(app.toDoViewController()) {
    setObjectName("toDosView");
    auto* layout = new QVBoxLayout(this);
    title_ = makeViewHeader(this);
    layout->addWidget(title_);

    auto* scopes = new QHBoxLayout;
    scopes->addWidget(new QLabel(tr(todoviewtext::showLabel), this));
    completedScope_ = scopeGroup(this, scopes, {todoviewtext::notCompleted, todoviewtext::completed, todoviewtext::all},
                                 tr("Completion"));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    scopes->addWidget(divider);
    invoicedScope_ = scopeGroup(this, scopes, {todoviewtext::notInvoiced, todoviewtext::invoiced, todoviewtext::all},
                                tr("Invoicing"));
    scopes->addStretch();
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(tr("Search"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(tr("Search to dos"));
    search_->setObjectName("toDoSearch");
    scopes->addWidget(search_);
    layout->addLayout(scopes);

    // The model asks this for the invoice number of a to-do's invoice by UUID. An unknown UUID, or
    // an invoice with no number, yields an empty string.
    model_ = new ToDoTableModel(controller_, formatters, this);
    model_->invoiceNumberOf = [this](const std::string& uuid) {
        auto invoice = app_.invoiceController().invoiceWithUUID(uuid);
        return invoice ? invoice->invoiceNumber().value_or("") : std::string();
    };
    table_ = makeRecordTable(this, "toDoTable", tr("To dos"), model_, formatters, ToDoTableModel::Name);
    enableSorting(table_, model_, app.services().settings);
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout;
    newButton_ = commandButton(tr("New To Do"), "list-add", this);
    duplicateButton_ = commandButton(tr("Duplicate"), "edit-copy", this);
    completeButton_ = commandButton(tr("Mark Complete"), "checkbox", this);
    deleteButton_ = commandButton(tr("Delete"), "edit-delete", this);
    startButton_ = commandButton(tr("Start Timer"), "media-playback-start", this);
    stopButton_ = commandButton(tr("Stop Timer"), "media-playback-stop", this);
    invoiceButton_ = commandButton(tr("New Invoice from To Dos"), "document-new", this);
    // New, duplicate, complete and delete sit on the left; after the stretch, the timer and
    // invoice buttons sit on the right.
    for (QPushButton* b : {newButton_, duplicateButton_, completeButton_, deleteButton_}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {startButton_, stopButton_, invoiceButton_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    newButton_->setObjectName("newToDoButton");
    startButton_->setObjectName("startTimerButton");
    stopButton_->setObjectName("stopTimerButton");
    deleteButton_->setObjectName("deleteToDoButton");
    invoiceButton_->setObjectName("invoiceToDosButton");
    completeButton_->setObjectName("completeToDoButton");
    duplicateButton_->setObjectName("duplicateToDoButton");

    connect(newButton_, &QPushButton::clicked, this, [this] { controller_.createNewToDo(); });
    connect(duplicateButton_, &QPushButton::clicked, this, [this] { controller_.duplicateSelectedToDos(); });
    // The button toggles. If every selected to-do is complete, all are marked not complete;
    // otherwise all are marked complete. For example, with three selected and two complete, all
    // three become complete. An empty selection counts as not all complete, but the button is
    // disabled then by updateButtons.
    connect(completeButton_, &QPushButton::clicked, this, [this] {
        const auto& sel = controller_.selectedToDos();
        bool allComplete = !sel.empty() && std::all_of(sel.begin(), sel.end(), [](auto& t) { return t->isComplete(); });
        if (allComplete)
            controller_.markSelectedToDosAsNotComplete();
        else
            controller_.markSelectedToDosAsComplete();
        // Refreshes so the rows and the buttons show the new completion state.
        refresh();
    });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { controller_.deletedCurrentlySelectedToDos(); });
    connect(startButton_, &QPushButton::clicked, this, [this] { controller_.startTimerForSelectedToDos(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { controller_.stopTimerForSelectedToDos(); });
    connect(invoiceButton_, &QPushButton::clicked, this, [this] {
        // The new invoice is the one selected and open for checking, not the one
        // that happened to be selected before.
        if (auto invoice = controller_.createNewInvoiceWithSelectedToDos()) {
            InvoiceViewController& invoices = app_.invoiceController();
            invoices.setSelectedInvoices({invoice});
            invoices.editSelectedInvoice();
        }
    });
    // Empty text becomes std::nullopt, which clears the search scope instead of searching for an
    // empty string.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        controller_.setSearchStringScope(text.isEmpty() ? std::nullopt : std::optional(toStdString(text)));
    });
    connect(completedScope_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        controller_.setCompletedScope(b->property("scope").toString().toStdString());
    });
    connect(invoicedScope_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        controller_.setInvoicedScope(b->property("scope").toString().toStdString());
    });
    // Selection made in the table flows into the controller through takeSelectionFromTable.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ToDosView::takeSelectionFromTable);
    // Fills the header, the scope buttons, the rows and the button states from the controller's
    // current state.
    refresh();
}

// A list change rebuilds the rows. A selection change also mirrors the controller's selection into
// the table. editName opens the name cell for editing. Any other announcement only re-enables
// buttons and redraws cells, without rebuilding the rows.
void ToDosView::controllerChanged(std::string_view what) {
    if (what == ToDoViewController::changedList) {
        refresh();
    } else if (what == ToDoViewController::changedSelection) {
        refresh();
        showControllerSelection();
    } else if (what == ToDoViewController::editName) {
        editSelectedName();
    } else {
        updateButtons();
        model_->redrawAll();
    }
}

void ToDosView::refresh() {
    auto client = controller_.selectedClient();
    title_->setText(client ? toQString(client->sourceListDescription()) : tr("No Client Selected"));
    updateScopes();
    // The flag is held while the model resyncs, so selectionChanged signals fired as rows are
    // rebuilt are not taken as a new selection for the controller.
    takingSelection_ = true;
    model_->resync();
    takingSelection_ = false;
    updateButtons();
}

// Checks, in each group, the button whose scope property equals the controller's scope. If no
// button matches, that group's check is left as it was.
void ToDosView::updateScopes() {
    for (auto [group, scope] : {std::pair{completedScope_, controller_.completedScope()},
                                std::pair{invoicedScope_, controller_.invoicedScope()}})
        for (QAbstractButton* b : group->buttons())
            if (b->property("scope").toString().toStdString() == scope) b->setChecked(true);
}

void ToDosView::takeSelectionFromTable() {
    // Returns while the view itself is changing the table, so its own programmatic selection is
    // not handed back to the controller.
    if (takingSelection_) return;
    std::vector<std::shared_ptr<DXToDoItem>> selection;
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // Rows are sorted by row number, so the controller receives to-dos in table order rather than
    // in the order they were clicked. Rows with no to-do are skipped.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows)
        if (auto t = model_->toDoAt(i.row())) selection.push_back(t);
    // While the flag is set, showControllerSelection returns early, so the hand-over does not
    // reselect the table.
    takingSelection_ = true;
    controller_.setSelectedToDos(std::move(selection));
    takingSelection_ = false;
    updateButtons();
}

void ToDosView::showControllerSelection() {
    // Selects each selected to-do's whole row, from column 0 to the last column. To-dos with no
    // row (rowOf < 0, for instance outside the current scopes or search) are skipped.
    if (takingSelection_) return;
    takingSelection_ = true;
    QItemSelection selection;
    for (const auto& toDo : controller_.selectedToDos()) {
        int row = model_->rowOf(toDo.get());
        if (row >= 0) selection.select(model_->index(row, 0), model_->index(row, ToDoTableModel::ColumnCount - 1));
    }
    // ClearAndSelect replaces whatever the table had selected. The view then scrolls to the first
    // selected cell, if there is one.
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selection.isEmpty()) table_->scrollTo(selection.indexes().first());
    // The flag is cleared only after the selectionChanged signal from select has been ignored by
    // takeSelectionFromTable.
    takingSelection_ = false;
    updateButtons();
}

void ToDosView::editSelectedName() {
    const auto& sel = controller_.selectedToDos();
    if (sel.empty()) return;
    // The last to-do in the selection is the one edited. Nothing happens when the selection is
    // empty or that to-do has no row.
    int row = model_->rowOf(sel.back().get());
    if (row < 0) return;
    QModelIndex index = model_->index(row, ToDoTableModel::Name);
    // The name cell is made current before editing starts, so the editor opens on that cell.
    table_->setCurrentIndex(index);
    table_->edit(index);
}

void ToDosView::updateButtons() {
    // New needs a client. Duplicate, complete and delete need a selection. The timer buttons
    // follow the controller's answers. The invoice button needs both a selection and the
    // controller's consent.
    const bool hasClient = controller_.selectedClient() != nullptr;
    const bool hasSelection = !controller_.selectedToDos().empty();
    newButton_->setEnabled(hasClient);
    duplicateButton_->setEnabled(hasSelection);
    completeButton_->setEnabled(hasSelection);
    deleteButton_->setEnabled(hasSelection);
    startButton_->setEnabled(controller_.canStartTimerForSelectedToDos());
    stopButton_->setEnabled(controller_.canStopTimerForSelectedToDos());
    invoiceButton_->setEnabled(hasSelection && controller_.canCreateNewInvoiceWithSelectedToDos());
}

}  // namespace vantalo
