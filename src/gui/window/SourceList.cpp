/*
 * Builds the side panel: a stacked set of pages (the client tree with the invoice-scope list above
 * it, the category list, the report page), a bold title, and add and remove buttons that follow
 * the current tab. A selection the person makes is written into the matching controller's
 * selection and announced by a signal. The resync and show methods go the other way: they rebuild
 * a model, then restore the controller's selection in the view. syncing_ is set around every
 * selection the code makes itself, so the selectionChanged handlers return early and neither
 * overwrite the controllers nor emit again.
 */
#include "window/SourceList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "models/CategoryListModel.h"
#include "controllers/ReportViewController.h"
#include "models/ClientListModel.h"
#include "models/ReportListModel.h"

namespace vantalo {

namespace {
// Any value other than Clients or Categories gives "Reports"; selectTab translates the English
// title.
const char* tabTitle(int tab) {
    switch (tab) {
    case SourceList::Clients: return "Clients";
    case SourceList::Categories: return "Expense Categories";
    default: return "Reports";
    }
}
}  // namespace

SourceList::SourceList(AppController& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName("sourceList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(this);
    QFont f = title_->font();
    f.setBold(true);
    title_->setFont(f);
    // The layout has no margins, so only the title is indented, by the style's usual left margin.
    title_->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0, 0, 0);
    layout->addWidget(title_);

    pages_ = new QStackedWidget(this);
    clientModel_ = new ClientListModel(app, this);
    clients_ = new QTreeView(this);
    clients_->setObjectName("clientList");
    clients_->setAccessibleName(tr("Clients"));
    clients_->setModel(clientModel_);
    clients_->setHeaderHidden(true);
    clients_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    clients_->setContextMenuPolicy(Qt::CustomContextMenu);
    clients_->setUniformRowHeights(true);
    clients_->expandAll();
    connect(clientModel_, &QAbstractItemModel::rowsInserted, clients_, [this] { clients_->expandAll(); });
    connect(clients_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { emit clientContextMenuRequested(clients_->viewport()->mapToGlobal(p)); });
    connect(clients_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncing_) return;
        std::vector<std::shared_ptr<DXCompany>> selected;
        QModelIndexList rows = clients_->selectionModel()->selectedRows();
        // Ordered by on-screen position rather than by the order the rows were picked: selecting
        // the row at y=60 and then the one at y=20 stores the top one first.
        std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
            return clients_->visualRect(a).top() < clients_->visualRect(b).top();
        });
        for (const QModelIndex& i : rows)
            if (auto c = clientModel_->clientAt(i)) selected.push_back(c);
        // Picking a client drops the invoice scope; an empty selection leaves the scope as it is.
        if (!selected.empty()) clearInvoiceScope();
        app_.companyController().selectedClients = std::move(selected);
        emit clientSelectionChanged();
    });

    categoryModel_ = new CategoryListModel(app.expenseController(), this);
    categories_ = new QListView(this);
    categories_->setObjectName("categoryList");
    categories_->setAccessibleName(tr("Expense categories"));
    categories_->setModel(categoryModel_);
    connect(categories_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncing_) return;
        auto& selected = app_.expenseController().selectedExpenseCategories;
        selected.clear();
        for (const QModelIndex& i : categories_->selectionModel()->selectedRows())
            if (auto c = categoryModel_->categoryAt(i.row())) selected.push_back(c);
        emit categorySelectionChanged();
    });

    reportModel_ = new ReportListModel(app.reportViewController(), this);
    reportList_ = new QListView(this);
    reportList_->setObjectName("reportList");
    reportList_->setAccessibleName(tr("Reports"));
    reportList_->setModel(reportModel_);
    connect(reportList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncing_) return;
        auto& selected = app_.reportViewController().selectedReports;
        selected.clear();
        for (const QModelIndex& i : reportList_->selectionModel()->selectedRows())
            if (auto r = reportModel_->reportAt(i.row())) selected.push_back(r);
        emit reportSelectionChanged();
    });
    // reports_ is the Reports page, which is the list until setPage puts another widget in its
    // place.
    reports_ = reportList_;
    scopes_ = new QListWidget(this);
    scopes_->setObjectName("invoiceScopeList");
    scopes_->setAccessibleName(tr("Invoices of every client"));
    for (const QString& name : {tr("All Invoices"), tr("Open"), tr("Overdue"), tr("Paid")})
        new QListWidgetItem(QIcon::fromTheme("x-office-document"), name, scopes_);
    scopes_->setFrameShape(QFrame::NoFrame);
    scopes_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized to show all four rows without scrolling: with NoFrame the frame width is 0, so rows of
    // 20 pixels give 4 × 20 + 0 + 2 = 82.
    scopes_->setFixedHeight(scopes_->sizeHintForRow(0) * scopes_->count() + 2 * scopes_->frameWidth() + 2);
    scopes_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    scopes_->hide();
    connect(scopes_, &QListWidget::itemSelectionChanged, this, [this] {
        if (syncing_) return;
        const int row = invoiceScope();
        if (row < 0) return;
        // A scope stands in place of a client: no client stays selected behind it.
        syncing_ = true;
        clients_->selectionModel()->clearSelection();
        // With syncing_ set, the client handler returns early, so it neither writes an empty
        // selection nor emits clientSelectionChanged; the controller's list is cleared directly
        // instead.
        syncing_ = false;
        app_.companyController().selectedClients.clear();
        emit invoiceScopeChosen(row);
    });
    auto* clientPage = new QWidget(this);
    auto* clientLayout = new QVBoxLayout(clientPage);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    clientLayout->addWidget(scopes_);
    clientLayout->addWidget(clients_, 1);
    // Added in Tab order, so a Tab value is also the page index that selectTab sets.
    pages_->addWidget(clientPage);
    pages_->addWidget(categories_);
    pages_->addWidget(reports_);
    layout->addWidget(pages_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    add_ = new QToolButton(this);
    add_->setIcon(QIcon::fromTheme("list-add"));
    add_->setText("+");
    add_->setObjectName("sourceListAdd");
    remove_ = new QToolButton(this);
    remove_->setIcon(QIcon::fromTheme("list-remove"));
    remove_->setText("\u2212");
    remove_->setObjectName("sourceListRemove");
    for (QToolButton* b : {add_, remove_}) {
        b->setAutoRaise(true);
        // A theme without these icons leaves the buttons showing "+" and the minus sign as text.
        if (b->icon().isNull()) b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(add_, &QToolButton::clicked, this, [this] { emit segmentClicked(0); });
    connect(remove_, &QToolButton::clicked, this, [this] { emit segmentClicked(1); });
    selectTab(Clients);
}

// The tooltips name the tab, as in "Add to Expense Categories", and serve as the buttons'
// accessible names.
void SourceList::selectTab(int tab) {
    pages_->setCurrentIndex(tab);
    const QString what = tr(tabTitle(tab));
    title_->setText(what);
    add_->setToolTip(tr("Add to %1").arg(what));
    add_->setAccessibleName(add_->toolTip());
    remove_->setToolTip(tr("Remove from %1").arg(what));
    remove_->setAccessibleName(remove_->toolTip());
}

int SourceList::currentTab() const { return pages_->currentIndex(); }

void SourceList::setInvoiceScopesShown(bool shown) { scopes_->setVisible(shown); }

int SourceList::invoiceScope() const {
    const auto selected = scopes_->selectedItems();
    return selected.isEmpty() ? -1 : scopes_->row(selected.front());
}

void SourceList::clearInvoiceScope() {
    syncing_ = true;
    scopes_->clearSelection();
    syncing_ = false;
}

void SourceList::setPage(int tab, QWidget* page) {
    QWidget* old = pages_->widget(tab);
    // Inserting at tab pushes the old page to tab + 1, so after its removal the new page holds
    // index tab; the old one is deleted once control returns to the event loop.
    pages_->insertWidget(tab, page);
    pages_->removeWidget(old);
    old->deleteLater();
    if (tab == Reports) reports_ = page;
}

void SourceList::resyncClients() {
    syncing_ = true;
    // The model is rebuilt under syncing_, so row changes do not rewrite the controller's client
    // selection before it is shown again.
    clientModel_->resync();
    clients_->expandAll();
    syncing_ = false;
    showClientSelection();
}

void SourceList::showClientSelection() {
    syncing_ = true;
    QItemSelection selection;
    QModelIndex last;
    for (const auto& client : app_.companyController().selectedClients) {
        QModelIndex i = clientModel_->indexOf(client.get());
        // Clients the model cannot find are skipped; the last one found becomes the current index.
        if (i.isValid()) selection.select(i, i), last = i;
    }
    clients_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (last.isValid()) {
        // NoUpdate moves the current index without touching the selection, and the tree scrolls so
        // that client is visible.
        clients_->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        clients_->scrollTo(last);
    }
    syncing_ = false;
}

void SourceList::resyncCategories() {
    syncing_ = true;
    categoryModel_->resync();
    syncing_ = false;
    showCategorySelection();
}

void SourceList::resyncReports() {
    syncing_ = true;
    reportModel_->resync();
    // A report the list no longer shows (another business's, a deleted one) is not
    // selected: the pane and Save as PDF would act on what the person cannot see.
    auto& selected = app_.reportViewController().selectedReports;
    // Reports the rebuilt model has no row for are removed from the controller itself, not only
    // from the view.
    std::erase_if(selected, [this](const auto& r) { return reportModel_->rowOf(r.get()) < 0; });
    QItemSelection selection;
    for (const auto& r : selected) {
        int row = reportModel_->rowOf(r.get());
        if (row >= 0) selection.select(reportModel_->index(row, 0), reportModel_->index(row, 0));
    }
    reportList_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // No reportSelectionChanged is emitted here; callers that need the view updated do it
    // themselves, as MainWindow does after resyncReports.
    syncing_ = false;
}

void SourceList::showCategorySelection() {
    syncing_ = true;
    QItemSelection selection;
    for (const auto& c : app_.expenseController().selectedExpenseCategories) {
        int row = categoryModel_->rowOf(c.get());
        if (row >= 0) selection.select(categoryModel_->index(row, 0), categoryModel_->index(row, 0));
    }
    categories_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

}  // namespace vantalo
