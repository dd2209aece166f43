/*
 * Builds the tool window that lists the active business's line item blueprints and forwards its
 * buttons to the invoice view controller. Selection flows both ways: the table's selection is
 * copied into controller_.selectedBlueprints, and refresh writes the controller's selection back
 * into the table, with syncing_ stopping the echo in between. Rows can be dragged out as a list of
 * uuids under BlueprintPanel::mimeType. selectBlueprintsIn turns such a list back into the
 * controller's selection wherever the drop lands.
 */
#include "sheets/BlueprintPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "model/DXExpenseCategory.h"
#include "models/LineItemTableModel.h"
#include "platform/UserInterface.h"
#include "sheets/LineItemTable.h"
#include "widgets/LineItemDelegate.h"
#include "widgets/RecordTable.h"
#include "widgets/CloseKeys.h"

namespace vantalo {

namespace {

// Rows dragged out of the panel carry the blueprints' uuids.
class BlueprintDragModel : public LineItemTableModel {
public:
    using LineItemTableModel::LineItemTableModel;
    QStringList mimeTypes() const override { return {BlueprintPanel::mimeType}; }
    // Qt passes one index per selected cell, so each row is collected once and the rows are
    // sorted. Selecting rows 3 and 1 across six columns gives twelve indexes and the rows 1, 3.
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        QByteArray uuids;
        std::vector<int> rows;
        for (const QModelIndex& i : indexes)
            if (std::find(rows.begin(), rows.end(), i.row()) == rows.end()) rows.push_back(i.row());
        std::sort(rows.begin(), rows.end());
        for (int r : rows)
            if (auto row = lineItemAt(r)) uuids += QByteArray::fromStdString(row->uuid()) + '\n';
        // The drag takes ownership of the returned mime data.
        auto* data = new QMimeData;
        data->setData(BlueprintPanel::mimeType, uuids);
        return data;
    }
    // Copy only, so a drag never offers to move a blueprint out of the panel.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
};

}  // namespace

void BlueprintPanel::selectBlueprintsIn(InvoiceViewController& controller, const QByteArray& data) {
    // The previous selection is dropped even when no uuid matches.
    controller.selectedBlueprints.clear();
    const auto shown = controller.shownLineItemBlueprints();
    // The data ends with a newline, so split yields a final empty piece, which the isEmpty check
    // skips. Uuids of blueprints no longer shown select nothing, and the selection follows the
    // order of the data.
    for (const QByteArray& uuid : data.split('\n'))
        for (const auto& row : shown)
            if (!uuid.isEmpty() && row->uuid() == uuid.toStdString()) controller.selectedBlueprints.push_back(row);
}

BlueprintPanel::BlueprintPanel(AppController& app, const Formatters& formatters, QWidget* parent)
    : QWidget(parent, Qt::Tool), app_(app), controller_(app.invoiceController()) {
    closeWithEscapeAndCloseKey(this);
    setObjectName("blueprintPanel");
    setWindowTitle(tr("Line Item Blueprints"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(tr("Line items you bill again and again. Select some and add them to an invoice, or drag "
                               "them onto the line items of the invoice you are editing."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    model_ = new BlueprintDragModel(formatters, this);
    // Rows are the blueprints the controller currently shows.
    model_->source = [this] { return asRecords(controller_.shownLineItemBlueprints()); };
    table_ = makeLineItemTable(this, "blueprintTable", tr("Blueprints"), model_, app_, formatters);
    table_->setDragEnabled(true);
    // DragOnly lets rows leave the table but accepts no drops into it.
    table_->setDragDropMode(QAbstractItemView::DragOnly);
    table_->setDefaultDropAction(Qt::CopyAction);
    // A blueprint has no date of its own, no invoice taxes and no note column.
    for (int c : {LineItemTableModel::Date, LineItemTableModel::Taxable1, LineItemTableModel::Taxable2,
                  LineItemTableModel::Note})
        table_->setColumnHidden(c, true);
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout;
    newButton_ = new QPushButton(QIcon::fromTheme("list-add"), tr("New"), this);
    newButton_->setObjectName("newBlueprintButton");
    copyButton_ = new QPushButton(QIcon::fromTheme("edit-copy"), tr("From Line Item"), this);
    copyButton_->setObjectName("blueprintFromLineItemButton");
    copyButton_->setToolTip(tr("A blueprint copied from the line item selected in the invoice being edited"));
    deleteButton_ = new QPushButton(QIcon::fromTheme("list-remove"), tr("Delete"), this);
    deleteButton_->setObjectName("deleteBlueprintButton");
    addButton_ = new QPushButton(QIcon::fromTheme("go-next"), tr("Add to Invoice"), this);
    addButton_->setObjectName("addBlueprintsButton");
    addButton_->setToolTip(tr("Adds copies to the invoice being edited, or to a new invoice of the selected client"));
    for (QPushButton* b : {newButton_, copyButton_, deleteButton_}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(addButton_);
    // Screen readers announce each button by its visible text.
    for (QPushButton* b : {newButton_, copyButton_, deleteButton_, addButton_}) b->setAccessibleName(b->text());
    layout->addLayout(buttons);

    connect(newButton_, &QPushButton::clicked, this, [this] { controller_.createLineItemBlueprint(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] {
        auto row = selectedLineItem ? selectedLineItem() : nullptr;
        // With no callback set, or no line item being edited, there is nothing to copy, so the
        // panel beeps instead.
        if (!row) return app_.services().ui.beep();
        controller_.createLineItemBlueprintFromLineItem(*row);
    });
    connect(deleteButton_, &QPushButton::clicked, this, [this] {
        // The table's selection is copied first, so the controller deletes exactly the rows shown
        // as selected; Add to Invoice does the same.
        takeSelectionFromTable();
        controller_.deletedCurrentlySelectedLineItemBlueprints();
    });
    connect(addButton_, &QPushButton::clicked, this, [this] {
        takeSelectionFromTable();
        controller_.addSelectedBlueprintsToInvoice();
    });
    // Every change of the table's selection updates the controller, unless a refresh is under way.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BlueprintPanel::takeSelectionFromTable);
    const int em = fontMetrics().averageCharWidth();
    // Sized in characters and lines, so the panel scales with the font: 110 average characters
    // wide and 22 lines high.
    resize(em * 110, fontMetrics().height() * 22);
    // Fills the table and shows the controller's selection before the panel first appears.
    refresh();
}

void BlueprintPanel::showAndRaise() {
    // Refreshes first, so the panel never appears with out-of-date rows.
    refresh();
    show();
    raise();
    activateWindow();
}

void BlueprintPanel::refresh() {
    // syncing_ keeps selection changes caused by the model reset out of the controller. The
    // controller's own selection is then shown again.
    syncing_ = true;
    model_->resync();
    model_->redrawAll();
    syncing_ = false;
    showControllerSelection();
}

void BlueprintPanel::controllerChanged(std::string_view what) {
    refresh();
    // After a controller change named editBlueprintDescription, the last selected blueprint's
    // description cell opens for editing. A blueprint not in the table (rowOf below zero) opens
    // nothing.
    if (what == "editBlueprintDescription" && !controller_.selectedBlueprints.empty()) {
        int row = model_->rowOf(controller_.selectedBlueprints.back().get());
        if (row >= 0) {
            QModelIndex index = model_->index(row, LineItemTableModel::Description);
            table_->setCurrentIndex(index);
            table_->edit(index);
        }
    }
}

void BlueprintPanel::takeSelectionFromTable() {
    // Selection changes made by refresh or showControllerSelection are not copied back.
    if (syncing_) return;
    controller_.selectedBlueprints = selectedRecords<DXInvoiceLineItem>(table_, model_);
    updateButtons();
}

void BlueprintPanel::showControllerSelection() {
    syncing_ = true;
    // Selecting rows fires selectionChanged, which takeSelectionFromTable ignores while syncing_
    // is set.
    selectRecords(table_, model_, controller_.selectedBlueprints);
    syncing_ = false;
    updateButtons();
}

void BlueprintPanel::updateButtons() {
    const bool any = !controller_.selectedBlueprints.empty();
    deleteButton_->setEnabled(any);
    addButton_->setEnabled(any);
    // New needs an active business. With no activeBusiness callback set, the button stays
    // disabled.
    newButton_->setEnabled(controller_.activeBusiness && controller_.activeBusiness());
}

void BlueprintPanel::closeEvent(QCloseEvent* event) {
    // The panel closes only when the edit in progress can be finished.
    if (!app_.services().ui.endEditing()) {
        app_.services().ui.beep();
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace vantalo
