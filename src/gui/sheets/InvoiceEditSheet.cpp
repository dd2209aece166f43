/*
 * Builds the window-modal dialog for editing one invoice: a form of its fields, status and theme
 * choices, folded e-invoice fields, the message, and a table of its line items with a running
 * totals line. The sheet follows the invoice view controller. refresh takes
 * controller_.invoiceBeingEdited() when there is one, reloads every field and column, and shows
 * controller_.selectedLineItems in the table. The user's selection is copied back into the
 * controller unless syncing_ is set. Line item edits report through the model's callbacks and the
 * delegate's draft signals, which keep the totals current while typing, and blueprints dragged
 * from the blueprint panel are caught on the table's viewport and added through the controller.
 */
#include "sheets/InvoiceEditSheet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AppController.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "models/LineItemTableModel.h"
#include "sheets/BlueprintPanel.h"
#include "widgets/FormattedLineEdit.h"
#include "sheets/LineItemTable.h"
#include "widgets/LineItemDelegate.h"
#include "widgets/EInvoiceFormFields.h"
#include "widgets/RecordForm.h"
#include "widgets/RecordTable.h"

namespace vantalo {

InvoiceEditSheet::InvoiceEditSheet(AppController& app, const Formatters& formatters, QWidget* parent)
    : QDialog(parent), app_(app), controller_(app.invoiceController()), formatters_(formatters) {
    setObjectName("invoiceEditSheet");
    setWindowTitle(tr("Edit Invoice"));
    // Window modality blocks input only to the parent window while the sheet is open, not to the
    // whole application.
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    form_ = new RecordForm(formatters, this);
    // Two columns of fields in `box`; the form's rows are made in the widget of their layout.
    auto twoColumns = [this](QWidget* box) {
        auto* columns = new QHBoxLayout(box);
        columns->setContentsMargins(0, 0, 0, 0);
        auto* leftBox = new QWidget(box);
        auto* rightBox = new QWidget(box);
        auto* left = new QFormLayout(leftBox);
        auto* right = new QFormLayout(rightBox);
        for (QFormLayout* f : {left, right}) {
            f->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
            f->setContentsMargins(0, 0, 0, 0);
        }
        columns->addWidget(leftBox, 1);
        columns->addSpacing(fontMetrics().averageCharWidth() * 3);
        columns->addWidget(rightBox, 1);
        return std::pair{left, right};
    };
    auto* fieldsBox = new QWidget(this);
    auto [left, right] = twoColumns(fieldsBox);
    // Widgets placed in a column are parented to that column's box, found through its layout.
    QWidget* leftBox = left->parentWidget();
    QWidget* rightBox = right->parentWidget();
    layout->addWidget(fieldsBox);

    form_->addLine(left, tr("Number"), "invoiceNumber");
    status_ = new QComboBox(leftBox);
    status_->setObjectName("status");
    status_->setAccessibleName(tr("Status"));
    // Each entry shows the translated status but keeps the stored string as its data. The status
    // handler writes that string back, and refresh looks it up.
    for (const auto& s : DXInvoice::allowedInvoiceStatuses()) status_->addItem(tr(s.c_str()), toQString(s));
    left->addRow(tr("Status:"), status_);
    form_->addLine(left, tr("Sent"), "sentDate", FieldKind::Date);
    form_->addLine(left, tr("Due"), "dueDate", FieldKind::Date);
    form_->addCheck(left, tr("Due on receipt"), "dueOnReceipt");

    form_->addLine(right, tr("Tax 1"), "tax1Label");
    form_->addLine(right, tr("Tax 1 rate"), "tax1Rate", FieldKind::Percent);
    form_->addLine(right, tr("Tax 2"), "tax2Label");
    form_->addLine(right, tr("Tax 2 rate"), "tax2Rate", FieldKind::Percent);
    form_->addCheck(right, tr("Tax 2 is charged on tax 1 too"), "tax2Cumulative");
    theme_ = new QComboBox(rightBox);
    theme_->setObjectName("currentTemplate");
    theme_->setAccessibleName(tr("Theme"));
    right->addRow(tr("Theme:"), theme_);

    // What an e-invoice needs beyond the printed one, folded away until asked for.
    auto* einvoiceToggle = new QToolButton(this);
    einvoiceToggle->setObjectName("einvoiceDetailsToggle");
    einvoiceToggle->setText(tr("E-Invoice Details"));
    einvoiceToggle->setAccessibleName(einvoiceToggle->text());
    einvoiceToggle->setCheckable(true);
    einvoiceToggle->setAutoRaise(true);
    einvoiceToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    einvoiceToggle->setArrowType(Qt::RightArrow);
    layout->addWidget(einvoiceToggle);
    auto* einvoiceBox = new QWidget(this);
    einvoiceBox->setObjectName("einvoiceDetails");
    auto [einvoiceLeft, einvoiceRight] = twoColumns(einvoiceBox);
    addInvoiceEInvoiceFields(*form_, einvoiceLeft, einvoiceRight);
    einvoiceBox->setVisible(false);
    layout->addWidget(einvoiceBox);
    connect(einvoiceToggle, &QToolButton::toggled, this, [this, einvoiceToggle, einvoiceBox](bool on) {
        einvoiceToggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        // The sheet grows by the fields shown (as far as the screen allows), so the
        // line items keep their room.
        const int extra = einvoiceBox->sizeHint().height() + this->layout()->spacing();
        einvoiceBox->setVisible(on);
        // extra is measured before the box is shown or hidden. With a hint of 120 pixels and a
        // spacing of 6, the sheet grows by 126 when the box opens and shrinks by 126 when it
        // folds.
        int height = this->height() + (on ? extra : -extra);
        if (QScreen* s = screen()) height = std::min(height, s->availableGeometry().height());
        // The height is capped at the screen's available height and never goes below the layout's
        // minimum. Before the sheet is shown, only the box's visibility changes.
        if (isVisible()) resize(width(), std::max(height, minimumSizeHint().height()));
    });

    auto* messageBox = new QWidget(this);
    auto* messageForm = new QFormLayout(messageBox);
    messageForm->setContentsMargins(0, 0, 0, 0);
    form_->addText(messageForm, tr("Message"), "message");
    layout->addWidget(messageBox);

    model_ = new LineItemTableModel(formatters, this);
    // With no invoice, the table is empty. Otherwise rows follow the invoice's
    // date-and-description order.
    model_->source = [this] {
        std::vector<RecordTableModel::Record> rows;
        if (invoice_)
            for (const auto& row : invoice_->lineItemsOrderedByDateAndDescription()) rows.push_back(row);
        return rows;
    };
    table_ = makeLineItemTable(this, "lineItemTable", tr("Line items"), model_, app_, formatters);
    LineItemDelegate* delegate = lineItemDelegateOf(table_);
    // Besides the usual triggers, a click on a cell that is already selected starts editing it.
    table_->setEditTriggers(table_->editTriggers() | QAbstractItemView::SelectedClicked);
    // Blueprints dropped from their panel are added like the panel's add button does.
    table_->setAcceptDrops(true);
    table_->viewport()->setAcceptDrops(true);
    table_->setDropIndicatorShown(true);
    // Drag and drop events reach the viewport, not the view, so the filter watches the viewport,
    // where eventFilter handles blueprint drops.
    table_->viewport()->installEventFilter(this);
    layout->addWidget(table_, 1);

    auto* bottom = new QHBoxLayout;
    auto* add = new QPushButton(QIcon::fromTheme("list-add"), tr("New Line Item"), this);
    add->setObjectName("newLineItemButton");
    deleteButton_ = new QPushButton(QIcon::fromTheme("list-remove"), tr("Delete"), this);
    deleteButton_->setObjectName("deleteLineItemButton");
    auto* blueprints = new QPushButton(QIcon::fromTheme("view-list-details"), tr("Blueprints\u2026"), this);
    blueprints->setObjectName("blueprintsButton");
    for (QPushButton* b : {add, deleteButton_, blueprints}) {
        // These buttons are not auto-default, so Return pressed in a cell or field does not click
        // one of them.
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        bottom->addWidget(b);
    }
    bottom->addStretch();
    totals_ = new QLabel(this);
    totals_->setObjectName("invoiceTotals");
    // The totals can be selected and copied with the mouse.
    totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    totals_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(totals_);
    layout->addLayout(bottom);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* doneButton = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    doneButton->setObjectName("doneButton");
    doneButton->setAutoDefault(false);
    layout->addWidget(buttons);

    // Clicking Done leaves the focus in the cell being typed, so text the cell
    // refuses keeps the sheet open instead of being dropped.
    doneButton->setFocusPolicy(Qt::NoFocus);
    // Done runs reject, which hands the end of editing to the controller rather than closing the
    // dialog itself. Escape reaches the same reject.
    connect(doneButton, &QPushButton::clicked, this, &InvoiceEditSheet::reject);
    auto* deleteKey = new QAction(this);
    deleteKey->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // Delete and Backspace act only while the table itself has focus, so typing in a field or a
    // cell editor keeps those keys.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(deleteKey);
    // The key goes through the Delete button's click, so it takes the same path as the button.
    connect(deleteKey, &QAction::triggered, deleteButton_, &QPushButton::click);
    connect(add, &QPushButton::clicked, this, [this] { controller_.createNewInvoiceLineItem(); });
    // The window's New key, pressed in the sheet, makes a line of the invoice being edited.
    auto* newKey = new QAction(tr("New Line Item"), this);
    newKey->setObjectName("newLineItemAction");
    newKey->setShortcut(QKeySequence::New);
    // WindowShortcut lets the key work wherever the focus is within the sheet.
    newKey->setShortcutContext(Qt::WindowShortcut);
    addAction(newKey);
    connect(newKey, &QAction::triggered, add, &QPushButton::click);
    connect(deleteButton_, &QPushButton::clicked, this, [this] {
        // The selection is taken from the table first. After the delete, refresh shows the invoice
        // without the deleted rows.
        takeSelectionFromTable();
        controller_.deletedCurrentlySelectedInvoiceLineItems();
        refresh();
    });
    connect(blueprints, &QPushButton::clicked, this, &InvoiceEditSheet::showBlueprints);
    // activated fires only on a user's choice, so refresh setting the index never writes the
    // status back.
    connect(status_, &QComboBox::activated, this, [this](int i) {
        if (invoice_) invoice_->setStatus(toStdString(status_->itemData(i).toString()));
    });
    connect(theme_, &QComboBox::activated, this, [this](int i) {
        // The theme is stored by its shown name, which is the same text refresh searches for.
        if (invoice_) invoice_->setCurrentTemplate(toStdString(theme_->itemText(i)));
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &InvoiceEditSheet::takeSelectionFromTable);
    connect(delegate, &LineItemDelegate::draftChanged, this, [this](const QPersistentModelIndex& at, const QString& text) {
        if (!invoice_) return;
        // Text the cell refuses counts as the cell's stored value, never as the part of
        // it that was valid on the way ("12" of "12o", "1" of a German "1.5").
        if (auto totals = model_->totalsWithDraft(*invoice_, at, text))
            showTotals(*totals);
        else
            showTotals(invoice_);
    });
    // When the editor closes, the stored totals replace the draft ones.
    connect(delegate, &LineItemDelegate::draftEnded, this, [this] { showTotals(invoice_); });
    // Any form edit, such as a tax rate, may change the totals.
    form_->didEdit = [this](const std::string&) { showTotals(invoice_); };
    // A row whose date or description changed moves to its place, once the cell's
    // editor has closed.
    model_->didEdit = [this](DXInvoiceLineItem&) {
        // Queued so the reset runs after the editor has closed. syncing_ keeps the reset from
        // overwriting the controller's selection.
        QMetaObject::invokeMethod(
            this,
            [this] {
                syncing_ = true;
                model_->resync();
                syncing_ = false;
                showTotals(invoice_);
            },
            Qt::QueuedConnection);
    };

    // Said under the table once the cell's editor has closed (closing shows the totals again).
    model_->refusedEdit = [this](const std::string& why) {
        QMetaObject::invokeMethod(
            this, [this, why] { totals_->setText(tr("Not stored: %1").arg(toQString(why).toHtmlEscaped())); },
            Qt::QueuedConnection);
    };

    const int em = fontMetrics().averageCharWidth();
    // Sized in characters and lines: 130 average characters wide and 36 lines high.
    resize(em * 130, fontMetrics().height() * 36);
}

InvoiceEditSheet::~InvoiceEditSheet() {
    // A cell editor closing while the sheet's widgets go still reports its draft;
    // the sheet is no longer there to show it.
    table_->itemDelegate()->disconnect(this);
}

void InvoiceEditSheet::openFor(const std::shared_ptr<DXInvoice>& invoice) {
    // The form is rebound only when the invoice changes. refresh runs either way.
    const bool another = invoice != invoice_;
    invoice_ = invoice;
    if (another) form_->setRecord(invoice_);
    refresh();
    // An open sheet is left where it is instead of being raised again.
    if (!isVisible()) {
        show();
        raise();
        activateWindow();
    }
}

void InvoiceEditSheet::refresh() {
    // The controller's invoice wins whenever it has one. With none, the sheet keeps the invoice it
    // has.
    if (invoice_ != controller_.invoiceBeingEdited() && controller_.invoiceBeingEdited()) {
        invoice_ = controller_.invoiceBeingEdited();
        form_->setRecord(invoice_);
    }
    form_->refresh();
    // syncing_ keeps the model reset and the reselection below from being copied back into the
    // controller.
    syncing_ = true;
    // No invoice, or a status not in the list, leaves nothing chosen, since findData then gives
    // -1.
    status_->setCurrentIndex(invoice_ ? status_->findData(toQString(invoice_->status())) : -1);
    // The theme list is rebuilt on every refresh from the controller's named templates, leaving
    // out reminder themes.
    theme_->clear();
    for (const auto& t : controller_.invoiceTemplates)
        if (t.templateName() && !t.isReminderTheme()) theme_->addItem(toQString(*t.templateName()));
    theme_->setCurrentIndex(invoice_ ? theme_->findText(toQString(invoice_->currentTemplate())) : -1);
    model_->resync();
    model_->redrawAll();
    // The controller's selected rows, as the table shows them.
    selectRecords(table_, model_, controller_.selectedLineItems);
    syncing_ = false;
    updateColumns();
    showTotals(invoice_);
    setWindowTitle(invoice_ ? tr("Invoice %1").arg(toQString(invoice_->invoiceNumber())) : tr("Edit Invoice"));
    // Delete is enabled only while the controller has selected line items.
    deleteButton_->setEnabled(!controller_.selectedLineItems.empty());
}

void InvoiceEditSheet::controllerChanged(std::string_view what) {
    // Only changes to the line items or their order reload the table. Every other change just
    // refreshes the form and the totals.
    if (what == "lineItemOrder" || what == "lineItems") {
        syncing_ = true;
        model_->resync();
        model_->redrawAll();
        syncing_ = false;
    }
    // A change of the tax columns decides again which columns are shown.
    if (what == "taxColumns") updateColumns();
    form_->refresh();
    showTotals(invoice_);
}

void InvoiceEditSheet::updateColumns() {
    // The tax labels go to the model first, for its header text. headerDataChanged then repaints
    // both tax headers.
    model_->taxLabel1 = invoice_ ? toQString(invoice_->tax1Label()) : QString();
    model_->taxLabel2 = invoice_ ? toQString(invoice_->tax2Label()) : QString();
    table_->setColumnHidden(LineItemTableModel::Taxable1, !controller_.lineItemTableShowsTaxColumn(1));
    table_->setColumnHidden(LineItemTableModel::Taxable2, !controller_.lineItemTableShowsTaxColumn(2));
    table_->setColumnHidden(LineItemTableModel::Note, !controller_.showsLineItemNotes());
    // The category column is shown only when expense categories exist.
    table_->setColumnHidden(LineItemTableModel::Category, model_->expenseCategories().empty());
    model_->headerDataChanged(Qt::Horizontal, LineItemTableModel::Taxable1, LineItemTableModel::Taxable2);
}

void InvoiceEditSheet::showTotals(const std::shared_ptr<DXInvoice>& invoice) {
    // No invoice clears the totals line.
    if (!invoice) return totals_->clear();
    showTotals(invoice->totals());
}

void InvoiceEditSheet::showTotals(const DXInvoice::Totals& t) {
    // Both taxes are shown as one sum. A subtotal of 100 with tax 1 of 8 and tax 2 of 2 shows Tax
    // 10, and the total is shown as the invoice computed it.
    totals_->setText(tr("Subtotal %1 \u2003 Tax %2 \u2003 <b>Total %3</b>")
                         .arg(formatters_.display(FieldKind::Currency, Value(t.subtotal)),
                              formatters_.display(FieldKind::Currency, Value(t.tax1 + t.tax2)),
                              formatters_.display(FieldKind::Currency, Value(t.total))));
}

void InvoiceEditSheet::takeSelectionFromTable() {
    // Ignored while syncing_ is set, so a selection made by refresh does not echo back.
    if (syncing_) return;
    controller_.selectedLineItems = selectedRecords<DXInvoiceLineItem>(table_, model_);
    deleteButton_->setEnabled(!controller_.selectedLineItems.empty());
}

std::shared_ptr<DXInvoiceLineItem> InvoiceEditSheet::currentLineItem() const {
    // The row of the current cell comes first, then the last selected line item, and nullptr when
    // there is neither.
    if (auto row = model_->lineItemAt(table_->currentIndex().row())) return row;
    return controller_.selectedLineItems.empty() ? nullptr : controller_.selectedLineItems.back();
}

void InvoiceEditSheet::editSelectedDescription() {
    // Opens the description editor of the last selected line item. A row no longer in the table
    // (rowOf below zero) opens nothing.
    if (controller_.selectedLineItems.empty()) return;
    int row = model_->rowOf(controller_.selectedLineItems.back().get());
    if (row < 0) return;
    QModelIndex index = model_->index(row, LineItemTableModel::Description);
    table_->setCurrentIndex(index);
    table_->edit(index);
}

void InvoiceEditSheet::reject() { controller_.endEditInvoiceSheet(); }

bool InvoiceEditSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport()) {
        // Drags that carry blueprint uuids are accepted over the table. Returning true keeps the
        // table's own drag handling out of them.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasFormat(BlueprintPanel::mimeType)) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasFormat(BlueprintPanel::mimeType)) {
                // The dropped uuids replace the controller's blueprint selection before they are
                // added, so the panel's selection is replaced too. refresh then shows the new
                // rows.
                BlueprintPanel::selectBlueprintsIn(controller_, drop->mimeData()->data(BlueprintPanel::mimeType));
                controller_.addSelectedBlueprintsToInvoice();
                refresh();
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    // Every other event, including drags of other data, goes on to the default handling.
    return QDialog::eventFilter(watched, event);
}

}  // namespace vantalo
