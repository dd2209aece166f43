/*
 * Implements the invoices screen: a title line with a search field, a toolbar, an e-invoice
 * problem line, and a splitter with the invoice table beside an InvoicePdfPane. The table model
 * pulls its rows through listedInvoices, which filters by scope and by search words. Selection
 * moves both ways between the table and the controller, and syncing_ stops each side from echoing
 * the other. The controller reports changes by name to controllerChanged, which refreshes the
 * list, the PDF pane, the sheets and panels (each created on first use) and the enabled state of
 * the actions. A stale PDF is generated again after a short single-shot delay; rendering_ and
 * renderAgain_ queue one more run when changes arrive during generation. Printing rasterises each
 * PDF page in bands onto a QPrinter.
 */
#include "views/InvoicesView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPdfDocumentRenderOptions>
#include <QPrintDialog>
#include <QPrinter>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "DesktopChooser.h"
#include "app/AppController.h"
#include "controllers/InvoiceMailing.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ReminderController.h"
#include "model/DXCompany.h"
#include "model/DXInvoiceLineItem.h"
#include "models/InvoiceTableModel.h"
#include "platform/Paths.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"
#include "sheets/BlueprintPanel.h"
#include "sheets/InvoiceEditSheet.h"
#include "sheets/PaymentSheet.h"
#include "sheets/RecurringSheet.h"
#include "views/RecurringSchedulesWindow.h"
#include "controllers/RecurringInvoices.h"
#include "sheets/PublishSheet.h"
#include "views/EInvoiceOffer.h"
#include "views/InvoicePdfPane.h"
#include "widgets/Formatters.h"
#include "widgets/RecordTable.h"
#include "widgets/ViewHeader.h"

namespace vantalo {

namespace {
// How long typing may pause before a stale PDF is printed again.
constexpr int renderDelayMs = 150;
// Print quality for an invoice page, and how many pixels are drawn at a time.
constexpr qreal kPrintDotsPerInch = 300;
// A cap on pixels per rendered image. printPages divides it by the page's pixel width to get how
// many rows each band may have.
constexpr int kPrintBandPixels = 4 * 1024 * 1024;
}  // namespace

// Widgets are built first, then buildActions, then the signal connections. The handlers call
// action(), which finds actions by object name, so the actions must exist before any selection or
// menu signal can arrive. The closing refresh fills the table and the PDF pane from the
// controller's current state.
InvoicesView::InvoicesView(AppController& app, const Formatters& formatters, DesktopChooser& chooser,
                           UserInterface& ui, QWidget* parent)
    : QWidget(parent), app_(app), controller_(app.invoiceController()), formatters_(formatters), chooser_(chooser),
      ui_(ui) {
    setObjectName("invoicesView");
    auto* layout = new QVBoxLayout(this);
    title_ = makeViewHeader(this);
    // The search sits on the title's line, where a narrow toolbar cannot hide it.
    search_ = new QLineEdit(this);
    search_->setObjectName("invoiceSearch");
    search_->setPlaceholderText(tr("Search invoices"));
    search_->setToolTip(tr("Number, client, line description or amount"));
    search_->setAccessibleName(tr("Search invoices"));
    search_->setClearButtonEnabled(true);
    // About 24 average characters wide, so the search field keeps room for a typical query when
    // the title line is squeezed.
    search_->setMinimumWidth(search_->fontMetrics().averageCharWidth() * 24);
    auto* titleLine = new QHBoxLayout;
    titleLine->addWidget(title_, 1);
    titleLine->addWidget(search_);
    layout->addLayout(titleLine);
    // Each keystroke refreshes the list at once; there is no delay for typing here.
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });

    toolbar_ = new QToolBar(tr("Invoice Commands"), this);
    toolbar_->setObjectName("invoiceToolbar");
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setIconSize(QSize(16, 16));
    layout->addWidget(toolbar_);

    model_ = new InvoiceTableModel(controller_, formatters, app.services().clock, this);
    // The model asks for its rows through this callback. Each resync therefore re-runs
    // listedInvoices with the current scope and search text.
    model_->source = [this] { return asRecords(listedInvoices()); };
    model_->reminderLevelOf = [&app](const DXInvoice& invoice) {
        return app.reminderController().reminderLevelOfInvoice(invoice);
    };
    // The application outlives its windows: a view already gone is not told.
    app.reminderController().addChangeListener([view = QPointer<InvoicesView>(this)](std::string_view) {
        if (!view) return;
        // Any reminder change redraws every row, since the model reads each invoice's reminder
        // level. The actions are also updated, because Send Reminder depends on that level.
        view->model_->redrawAll();
        view->updateActions();
    });
    table_ = makeRecordTable(this, "invoiceTable", tr("Invoices"), model_, formatters, InvoiceTableModel::AmountDue);
    enableSorting(table_, model_, app.services().settings);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);

    einvoice_ = new EInvoiceOffer(app, chooser, ui, this);
    layout->addWidget(einvoice_->problemLine());

    pdf_ = new InvoicePdfPane(this);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("invoiceSplitter");
    splitter_->addWidget(table_);
    splitter_->addWidget(pdf_);
    // When the window is resized the table gets two parts of the extra width and the PDF three.
    // Neither side can be dragged shut.
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 3);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_, 1);

    renderTimer_ = new QTimer(this);
    // Single-shot: each scheduleRendering call restarts the 150 ms wait. A burst of edits
    // therefore yields one render, shortly after the last edit.
    renderTimer_->setSingleShot(true);
    renderTimer_->setInterval(renderDelayMs);
    connect(renderTimer_, &QTimer::timeout, this, &InvoicesView::render);

    buildActions();

    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &InvoicesView::takeSelectionFromTable);
    // A double click or Return on a row opens it.
    connect(table_, &QTableView::activated, this, [this] { controller_.editSelectedInvoice(); });
    connect(table_, &QWidget::customContextMenuRequested, this, &InvoicesView::showContextMenu);
    // Choosing the theme the invoice already uses does nothing. Any other choice stores the new
    // theme and asks the controller for a fresh PDF; the pane is updated when the controller
    // reports the change.
    connect(pdf_, &InvoicePdfPane::themeChosen, this, [this](const QString& name) {
        auto invoice = controller_.selectedInvoice();
        if (!invoice || toQString(invoice->currentTemplate()) == name) return;
        invoice->setCurrentTemplate(toStdString(name));
        controller_.makeFreshPDFRepForSelectedInvoice();
    });
    connect(pdf_, &InvoicePdfPane::rebuildRequested, this, [this] { controller_.makeFreshPDFRepForSelectedInvoice(); });
    // The controller calls back into this view for publish follow-ups. The lambda holds this,
    // which is why the destructor clears it.
    controller_.performPublishAction = [this](PublishFollowUp action, const std::shared_ptr<DXInvoice>& invoice) {
        publishActionRequested(action, invoice);
    };
    refresh();
}

// Both callbacks live in longer-lived objects and capture this, so they are emptied before the
// view is gone. onChange is set in recurringSchedulesWindow().
InvoicesView::~InvoicesView() {
    controller_.performPublishAction = nullptr;
    app_.recurringInvoices().onChange = nullptr;
}

void InvoicesView::buildActions() {
    // Each action is parented to the view and given an object name. action() later finds it by
    // that name, so each name must be unique within the view.
    auto make = [this](const QString& text, const char* icon, const char* name, auto slot) {
        auto* a = new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // showView, when set, brings this view forward before the new invoice is created.
    QAction* newInvoice = make(tr("New Invoice"), "document-new", "newInvoiceAction", [this] {
        // Made where the person sees it, whichever view was in front.
        if (showView) showView();
        controller_.createNewInvoice();
    });
    QAction* edit = make(tr("Edit\u2026"), "document-edit", "editInvoiceAction", [this] { controller_.editSelectedInvoice(); });
    QAction* duplicate = make(tr("Duplicate"), "edit-copy", "duplicateInvoiceAction", [this] { controller_.duplicateSelectedInvoice(); });
    QAction* publish = make(tr("Publish\u2026"), "mail-send", "publishInvoiceAction", [this] { controller_.publishSelectedInvoice(); });
    QAction* payment = make(tr("Add Payment\u2026"), "wallet-open", "addPaymentAction", [this] { controller_.addPayment(); });
    QAction* rebuild = make(tr("Rebuild PDF"), "view-refresh", "rebuildPDFAction", [this] { controller_.makeFreshPDFRepForSelectedInvoice(); });
    QAction* remove = make(tr("Delete Invoice"), "edit-delete", "deleteInvoiceAction", [this] { controller_.deletedCurrentlySelectedInvoices(); });
    QAction* remind = make(tr("Send Reminder"), "mail-reply-sender", "sendReminderAction", [this] { sendReminder(); });
    QAction* blueprints = make(tr("Blueprints"), "view-list-details", "showBlueprintsAction", [this] {
        showBlueprintPanel();
    });
    QAction* makeRecurring = make(tr("Make Recurring\u2026"), "view-calendar", "makeRecurringAction", [this] {
        if (auto invoice = controller_.selectedInvoice()) recurringSheet()->openFor(invoice);
    });
    QAction* schedules = make(tr("Recurring Invoices\u2026"), "view-calendar-list", "recurringSchedulesAction",
                              [this] { recurringSchedulesWindow()->showAndRaise(); });
    // The window already binds New (Ctrl+N), Print (Ctrl+P) and Delete. These keys act
    // on the selected invoice wherever the focus is in the window, as the menu does;
    // while another view is shown they are disabled (updateActions).
    const std::pair<QAction*, QKeySequence> keys[] = {
        {edit, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {duplicate, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {publish, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {payment, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
        {rebuild, QKeySequence(Qt::CTRL | Qt::Key_R)},
    };
    for (const auto& [a, key] : keys) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    newInvoice->setToolTip(tr("A new invoice for the selected client"));
    publish->setToolTip(tr("Book the invoice for the client and send it"));
    blueprints->setToolTip(tr("Line items kept for reuse"));

    // The follow-up actions are not kept in locals; they are reached through this menu or by
    // object name.
    followUps_ = new QMenu(tr("Publish Actions"), this);
    followUps_->setObjectName("publishActionsMenu");
    followUps_->setIcon(QIcon::fromTheme("document-send"));
    followUps_->addAction(make(tr("Print\u2026"), "document-print", "printInvoiceAction", [this] { print(); }));
    followUps_->addAction(make(tr("Preview"), "document-preview", "previewInvoiceAction", [this] { preview(); }));
    followUps_->addAction(make(tr("Save as PDF\u2026"), "document-save-as", "saveInvoiceAction", [this] { saveToDisk(); }));
    followUps_->addAction(einvoice_->saveAction());
    followUps_->addAction(make(tr("E-mail to Client"), "mail-message-new", "emailInvoiceAction", [this] { email(); }));
    // Save and E-mail are looked up again by object name, given window-wide keys and added to the
    // view. Their keys then work without the menu being open.
    for (const auto& [name, key] : {std::pair{"saveInvoiceAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                                    std::pair{"emailInvoiceAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}}) {
        QAction* a = action(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }

    for (QAction* a : {newInvoice, edit, duplicate, publish, payment}) toolbar_->addAction(a);
    // InstantPopup opens the menu on the first click, with no separate arrow. updateActions finds
    // this button by its object name to enable or disable it.
    auto* followButton = new QToolButton(toolbar_);
    followButton->setMenu(followUps_);
    followButton->setPopupMode(QToolButton::InstantPopup);
    followButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    followButton->setIcon(followUps_->icon());
    followButton->setText(tr("Send"));
    followButton->setObjectName("followUpButton");
    followButton->setAccessibleName(followUps_->title());
    toolbar_->addWidget(followButton);
    toolbar_->addSeparator();
    for (QAction* a : {rebuild, remove}) toolbar_->addAction(a);
    // The expanding spacer pushes the Blueprints action to the far end of the toolbar.
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    toolbar_->addAction(blueprints);

    menu_ = new QMenu(tr("&Invoice"), this);
    menu_->setObjectName("invoiceMenu");
    for (QAction* a : {newInvoice, edit, duplicate}) menu_->addAction(a);
    menu_->addSeparator();
    menu_->addAction(publish);
    menu_->addMenu(followUps_);
    menu_->addAction(payment);
    menu_->addAction(remind);
    menu_->addAction(rebuild);
    menu_->addSeparator();
    menu_->addAction(remove);
    menu_->addSeparator();
    menu_->addAction(makeRecurring);
    menu_->addAction(schedules);
    menu_->addSeparator();
    menu_->addAction(blueprints);
    // The actions are refreshed just before the menu opens, so their enabled state matches the
    // selection at that moment.
    connect(menu_, &QMenu::aboutToShow, this, &InvoicesView::updateActions);
}

// findChild searches all descendants and returns null when no object has that name. Every name
// passed here must be one set in buildActions.
QAction* InvoicesView::action(const char* objectName) const { return findChild<QAction*>(objectName); }

// No menu appears without a selected invoice. The items are the shared actions, so updateActions
// first makes their enabled state current. exec blocks until the menu closes; only the local menu
// is destroyed, and the view keeps the actions and followUps_.
void InvoicesView::showContextMenu(const QPoint& pos) {
    if (!controller_.selectedInvoice()) return;
    updateActions();
    QMenu menu(this);
    menu.addAction(action("editInvoiceAction"));
    menu.addAction(action("publishInvoiceAction"));
    menu.addMenu(followUps_);
    menu.addAction(action("addPaymentAction"));
    menu.addAction(action("sendReminderAction"));
    menu.addAction(action("rebuildPDFAction"));
    menu.addSeparator();
    menu.addAction(action("duplicateInvoiceAction"));
    menu.addAction(action("makeRecurringAction"));
    menu.exec(table_->viewport()->mapToGlobal(pos));
}

// An absent invoiceViewIsShown callback counts as shown. With the view not shown, invoice is null,
// so every per-invoice command is disabled.
void InvoicesView::updateActions() {
    // The commands act on what this view shows: with another view in front, an
    // invoice the person cannot see is never duplicated, published or deleted.
    const bool shown = !controller_.invoiceViewIsShown || controller_.invoiceViewIsShown();
    auto invoice = shown ? controller_.selectedInvoice() : nullptr;
    const bool hasClient = controller_.selectedClient && controller_.selectedClient();
    const bool hasPdf = invoice && invoice->pdfRepresentation();
    action("newInvoiceAction")->setEnabled(hasClient);
    for (const char* name :
         {"editInvoiceAction", "duplicateInvoiceAction", "rebuildPDFAction", "deleteInvoiceAction", "makeRecurringAction"})
        action(name)->setEnabled(invoice != nullptr);
    action("publishInvoiceAction")->setEnabled(invoice && invoice->canBePublished());
    action("addPaymentAction")->setEnabled(invoice && invoice->canAddPayment());
    // Enabled only for an overdue invoice whose reminder level is still below the highest, so at
    // the top level no further reminder can be sent.
    action("sendReminderAction")->setEnabled(invoice && invoice->isOverdue() &&
                                             app_.reminderController().reminderLevelOfInvoice(*invoice) <
                                                 DXReminder::kHighestLevel);
    // Print, Preview, Save and E-mail need an existing PDF. The e-invoice save and the Send button
    // need only a selected invoice.
    for (const char* name : {"printInvoiceAction", "previewInvoiceAction", "saveInvoiceAction", "emailInvoiceAction"})
        action(name)->setEnabled(hasPdf);
    einvoice_->saveAction()->setEnabled(invoice != nullptr);
    followUps_->setEnabled(invoice != nullptr);
    if (auto* b = toolbar_->findChild<QToolButton*>("followUpButton")) b->setEnabled(invoice != nullptr);
}

// Setting the current scope again skips the refresh.
void InvoicesView::setScope(Scope scope) {
    if (scope == scope_) return;
    scope_ = scope;
    refresh();
}

namespace {

// Whether the invoice is found by every word of the search text, in its number, its
// client's name, a line's description, or its total (as shown, or as typed plainly).
bool invoiceMatches(const DXInvoice& invoice, const QStringList& words, const Formatters& formatters) {
    // Gathers the invoice number, the client name, every line description and the total in three
    // renderings as the texts to search.
    QStringList texts{toQString(invoice.invoiceNumber()), toQString(invoice.invoiceOfClientName())};
    for (const auto& row : invoice.lineItems()) texts << toQString(row->lineItemDescription());
    const Decimal total = invoice.totalCost();
    texts << formatters.display(FieldKind::Currency, Value(total)) << toQString(total.text())
          << toQString(total.fixedText(2));
    // Each word must be found, case-insensitively, as a substring of at least one text, and words
    // may match different texts. For example, "harbor" and "hosting" both match an invoice for
    // client "Harbor Cafe" with a line "Web hosting". An empty word list matches every invoice.
    for (const QString& word : words)
        if (std::none_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(word, Qt::CaseInsensitive); }))
            return false;
    return true;
}

}  // namespace

std::vector<std::shared_ptr<DXInvoice>> InvoicesView::listedInvoices() const {
    std::vector<std::shared_ptr<DXInvoice>> list;
    // The Client scope takes the controller's shown invoices as they come. The other scopes filter
    // the active business's invoices and sort them here.
    if (scope_ == Scope::Client) {
        list = controller_.shownInvoices();
    } else if (auto business = controller_.activeBusiness ? controller_.activeBusiness() : nullptr) {
        // A lookup that returns nothing is treated as an empty list.
        for (auto& invoice : controller_.invoicesOfBusinessWithUUID(business->uuid()).value_or(decltype(list){})) {
            // Open means unpaid and not an estimate. Overdue and Paid test only their own flag.
            const bool wanted = scope_ == Scope::All ||
                                (scope_ == Scope::Open && !invoice->isPaid() && !invoice->isEstimate()) ||
                                (scope_ == Scope::Overdue && invoice->isOverdue()) ||
                                (scope_ == Scope::Paid && invoice->isPaid());
            if (wanted) list.push_back(std::move(invoice));
        }
        // Highest invoice number first. The stable sort keeps invoices with equal numbers in the
        // order they were returned.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a->invoiceNumberAsNumber() > b->invoiceNumberAsNumber();
        });
    }
    // Words are split on spaces with empty parts dropped, so "  a  b " searches for "a" and "b".
    // Text that is only spaces shows the unfiltered list.
    const QStringList words = search_ ? search_->text().split(' ', Qt::SkipEmptyParts) : QStringList();
    if (!words.isEmpty())
        std::erase_if(list, [&](const auto& invoice) { return !invoiceMatches(*invoice, words, formatters_); });
    return list;
}

void InvoicesView::refresh() {
    auto client = controller_.selectedClient ? controller_.selectedClient() : nullptr;
    switch (scope_) {
    case Scope::Client: title_->setText(client ? toQString(client->sourceListDescription()) : tr("No Client Selected")); break;
    case Scope::All: title_->setText(tr("All Invoices")); break;
    case Scope::Open: title_->setText(tr("Open Invoices")); break;
    case Scope::Overdue: title_->setText(tr("Overdue Invoices")); break;
    case Scope::Paid: title_->setText(tr("Paid Invoices")); break;
    }
    // In the Client scope every row belongs to one client, so the Client column is hidden.
    table_->setColumnHidden(InvoiceTableModel::Client, scope_ == Scope::Client);
    // The model reset changes the table's selection. syncing_ makes takeSelectionFromTable ignore
    // that, so the reset does not overwrite the controller's selection.
    syncing_ = true;
    model_->resync();
    model_->redrawAll();
    syncing_ = false;
    // A selection the list no longer shows (another client, a deleted invoice) is dropped.
    auto selected = controller_.selectedInvoices();
    std::vector<std::shared_ptr<DXInvoice>> kept;
    for (const auto& i : selected)
        if (model_->rowOf(i.get()) >= 0) kept.push_back(i);
    // The pruned selection is written back only when something was dropped and no edit sheet is
    // open. While a sheet is open, the invoice it edits stays selected.
    if (kept.size() != selected.size() && !controller_.editSheetIsOpen()) controller_.setSelectedInvoices(kept);
    showControllerSelection();
    updatePdf();
    if (editSheet_) editSheet_->refresh();
    if (blueprintPanel_) blueprintPanel_->refresh();
}

// Dispatches on the name of what changed. Every branch is followed by updateActions.
void InvoicesView::controllerChanged(std::string_view what) {
    if (what == "invoices") {
        refresh();
    } else if (what == "preview" || what == "lineItems" || what == "lineItemOrder" || what == "taxColumns") {
        // Only the selected invoice's row is redrawn, since these changes concern that invoice.
        if (auto invoice = controller_.selectedInvoice()) model_->recordChanged(invoice.get());
        // A selection the controller made (a duplicate, the row after a deletion) is
        // the one highlighted: the list, the PDF and the commands name one invoice.
        if (what == "preview" && !syncing_) showControllerSelection();
        if (editSheet_ && editSheet_->isVisible()) editSheet_->controllerChanged(what);
        updatePdf();
    } else if (what == "pdf") {
        updatePdf();
    } else if (what == "invoiceTemplates") {
        updatePdf();
        if (editSheet_) editSheet_->refresh();
    } else if (what == "editSheet" || what == "editLineItemDescription") {
        refresh();
        // The sheet is created on first use by editSheet(). It opens on the selected invoice and,
        // for a description edit, puts the cursor in the selected line's description.
        if (controller_.editSheetIsOpen()) {
            editSheet()->openFor(controller_.selectedInvoice());
            if (what == "editLineItemDescription") editSheet_->editSelectedDescription();
        } else if (editSheet_) {
            editSheet_->hide();
        }
        // The edit sheet has just opened or closed, so the blueprint panel is moved to the owner
        // it now needs.
        placeBlueprintPanel();
    } else if (what == "publishSheet") {
        if (controller_.publishSheetIsOpen())
            publishSheet()->open();
        else if (publishSheet_)
            publishSheet_->hide();
        refresh();
    } else if (what == "paymentSheet") {
        if (controller_.paymentSheetIsOpen())
            paymentSheet()->open();
        else if (paymentSheet_)
            paymentSheet_->hide();
        refresh();
    } else if (what == "publishActions") {
        updateActions();
        // The follow-up menu pops up at the mouse pointer, not at the toolbar button.
        followUps_->popup(QCursor::pos());
    } else if (what == "invoiceView") {
        if (showView) showView();
    } else if (what == "blueprints" || what == "editBlueprintDescription") {
        if (blueprintPanel_) blueprintPanel_->controllerChanged(what);
    }
    updateActions();
}

// Pushes the table's selection to the controller. With several rows selected, the current row is
// moved to the end: selection [A, B, C] with current row B becomes [A, C, B].
void InvoicesView::takeSelectionFromTable() {
    if (syncing_) return;
    std::vector<std::shared_ptr<DXInvoice>> selection = selectedRecords<DXInvoice>(table_, model_);
    // The current row is the one the person clicked last: it is the selected invoice.
    if (auto current = model_->invoiceAt(table_->currentIndex().row());
        current && selection.size() > 1 && std::find(selection.begin(), selection.end(), current) != selection.end()) {
        std::erase(selection, current);
        selection.push_back(current);
    }
    // An unchanged selection is not set again, so clicking a selected row causes no controller
    // notification.
    if (selection == controller_.selectedInvoices()) return;
    // While syncing_ is true, a "preview" notification caused by this set does not call
    // showControllerSelection back into the table.
    syncing_ = true;
    controller_.setSelectedInvoices(std::move(selection));
    syncing_ = false;
    updatePdf();
    updateActions();
}

// Saves and restores syncing_ rather than clearing it, so a caller that already set it keeps it
// set afterwards.
void InvoicesView::showControllerSelection() {
    const bool wasSyncing = syncing_;
    syncing_ = true;
    selectRecords(table_, model_, controller_.selectedInvoices());
    if (auto invoice = controller_.selectedInvoice()) {
        int row = model_->rowOf(invoice.get());
        if (row >= 0) {
            // NoUpdate moves the current index without changing the selection. This keeps the
            // current row on the controller's selected invoice, which takeSelectionFromTable
            // relies on.
            table_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
            table_->scrollTo(model_->index(row, 0));
        }
    }
    syncing_ = wasSyncing;
    updateActions();
}

// Theme names skip unnamed and reminder themes, and the combo is disabled without an invoice. The
// out-of-date bar needs an old PDF that still exists and a warning not suppressed by the
// controller. Each call ends by scheduling a render if one is due.
void InvoicesView::updatePdf() {
    auto invoice = controller_.selectedInvoice();
    std::vector<std::string> names;
    for (const auto& theme : controller_.invoiceTemplates)
        if (theme.templateName() && !theme.isReminderTheme()) names.push_back(*theme.templateName());
    pdf_->setThemes(names, invoice ? invoice->currentTemplate().value_or("") : std::string(), invoice != nullptr);
    pdf_->showPdf(invoice ? invoice->pdfRepresentation() : std::nullopt);
    pdf_->setOutOfDate(invoice && invoice->pdfRepresentationIsOld() && !controller_.suppressPDFWarning &&
                       invoice->pdfRepresentation());
    einvoice_->showFor(invoice.get());
    scheduleRendering();
}

void InvoicesView::scheduleRendering() {
    auto invoice = controller_.selectedInvoice();
    // Nothing is scheduled without a selected invoice, with generation not allowed, or when the
    // PDF is current.
    if (!invoice || !controller_.shouldAllowPDFGeneration || !invoice->pdfRepresentationIsOld()) return;
    // During a render, the timer is not started. The request is remembered and render schedules
    // again when it finishes.
    if (rendering_) {
        renderAgain_ = true;
        return;
    }
    renderTimer_->start();
}

void InvoicesView::renderNow() {
    // Stopping the timer first keeps a pending timeout from starting a second render right after
    // this one.
    renderTimer_->stop();
    render();
}

// generatePDFfileForInvoice runs the event loop, so the timer or a controller change can call
// render again meanwhile. Those calls only set renderAgain_. It is cleared at the start, so only
// changes made during this run count.
void InvoicesView::render() {
    if (rendering_) {
        renderAgain_ = true;
        return;
    }
    rendering_ = true;
    renderAgain_ = false;
    // The printer runs the event loop while the browser engine lays the page out,
    // so the person keeps typing; what they change meanwhile is printed next.
    controller_.generatePDFfileForInvoice();
    rendering_ = false;
    updatePdf();
    updateActions();
    if (renderAgain_) scheduleRendering();
}

void InvoicesView::publishActionRequested(PublishFollowUp action, const std::shared_ptr<DXInvoice>& invoice) {
    if (!invoice) return;
    switch (action) {
    case PublishFollowUp::Print: {
        // The print dialog waits until the PDF has been seen; it prints the published
        // invoice, whichever is selected by then, and nothing once that one is deleted.
        std::weak_ptr<DXInvoice> published = invoice;
        // The weak_ptr does not keep the invoice alive for the 2000 ms wait. Because the view is
        // the timer's context object, the call is dropped if the view is destroyed first.
        QTimer::singleShot(2000, this, [this, published] {
            if (auto i = published.lock(); i && !i->deletedOn()) print(*i);
        });
        break;
    }
    case PublishFollowUp::Preview: preview(*invoice); break;
    case PublishFollowUp::Save: saveToDisk(*invoice); break;
    case PublishFollowUp::Email: email(invoice); break;
    case PublishFollowUp::None: break;
    }
}

void InvoicesView::print() {
    auto invoice = controller_.selectedInvoice();
    if (!invoice) return ui_.beep();
    print(*invoice);
}

// The PDF is loaded into a local document from a copy of the bytes. A failed load or a document
// with no pages beeps instead of printing. The first page's size, in points, becomes the printer's
// initial page size.
void InvoicesView::print(const DXInvoice& invoice) {
    if (!invoice.pdfRepresentation()) return ui_.beep();
    const Bytes& pdf = *invoice.pdfRepresentation();
    QPdfDocument document;
    QBuffer buffer;
    buffer.setData(QByteArray(reinterpret_cast<const char*>(pdf.data()), qsizetype(pdf.size())));
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() == 0) return ui_.beep();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(toQString(recommendedFilenameForPDF(invoice)));
    // With full page on, drawing starts at the paper's corner rather than inside the printer's
    // margins, so the page is not shifted by them.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(document.pagePointSize(0), QPageSize::Point));
    // When askForPrinter is set it replaces the dialog; a false result cancels the print.
    if (askForPrinter) {
        if (!askForPrinter(printer)) return;
    } else {
        QPrintDialog dialog(&printer, window());
        // The page-range option is offered, so printPages can honour a from and to page.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.exec() != QDialog::Accepted) return;
    }
    if (QString failure = printPages(document, printer); !failure.isEmpty())
        ui_.runAlert({toStdString(tr("The invoice could not be printed.")), toStdString(failure), {"OK"}, false,
                      Alert::Style::Critical});
}

QString InvoicesView::printPages(QPdfDocument& document, QPrinter& printer) {
    QPainter painter;
    // QPrinter numbers pages from 1 and the document from 0. A range of 2 to 3 gives first 1 and
    // last 2, and a toPage past the end is clamped to the last page.
    int first = 0, last = document.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        first = std::max(0, printer.fromPage() - 1);
        last = std::min(last, printer.toPage() - 1);
    }
    for (int page = first; page <= last; ++page) {
        // Each page at its own size, not fitted to the printer's paper.
        const QSizeF points = document.pagePointSize(page);
        printer.setPageSize(QPageSize(points, QPageSize::Point));
        // The first page starts the print job through painter.begin; each later page needs
        // newPage. The page size is set before either call, so it applies to that page.
        if (page == first ? !painter.begin(&printer) : !printer.newPage())
            return tr("The printer did not accept page %1.").arg(page + 1);
        // A printer's full resolution (often 1200 dpi) would make each page a bitmap
        // of half a gigabyte; the page is drawn at no more than print quality, in bands.
        const qreal printerScale = printer.resolution() / 72.0;
        // At 1200 dpi, printerScale is 16.67 and scale is 4.17 (300 dpi). The painter then
        // stretches each image pixel by 4 onto the printer. At 150 dpi both scales are 2.08 and
        // the stretch is 1.
        const qreal scale = std::min(printerScale, kPrintDotsPerInch / 72.0);
        // An A4 page of 595.28 by 841.89 points at scale 4.1667 becomes 2480 by 3508 pixels.
        const QSize pixels(qRound(points.width() * scale), qRound(points.height() * scale));
        // For that page, 4194304 / 2480 gives bands of 1691 rows, drawn at tops 0, 1691 and 3382,
        // the last only 126 rows high. The max(1, …) guards a zero width and a width larger than
        // the whole budget.
        const int bandHeight = std::max(1, kPrintBandPixels / std::max(1, pixels.width()));
        painter.save();
        painter.scale(printerScale / scale, printerScale / scale);
        for (int top = 0; top < pixels.height(); top += bandHeight) {
            const int height = std::min(bandHeight, pixels.height() - top);
            QPdfDocumentRenderOptions options;
            // Each band is a clipped slice of the same full-page rendering at the given size, so
            // bands drawn at their top offsets line up without seams.
            options.setScaledClipRect(QRect(0, top, pixels.width(), height));
            options.setScaledSize(pixels);
            const QImage band = document.render(page, QSize(pixels.width(), height), options);
            // The painter is restored and ended before returning, so the print job is closed even
            // when a page fails.
            if (band.isNull()) {
                painter.restore();
                painter.end();
                return tr("Page %1 could not be drawn.").arg(page + 1);
            }
            painter.drawImage(QPoint(0, top), band);
        }
        painter.restore();
    }
    // painter.end finishes the job; a false result is reported as a failure.
    if (!painter.end()) return tr("The printer did not finish the document.");
    return {};
}

void InvoicesView::preview() {
    if (auto invoice = controller_.selectedInvoice()) preview(*invoice);
}

void InvoicesView::preview(const DXInvoice& invoice) {
    // Nothing happens when the controller yields no path; otherwise the file opens in the
    // desktop's viewer.
    if (auto path = controller_.openInPreview(invoice)) chooser_.openFile(*path);
}

void InvoicesView::saveToDisk() {
    if (auto invoice = controller_.selectedInvoice()) saveToDisk(*invoice);
}

void InvoicesView::saveToDisk(const DXInvoice& invoice) {
    if (!invoice.pdfRepresentation()) return ui_.beep();
    // The save dialog starts in the documents folder with the recommended file name.
    const std::string start = app_.services().paths.documentsFolder() + "/" + recommendedFilenameForPDF(invoice);
    auto path = chooser_.chooseFileToSave(tr("Save Invoice").toStdString(), start);
    if (!path) return;
    std::string error;
    if (!controller_.saveToDisk(invoice, *path, &error)) {
        ui_.runAlert({toStdString(tr("The invoice could not be saved as PDF.")), error, {"OK"}, false,
                      Alert::Style::Critical});
        return;
    }
    // A save that worked says so too, where the window keeps its passing notes.
    if (auto* main = qobject_cast<QMainWindow*>(window()))
        main->statusBar()->showMessage(tr("Saved %1").arg(toQString(*path)), 8000);
}

void InvoicesView::sendReminder() {
    auto invoice = controller_.selectedInvoice();
    if (!invoice) return ui_.beep();
    auto client = invoice->client();
    // The address is checked before anything is recorded, so a client without one never gets a
    // reminder entry that cannot be mailed.
    if (!client || !client->emailAddress() || client->emailAddress()->empty()) {
        const QString name = client ? toQString(client->displayName()) : tr("The client");
        ui_.runAlert({toStdString(tr("%1 has no e-mail address.").arg(name)),
                      toStdString(tr("Add the address in the client inspector (Client \u2192 Show Inspector), then "
                                     "send the reminder again.")),
                      {"OK"}});
        return;
    }
    ReminderController& reminders = app_.reminderController();
    UndoManager& undo = app_.undoManager();
    // The reminder and the changes it records form one undo group, so a single Undo takes them all
    // back.
    undo.beginUndoGrouping();
    ReminderController::Outcome outcome = reminders.remindInvoice(invoice);
    undo.endUndoGrouping();
    if (!outcome.reminder) {
        ui_.runAlert({toStdString(tr("No reminder was sent.")), outcome.refusal, {"OK"}});
        return;
    }
    // Listeners are told about the new records before mailing. A mail failure below leaves the
    // reminder recorded.
    if (didChangeRecords) didChangeRecords();
    std::string error;
    if (!reminders.emailReminder(*outcome.reminder, error))
        ui_.runAlert({toStdString(tr("The reminder could not be handed to a mail program.")),
                      toStdString(tr("It is recorded (Edit \u2192 Undo takes it back with its fee): %1")
                                      .arg(toQString(error))),
                      {"OK"}, false, Alert::Style::Warning});
}

void InvoicesView::email() {
    if (auto invoice = controller_.selectedInvoice())
        email(invoice);
    else
        ui_.beep();
}

void InvoicesView::email(const std::shared_ptr<DXInvoice>& invoice) {
    // Each way this can fail is said, not only written to the log.
    auto client = invoice->client();
    if (!client || !client->emailAddress() || client->emailAddress()->empty()) {
        const QString name = client ? toQString(client->displayName()) : tr("The client");
        ui_.runAlert({toStdString(tr("%1 has no e-mail address.").arg(name)),
                      toStdString(tr("Add the address in the client inspector (Client \u2192 Show Inspector), then "
                                     "e-mail the invoice again.")),
                      {"OK"}});
        return;
    }
    if (!controller_.emailClient(invoice))
        ui_.runAlert({toStdString(tr("The invoice could not be handed to a mail program.")),
                      toStdString(tr("No mail program took the message. Save the invoice as PDF and attach it to a "
                                     "message yourself, or set a default mail program for this desktop.")),
                      {"OK"}, false, Alert::Style::Critical});
}

// Each sheet, window and panel below is created on first use, parented to the view and kept for
// later calls.
InvoiceEditSheet* InvoicesView::editSheet() {
    if (!editSheet_) {
        editSheet_ = new InvoiceEditSheet(app_, formatters_, this);
        connect(editSheet_, &InvoiceEditSheet::showBlueprints, this, [this] { showBlueprintPanel(); });
    }
    return editSheet_;
}

void InvoicesView::showBlueprintPanel() {
    placeBlueprintPanel();
    blueprintPanel()->showAndRaise();
}

void InvoicesView::placeBlueprintPanel() {
    // The edit sheet blocks the main window; a panel of the sheet stays usable beside it.
    if (!blueprintPanel_) return;
    // The panel belongs to the edit sheet while the sheet is visible, and to the view otherwise.
    QWidget* owner = editSheet_ && editSheet_->isVisible() ? static_cast<QWidget*>(editSheet_) : this;
    if (blueprintPanel_->parentWidget() == owner) return;
    const bool shown = blueprintPanel_->isVisible();
    const QPoint at = blueprintPanel_->pos();
    // setParent hides the widget, so the position and visibility taken beforehand are put back
    // after the move.
    blueprintPanel_->setParent(owner, Qt::Tool);
    blueprintPanel_->move(at);
    if (shown) blueprintPanel_->show();
}

PublishSheet* InvoicesView::publishSheet() {
    if (!publishSheet_) publishSheet_ = new PublishSheet(controller_, formatters_, this);
    return publishSheet_;
}

RecurringSheet* InvoicesView::recurringSheet() {
    if (!recurringSheet_) recurringSheet_ = new RecurringSheet(app_, this);
    return recurringSheet_;
}

RecurringSchedulesWindow* InvoicesView::recurringSchedulesWindow() {
    if (!recurringSchedulesWindow_) {
        recurringSchedulesWindow_ = new RecurringSchedulesWindow(app_, this);
        // A run, an undo or the tool's changes at the next launch show at once.
        app_.recurringInvoices().onChange = [this](std::string_view) {
            if (recurringSchedulesWindow_->isVisible()) recurringSchedulesWindow_->refresh();
        };
    }
    return recurringSchedulesWindow_;
}

PaymentSheet* InvoicesView::paymentSheet() {
    if (!paymentSheet_) paymentSheet_ = new PaymentSheet(controller_, formatters_, this);
    return paymentSheet_;
}

BlueprintPanel* InvoicesView::blueprintPanel() {
    if (!blueprintPanel_) {
        blueprintPanel_ = new BlueprintPanel(app_, formatters_, this);
        // The panel's line-item query answers only while the edit sheet is visible; otherwise it
        // returns null.
        blueprintPanel_->selectedLineItem = [this]() -> std::shared_ptr<DXInvoiceLineItem> {
            return editSheet_ && editSheet_->isVisible() ? editSheet_->currentLineItem() : nullptr;
        };
    }
    return blueprintPanel_;
}


void InvoicesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on the first show only. After that, the splitter keeps whatever sizes the person sets.
    if (listFitted_) return;
    listFitted_ = true;
    // The list starts as wide as its columns need (numbers and amounts uncut); the PDF
    // takes the rest. After that the splitter is the person's.
    const int wanted = recordTableFullWidth(table_);
    const int total = splitter_->width();
    const int pdfMinimum = total / 3;
    // Total 900 keeps at least 300 for the PDF. A wanted width of 700 gives sizes {600, 300}, and
    // 400 gives {400, 500}. A list width of zero or less sets nothing, and since listFitted_ is
    // already true it is not tried again.
    const int list = std::min(wanted, total - pdfMinimum);
    if (list > 0) splitter_->setSizes({list, total - list});
}

}  // namespace vantalo
