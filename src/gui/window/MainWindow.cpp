/*
 * Builds the application's main window and routes its commands, wiring the toolkit widgets to the
 * application's controllers. The constructor creates the source list and a stack of main views,
 * then makes the router from a set of shell callbacks before building the toolbar and menus and
 * connecting controller change hooks. Controllers report changes through string tags, and the
 * window answers by resyncing the source list, refreshing views and revalidating menus. Side
 * windows (business editor, client inspector, preferences, welcome) are created on first use and
 * closed with the window, and the destructor clears every controller hook it set before deleting
 * its children.
 */
#include "window/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QFile>
#include <QToolBar>
#include <QToolButton>
#include <QListView>
#include <QTreeView>

#include "QtUserInterface.h"
#include "app/AppController.h"
#include "controllers/ReportViewController.h"
#include "controllers/ToDoViewController.h"
#include "editors/BusinessEditor.h"
#include "editors/ClientInspector.h"
#include "editors/PreferencesWindow.h"
#include "editors/WelcomeWindow.h"
#include "model/DXCompany.h"
#include "models/CategoryListModel.h"
#include "models/ClientListModel.h"
#include "models/ToDoTableModel.h"
#include "models/TransactionTableModel.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "views/BalanceSheetView.h"
#include "views/InvoicesView.h"
#include "models/InvoiceTableModel.h"
#include "controllers/InvoiceViewController.h"
#include "views/ExpensesView.h"
#include "views/PlaceholderView.h"
#include "views/ToDosView.h"
#include "window/SourceList.h"

namespace vantalo {

namespace {

// Prefers the desktop theme's icon and falls back to the style's standard pixmap when the theme
// has none by that name.
QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

struct ViewLook {
    const char* icon;
    QStyle::StandardPixmap fallback;
};

// Picks each toolbar item's look from its view's controller index; any index outside 0 to 3 gets
// the default look.
ViewLook lookOf(int controllerIndex) {
    switch (controllerIndex) {
    case 0: return {"view-task", QStyle::SP_DialogApplyButton};
    case 1: return {"x-office-document", QStyle::SP_FileIcon};
    case 2: return {"accessories-calculator", QStyle::SP_FileDialogDetailedView};
    case 3: return {"wallet-open", QStyle::SP_DriveHDIcon};
    default: return {"x-office-spreadsheet", QStyle::SP_FileDialogInfoView};
    }
}

}  // namespace

MainWindow::MainWindow(AppController& app, QtUserInterface& ui, DesktopChooser& chooser, QWidget* parent)
    : QMainWindow(parent), app_(app), ui_(ui), chooser_(chooser) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("Vantalo"));
    setContextMenuPolicy(Qt::NoContextMenu);  // the toolbar cannot be hidden or customised

    sourceList_ = new SourceList(app_, this);
    views_ = new QStackedWidget(this);
    toDosView_ = new ToDosView(app_, formatters_, views_);
    balanceSheetView_ = new BalanceSheetView(app_, formatters_, views_);
    invoicesView_ = new InvoicesView(app_, formatters_, chooser_, ui_, views_);
    // Each main view gets one page in the stack, in mainViews() order, and an entry in
    // viewByIdentifier_; views not built here start as placeholders that setMainView can swap out
    // later.
    for (const MainViewInfo& v : mainViews()) {
        QWidget* view = nullptr;
        if (v.identifier == std::string(mainview::toDos))
            view = toDosView_;
        else if (v.identifier == std::string(mainview::invoices))
            view = invoicesView_;
        else if (v.identifier == std::string(mainview::balanceSheet))
            view = balanceSheetView_;
        else
            view = new PlaceholderView(tr(v.identifier), views_);
        views_->addWidget(view);
        viewByIdentifier_[v.identifier] = view;
    }
    // The source list keeps its width as the window grows (stretch 0), while the view side takes
    // the extra space and cannot be collapsed to nothing.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("mainSplitter");
    splitter_->addWidget(sourceList_);
    splitter_->addWidget(views_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setCollapsible(1, false);
    // Sizes follow the font rather than fixed pixels: with an average character width of 7, the
    // list's minimum is 154 pixels and the splitter starts at 224 and 980.
    const int em = fontMetrics().averageCharWidth();
    sourceList_->setMinimumWidth(em * 22);
    splitter_->setSizes({em * 32, em * 140});
    setCentralWidget(splitter_);

    // The router is made before the toolbar, menus and hooks below, since connectInvoicesView
    // writes into its actions and validateMenus asks it which items are enabled.
    router_ = std::make_unique<MainWindowRouter>(shellActions());
    buildToolbar();
    buildMenus();
    connectControllers();
    connectInvoicesView();
    installExpensesAndReports();

    // Ticks once a second while the to-do controller's timer runs; the onChange hook in
    // connectControllers starts and stops it.
    toDoTimer_ = new QTimer(this);
    toDoTimer_->setInterval(1000);
    connect(toDoTimer_, &QTimer::timeout, this, [this] {
        app_.toDoViewController().updateTimer();
    });
    // The first size is 175 average character widths by 42 text lines, e.g. 1225 by 672 with
    // 7-pixel characters and 16-pixel lines; restoreFromLaunch may replace it with saved geometry.
    resize(em * 175, fontMetrics().height() * 42);
}

MainWindow::~MainWindow() {
    // The controllers outlive the window: nothing of theirs may call into it from here on
    // (a cell editor closing below still commits its value).
    app_.companyController().onChange = nullptr;
    app_.toDoViewController().onChange = nullptr;
    app_.toDoViewController().showMainView = nullptr;
    app_.transactionController().onChange = nullptr;
    app_.expenseController().onChange = nullptr;
    app_.invoiceController().onChange = nullptr;
    app_.reportViewController().onChange = nullptr;
    // The views, sheets and editors hold references to formatters_ and router_, and a
    // closing cell editor still reports to its sheet: they go while those still exist,
    // not later in the base class's destructor.
    // (The window's own layout stays until the base class goes.)
    QList<QPointer<QWidget>> children;
    // Guarded pointers are collected first, because deleting one child can delete another; a
    // pointer to a child already gone reads as null, and deleting null does nothing.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) children.append(child);
    for (const auto& child : children) delete child.data();
}

// Builds the callbacks the router uses to reach the window, the controllers and the source list;
// each only forwards, so the router itself needs no toolkit types.
ShellActions MainWindow::shellActions() {
    ShellActions a;
    a.endEditing = [this] { return ui_.endEditing(); };
    a.beep = [this] { ui_.beep(); };
    a.selectSourceListTab = [this](int tab) { sourceList_->selectTab(tab); };
    a.showView = [this](const std::string& identifier) { showView(identifier); };
    a.selectedClientDidChange = [this] { clientSelectionChanged(); };
    a.selectedExpenseCategoryDidChange = [this] { sourceList_->showCategorySelection(); };
    a.invoiceEditorIsKeyWindow = [this] { return app_.invoiceController().editSheetIsOpen(); };
    a.createNewToDo = [this] { app_.toDoViewController().createNewToDo(); };
    a.createNewInvoice = [this] { app_.invoiceController().createNewInvoice(); };
    a.createNewInvoiceLineItem = [this] { app_.invoiceController().createNewInvoiceLineItem(); };
    a.createNewPayment = [this] { app_.transactionController().createNewPayment(); };
    a.createNewExpense = [this] { app_.expenseController().createNewExpense(); };
    // When the controller refuses to create a client, nothing else happens: no undo name, no
    // inspector.
    a.createNewClient = [this] {
        if (!app_.companyController().createNewClient()) return;
        // Named after the change is registered, so the Edit menu reads "Undo New Client" once
        // validateMenus formats it.
        app_.undoManager().setActionName(toStdString(tr("New Client")));
        // A new client is named first: its inspector opens with the name ready for typing.
        clientInspector()->showAndRaise();
        // The member is used directly because clientInspector() on the line above has just created
        // it if needed.
        clientInspector_->focusName();
    };
    a.deleteSelectedClients = [this] { app_.companyController().deletedCurrentlySelectedClientsInSourceList(); };
    // The source list is resynced first so the new category has a row; rowOf gives -1 when the
    // list does not show it, and then no name editing starts.
    a.createNewExpenseCategory = [this] {
        if (auto c = app_.expenseController().createNewExpenseCategory()) {
            sourceList_->resyncCategories();
            int row = sourceList_->categoryModel()->rowOf(c.get());
            if (row >= 0) sourceList_->categoryList()->edit(sourceList_->categoryModel()->index(row, 0));
        }
    };
    // The controller removes the category and the list is resynced afterwards, so the removed row
    // does not linger.
    a.deleteSelectedExpenseCategory = [this] {
        app_.expenseController().deletedCurrentlySelectedExpenseCategoryInSourceList();
        sourceList_->resyncCategories();
    };
    a.hasSelectedInvoice = [this] { return app_.invoiceController().selectedInvoice() != nullptr; };
    a.hasSelectedReport = [this] { return app_.reportViewController().selectedReport() != nullptr; };
    a.deleteSelectedReport = [this] {
        app_.reportViewController().deletedCurrentlySelectedReportInSourceList();
        sourceList_->resyncReports();
    };
    a.selectedReportDidChange = [this] { sourceList_->resyncReports(); };
    a.openReportGallery = [this] { showReportGallery(); };
    // Three answers: no value when no client is selected, otherwise whether the selected client is
    // active.
    a.selectedClientIsActive = [this]() -> std::optional<bool> {
        auto client = app_.companyController().selectedClient();
        if (!client) return std::nullopt;
        return client->isActiveClient();
    };
    return a;
}

// The toolbar is fixed in place: it cannot move, float, or be hidden through its toggle action.
void MainWindow::buildToolbar() {
    auto* bar = addToolBar(tr("Main Toolbar"));
    bar->setObjectName(mainview::toolbarIdentifier);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->toggleViewAction()->setVisible(false);

    // A pop-up button whose menu lists the businesses; rebuildBusinessMenu fills it and sets its
    // text.
    businessButton_ = new QToolButton(bar);
    businessButton_->setObjectName("activeBusinessMenu");
    businessButton_->setPopupMode(QToolButton::InstantPopup);
    businessButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    businessButton_->setIcon(themeIcon("go-home", QStyle::SP_DirHomeIcon));
    businessButton_->setAccessibleName(tr(mainview::activeBusinessItem));
    businessButton_->setToolTip(tr(mainview::activeBusinessItem));
    businessButton_->setMenu(new QMenu(businessButton_));
    bar->addWidget(businessButton_);
    bar->addSeparator();

    // An exclusive group, so checking one view item unchecks the one checked before.
    viewActions_ = new QActionGroup(this);
    viewActions_->setExclusive(true);
    for (const MainViewInfo& v : mainViews()) {
        ViewLook look = lookOf(v.controllerIndex);
        QAction* a = bar->addAction(themeIcon(look.icon, look.fallback), tr(v.identifier));
        a->setCheckable(true);
        a->setObjectName(QString("toolbar:") + v.identifier);
        // The identifier is kept in the action's data; viewAction finds items by it.
        a->setData(QString::fromUtf8(v.identifier));
        viewActions_->addAction(a);
        // Copied into a std::string so the connected lambda holds its own value after the loop
        // moves on.
        const std::string identifier = v.identifier;
        connect(a, &QAction::triggered, this, [this, identifier] {
            router_->switchMainWindowView(identifier);
            // A refused switch keeps the old view's item checked.
            if (QAction* shown = viewAction(router_->currentlySelectedToolbarItemIdentifier())) shown->setChecked(true);
        });
    }
}

// Linear search over the view items by their stored identifier; nullptr when no item carries it.
QAction* MainWindow::viewAction(const std::string& identifier) const {
    for (QAction* a : viewActions_->actions())
        if (a->data().toString().toStdString() == identifier) return a;
    return nullptr;
}

void MainWindow::buildMenus() {
    // Adds a menu item with an optional shortcut (an empty key sets none) and an optional object
    // name, connects it, and returns it so some items can be kept.
    auto add = [this](QMenu* menu, const QString& text, const QKeySequence& key, auto slot, const char* name = nullptr) {
        QAction* a = menu->addAction(text);
        if (!key.isEmpty()) a->setShortcut(key);
        if (name) a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    QMenu* file = menuBar()->addMenu(tr("&File"));
    add(file, tr("&New"), QKeySequence::New, [this] { router_->newObjectBasedOnSelectedView(); }, "newAction");
    add(file, tr("New &Client"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
        [this] { router_->newClientFromMainMenu(); }, "newClientAction");
    add(file, tr("New &To Do"), {}, [this] { router_->newToDoFromMainMenu(); });
    add(file, tr("New &Invoice"), {}, [this] { router_->newInvoiceFromMainMenu(); });
    add(file, tr("New &Payment"), {}, [this] { router_->newTransactionFromMainMenu(); });
    add(file, tr("New &Expense"), {}, [this] { router_->newExpenseFromMainMenu(); });
    file->addSeparator();
    // Saving first ends any edit in progress; when the edit cannot end, nothing is saved.
    add(file, tr("&Save"), QKeySequence::Save, [this] {
        if (ui_.endEditing()) app_.save();
    }, "saveAction");
    printAction_ = add(file, tr("&Print\u2026"), QKeySequence::Print, [this] { router_->print(); }, "printAction");
    file->addSeparator();
    QAction* quit = add(file, tr("&Quit"), QKeySequence::Quit, [this] { close(); }, "quitAction");
    quit->setMenuRole(QAction::QuitRole);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    // Undo refuses with a beep while an edit cannot be ended, and afterwards redraws everything
    // through dataDidChange, since this window does not track which records the undo touched.
    undoAction_ = add(edit, tr("&Undo"), QKeySequence::Undo, [this] {
        if (!ui_.endEditing()) return ui_.beep();
        app_.undoManager().undo();
        dataDidChange();
    }, "undoAction");
    redoAction_ = add(edit, tr("&Redo"), QKeySequence::Redo, [this] {
        if (!ui_.endEditing()) return ui_.beep();
        app_.undoManager().redo();
        dataDidChange();
    }, "redoAction");
    edit->addSeparator();
    deleteAction_ = add(edit, tr("&Delete"), QKeySequence::Delete, [this] { deleteInFocus(); }, "deleteAction");
    edit->addSeparator();
    QAction* prefs = add(edit, tr("Prefere&nces\u2026"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        preferencesWindow()->showAndRaise();
    }, "preferencesAction");
    prefs->setMenuRole(QAction::PreferencesRole);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    // Tags start at 1, so the views in mainViews() order get Ctrl+1, Ctrl+2 and so on, each
    // passing its tag to the router.
    int tag = 1;
    for (const MainViewInfo& v : mainViews()) {
        const int t = tag++;
        add(view, tr(v.identifier), QKeySequence(Qt::CTRL | (Qt::Key_0 + t)),
            [this, t] { router_->showMainWindowViewBasedOnSender(t); });
    }
    view->addSeparator();
    // Passes tag 0, which none of the view items above uses.
    add(view, tr("Ne&xt View"), QKeySequence(Qt::CTRL | Qt::Key_PageDown),
        [this] { router_->showMainWindowViewBasedOnSender(0); });

    QMenu* client = menuBar()->addMenu(tr("&Client"));
    add(client, tr("Show &Inspector"), QKeySequence(Qt::CTRL | Qt::Key_I), [this] { clientInspector()->showAndRaise(); },
        "showInspectorAction");
    toggleActiveAction_ = add(client, tr(mainview::markAsInactiveClient), {}, [this] { toggleActiveStatus(); },
                              "toggleActiveAction");
    add(client, tr("&Delete Client"), {}, [this] { app_.companyController().deletedCurrentlySelectedClientsInSourceList(); });

    // The invoice menu belongs to the invoices view; the bar shows it between Client and Business.
    menuBar()->addMenu(invoicesView_->invoiceMenu());

    QMenu* business = menuBar()->addMenu(tr("&Business"));
    add(business, tr("&Edit Businesses\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B),
        [this] { showBusinessEditor(); }, "editBusinessesAction");

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    add(help, tr("&Welcome to Vantalo"), {}, [this] { welcomeWindow()->showAndRaise(); });
    add(help, tr("&About Vantalo"), {}, [this] {
        QMessageBox::about(this, tr("About Vantalo"),
                           tr("Vantalo %1\nBilling for freelancers and small firms.").arg(QApplication::applicationVersion()));
    });

    // Each menu found under the menu bar revalidates undo, redo, print and the active-status item
    // just before it opens, so their text and enabling are current.
    for (QMenu* m : menuBar()->findChildren<QMenu*>()) connect(m, &QMenu::aboutToShow, this, &MainWindow::validateMenus);
}

// Sets the controllers' change hooks; the destructor clears each of them again so none calls into
// a destroyed window.
void MainWindow::connectControllers() {
    app_.companyController().onChange = [this](std::string_view what) { appChanged(what); };
    ToDoViewController& toDos = app_.toDoViewController();
    toDos.onChange = [this](std::string_view what) {
        // Only the timer tag starts or stops the one-second ticker, following whether the
        // controller says its timer is running.
        if (what == ToDoViewController::changedTimer) {
            if (app_.toDoViewController().timerIsRunning())
                toDoTimer_->start();
            else
                toDoTimer_->stop();
        }
        toDosView_->controllerChanged(what);
        validateMenus();
    };
    // Lets the to-do controller switch the main view, going through the router like a toolbar
    // click.
    toDos.showMainView = [this](std::string_view view) {
        router_->selectMainViewWithToolbarItemIdentifier(view);
    };
    // A transaction change redraws the balance sheet, every invoice row, and the source list row
    // of the selected client.
    app_.transactionController().onChange = [this](std::string_view what) {
        balanceSheetView_->controllerChanged(what);
        invoicesView_->model()->redrawAll();
        sourceList_->clientModel()->clientChanged(app_.companyController().selectedClient().get());
    };
    app_.expenseController().onChange = [this](std::string_view what) { expenseControllerChanged(what); };
    connect(sourceList_, &SourceList::segmentClicked, this,
            [this](int segment) { router_->sourceListSegmentButtonClicked(segment); });
    connect(sourceList_, &SourceList::clientSelectionChanged, this, &MainWindow::clientSelectionChanged);
    connect(sourceList_, &SourceList::clientContextMenuRequested, this, &MainWindow::showClientContextMenu);
    // The source list's scope rows are offset by one into the scope values: row 0 becomes value 1,
    // row 1 becomes 2.
    connect(sourceList_, &SourceList::invoiceScopeChosen, this, [this](int row) {
        invoicesView_->setScope(static_cast<InvoicesView::Scope>(row + 1));
        clientSelectionChanged();
    });
    // Double-clicking opens the inspector only on rows that hold a client; other rows do nothing.
    connect(sourceList_->clientTree(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (sourceList_->clientModel()->clientAt(index)) clientInspector()->showAndRaise();
    });
}

void MainWindow::connectInvoicesView() {
    app_.invoiceController().onChange = [this](std::string_view what) {
        invoicesView_->controllerChanged(what);
        // Only the "invoices" and "preview" tags redraw the selected client's row in the source
        // list; every tag revalidates the menus.
        if (what == "invoices" || what == "preview") sourceList_->clientModel()->clientChanged(app_.companyController().selectedClient().get());
        validateMenus();
    };
    invoicesView_->showView = [this] { router_->selectMainViewWithToolbarItemIdentifier(mainview::invoices); };
    // The router's print action is filled in only now, once the invoices view exists.
    router_->actions().printSelectedInvoice = [this] { invoicesView_->print(); };
}

// Dispatches on the controller's change tag; a tag not listed here still revalidates the menus.
void MainWindow::appChanged(std::string_view what) {
    if (what == "clientList") {
        sourceList_->resyncClients();
        clientSelectionChanged();
    } else if (what == "businessMenu") {
        rebuildBusinessMenu();
    } else if (what == "activeBusiness") {
        activeBusinessChanged();
    } else if (what == "businessEditor") {
        // The editor is created and shown only when the controller has marked it open; an editor
        // that already exists is refreshed either way.
        if (app_.companyController().businessEditorIsOpen) businessEditor()->showAndRaise();
        if (businessEditor_) businessEditor_->refresh();
    } else if (what == "wordPairs") {
        if (businessEditor_) businessEditor_->refresh();
    } else if (what == "mainView") {
        // Everything is redrawn before the switch, so the newly shown view starts with current
        // data.
        dataDidChange();
        router_->selectMainViewWithToolbarItemIdentifier(app_.selectedMainView);
    }
    validateMenus();
}

// An unknown identifier is ignored without changing the view, the checked item or the menus.
void MainWindow::showView(const std::string& identifier) {
    auto it = viewByIdentifier_.find(identifier);
    if (it == viewByIdentifier_.end()) return;
    views_->setCurrentWidget(it->second);
    // Stored on the controller so restoreFromLaunch can reopen this view on the next launch.
    app_.selectedMainView = identifier;
    if (QAction* a = viewAction(identifier)) a->setChecked(true);
    sourceList_->setInvoiceScopesShown(identifier == mainview::invoices);
    invoicesView_->updateActions();
    validateMenus();
}

// Swaps a view in at the old one's stack index, so the order of the pages stays the same, and
// keeps it on screen if the old one was shown.
void MainWindow::setMainView(const std::string& identifier, QWidget* view) {
    auto it = viewByIdentifier_.find(identifier);
    if (it == viewByIdentifier_.end()) return;
    const bool shown = views_->currentWidget() == it->second;
    views_->insertWidget(views_->indexOf(it->second), view);
    views_->removeWidget(it->second);
    // Deleted later rather than at once, since the replaced widget may still be handling an event
    // further up the call stack.
    it->second->deleteLater();
    it->second = view;
    if (shown) views_->setCurrentWidget(view);
}

QWidget* MainWindow::mainView(const std::string& identifier) const {
    auto it = viewByIdentifier_.find(identifier);
    return it == viewByIdentifier_.end() ? nullptr : it->second;
}

// Rebuilt from scratch on each call; each item passes its position to the controller, so positions
// must match the controller's list.
void MainWindow::rebuildBusinessMenu() {
    QMenu* menu = businessButton_->menu();
    menu->clear();
    auto items = app_.companyController().activeBusinessMenu();
    auto active = app_.companyController().activeBusiness();
    for (size_t i = 0; i < items.size(); ++i) {
        // The last entry is set off by a separator: with three entries it falls between the second
        // and third, with one entry it comes first.
        if (i + 1 == items.size()) menu->addSeparator();
        QAction* a = menu->addAction(toQString(items[i].title));
        // Only entries tied to a business are checkable, and only the active business is checked.
        if (items[i].business) {
            a->setCheckable(true);
            a->setChecked(items[i].business == active);
        }
        connect(a, &QAction::triggered, this, [this, i] {
            app_.companyController().changeActiveBusiness(i);
            // Rebuilt right after the change so the check mark moves to the new active business.
            rebuildBusinessMenu();
        });
    }
    // The button, its accessible name and the window title all follow the active business, falling
    // back to plain names when there is none.
    QString name = active ? toQString(active->sourceListDescription()) : tr("No Business");
    businessButton_->setText(name);
    businessButton_->setAccessibleName(tr("Active Business: %1").arg(name));
    setWindowTitle(active ? tr("%1 \u2014 Vantalo").arg(name) : QStringLiteral("Vantalo"));
}

// Everything shown depends on the business, so all three source list sections are resynced before
// the client-dependent views refresh.
void MainWindow::activeBusinessChanged() {
    rebuildBusinessMenu();
    sourceList_->resyncClients();
    sourceList_->resyncCategories();
    sourceList_->resyncReports();
    clientSelectionChanged();
    refreshExpensesAndReports();
    // The report shown belonged to the other business: rerun what is selected now.
    reportSelectionChanged();
}

void MainWindow::clientSelectionChanged() {
    // A client chosen takes the place of a list of every client's invoices.
    if (app_.companyController().selectedClient()) {
        sourceList_->clearInvoiceScope();
        invoicesView_->setScope(InvoicesView::Scope::Client);
    }
    // The to-do controller is told the selection before the views refresh, so the to-do list is
    // drawn for the client now selected.
    app_.toDoViewController().setSelectedClient(app_.companyController().selectedClient());
    toDosView_->refresh();
    balanceSheetView_->refresh();
    invoicesView_->refresh();
    if (clientInspector_) clientInspector_->refresh();
    validateMenus();
}

// The broad redraw for changes made outside a view's own editing: it resyncs the source list,
// refreshes every view and any open editor, then revalidates menus.
void MainWindow::dataDidChange() {
    rebuildBusinessMenu();
    sourceList_->resyncClients();
    // Emits a data change spanning group 0 to group 1, so views of the client model repaint those
    // rows even where the resync left them in place.
    sourceList_->clientModel()->dataChanged(sourceList_->clientModel()->groupIndex(0),
                                            sourceList_->clientModel()->groupIndex(1));
    sourceList_->resyncCategories();
    app_.toDoViewController().setSelectedClient(app_.companyController().selectedClient());
    toDosView_->refresh();
    balanceSheetView_->refresh();
    invoicesView_->refresh();
    refreshExpensesAndReports();
    if (businessEditor_) businessEditor_->refresh();
    if (clientInspector_) clientInspector_->refresh();
    validateMenus();
}

// Called whenever state may have changed and before any menu opens; undo and redo carry the
// action's name, e.g. "Undo New Client".
void MainWindow::validateMenus() {
    UndoManager& undo = app_.undoManager();
    undoAction_->setEnabled(undo.canUndo());
    undoAction_->setText(undo.canUndo() ? tr("&Undo %1").arg(toQString(undo.undoActionName())) : tr("&Undo"));
    redoAction_->setEnabled(undo.canRedo());
    redoAction_->setText(undo.canRedo() ? tr("&Redo %1").arg(toQString(undo.redoActionName())) : tr("&Redo"));
    printAction_->setEnabled(router_->validateMenuItem(ShellMenuItem::print));
    auto client = app_.companyController().selectedClient();
    // With no client selected, the title offered is the "mark as active" one; the router decides
    // whether that item is enabled.
    const char* title = client && client->isActiveClient() ? mainview::markAsInactiveClient : mainview::markAsActiveClient;
    toggleActiveAction_->setText(tr(title));
    toggleActiveAction_->setEnabled(router_->validateMenuItem(ShellMenuItem::toggleActiveStatus, title));
}

// With no client selected this only beeps.
void MainWindow::toggleActiveStatus() {
    if (!app_.companyController().selectedClient()) return ui_.beep();
    app_.companyController().toggleActiveStatusForSelectedClient();
    sourceList_->resyncClients();
    if (clientInspector_) clientInspector_->refresh();
    validateMenus();
}

// The first area holding keyboard focus decides what is deleted, checked in the order below;
// inside() is false for a null widget or when nothing has focus, so those cases fall through to
// the beep.
void MainWindow::deleteInFocus() {
    QWidget* focus = QApplication::focusWidget();
    auto inside = [focus](QWidget* w) { return w && focus && (focus == w || w->isAncestorOf(focus)); };
    if (inside(sourceList_->clientTree()))
        app_.companyController().deletedCurrentlySelectedClientsInSourceList();
    else if (inside(sourceList_->categoryList()))
        router_->actions().deleteSelectedExpenseCategory();
    else if (inside(toDosView_))
        app_.toDoViewController().deletedCurrentlySelectedToDos();
    else if (inside(balanceSheetView_))
        app_.transactionController().deletedCurrentlySelectedTransactions();
    else if (inside(invoicesView_))
        app_.invoiceController().deletedCurrentlySelectedInvoices();
    else if (inside(expensesView_))
        app_.expenseController().deletedCurrentlySelectedExpenses();
    else if (inside(sourceList_->reportList()))
        router_->actions().deleteSelectedReport();
    else
        ui_.beep();
}

// No menu appears without a selected client; the menu lives on the stack, and exec blocks until
// the person picks an item or dismisses it.
void MainWindow::showClientContextMenu(const QPoint& globalPos) {
    auto client = app_.companyController().selectedClient();
    if (!client) return;
    QMenu menu(this);
    menu.addAction(tr("Show Inspector"), this, [this] { clientInspector()->showAndRaise(); });
    menu.addAction(tr("New To Do"), this, [this] { router_->newToDoFromMainMenu(); });
    menu.addAction(tr(client->isActiveClient() ? mainview::markAsInactiveClient : mainview::markAsActiveClient), this,
                   [this] { toggleActiveStatus(); });
    menu.exec(globalPos);
}

// The editor is marked open, and when it has nothing selected it starts on the active business, if
// there is one.
void MainWindow::showBusinessEditor() {
    app_.companyController().businessEditorIsOpen = true;
    if (app_.companyController().businessEditorSelection.empty() && app_.companyController().activeBusiness())
        app_.companyController().businessEditorSelection = {app_.companyController().activeBusiness()};
    businessEditor()->showAndRaise();
}

// Created on first use as a child of the window; the destructor's loop deletes it with the other
// children.
BusinessEditor* MainWindow::businessEditor() {
    if (!businessEditor_) businessEditor_ = new BusinessEditor(app_, formatters_, chooser_, this);
    return businessEditor_;
}

// Connected once, at creation, so a later call does not add a second connection.
ClientInspector* MainWindow::clientInspector() {
    if (!clientInspector_) {
        clientInspector_ = new ClientInspector(app_, formatters_, chooser_, this);
        connect(clientInspector_, &ClientInspector::showSchemeEditor, this, [this] {
            showBusinessEditor();
            businessEditor_->showSchemePage();
        });
        connect(clientInspector_, &ClientInspector::activeStatusToggled, this, [this] { toggleActiveStatus(); });
    }
    return clientInspector_;
}

PreferencesWindow* MainWindow::preferencesWindow() {
    if (!preferences_) preferences_ = new PreferencesWindow(app_, chooser_, this);
    return preferences_;
}

// The wrapper checks createSampleBusiness at click time, so a value set after the window exists
// still takes effect.
WelcomeWindow* MainWindow::welcomeWindow() {
    if (!welcome_) {
        welcome_ = new WelcomeWindow(app_.services().settings, this);
        welcome_->createSampleBusiness = [this] {
            if (createSampleBusiness) createSampleBusiness();
        };
    }
    // Refreshed on every call, so the offer follows whether createSampleBusiness is currently set.
    welcome_->setSampleOffered(static_cast<bool>(createSampleBusiness));
    return welcome_;
}

// The geometry and splitter state come back as the base64 strings storeWindowState wrote; an empty
// value, as on a first launch, leaves the constructor's sizes.
void MainWindow::restoreFromLaunch() {
    Settings& settings = app_.services().settings;
    QByteArray geometry = QByteArray::fromBase64(QByteArray::fromStdString(settings.stringForKey(windowkey::mainWindowGeometry)));
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    QByteArray split = QByteArray::fromBase64(QByteArray::fromStdString(settings.stringForKey(windowkey::mainWindowSplitter)));
    if (!split.isEmpty()) splitter_->restoreState(split);
    rebuildBusinessMenu();
    sourceList_->resyncClients();
    sourceList_->resyncCategories();
    sourceList_->resyncReports();
    // Without a stored view the window opens on the to-dos view; the router does the switch so
    // toolbar and view stay in step.
    router_->switchMainWindowView(app_.selectedMainView.empty() ? std::string(mainview::toDos) : app_.selectedMainView);
    clientSelectionChanged();
}

// Saved as base64 text, since the settings hold these values as strings.
void MainWindow::storeWindowState() {
    Settings& settings = app_.services().settings;
    settings.setValueForKey(windowkey::mainWindowGeometry, Value(saveGeometry().toBase64().toStdString()));
    settings.setValueForKey(windowkey::mainWindowSplitter, Value(splitter_->saveState().toBase64().toStdString()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The edit in progress belongs in the save that quitting makes.
    if (!ui_.endEditing()) {
        ui_.beep();
        event->ignore();
        return;
    }
    // The window state is stored even when shouldClose goes on to keep the window open.
    storeWindowState();
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    // Only the side windows already created are closed; the null ones are skipped.
    for (QWidget* w : {static_cast<QWidget*>(businessEditor_), static_cast<QWidget*>(clientInspector_),
                       static_cast<QWidget*>(preferences_), static_cast<QWidget*>(welcome_)})
        if (w) w->close();
    event->accept();
}

}  // namespace vantalo
