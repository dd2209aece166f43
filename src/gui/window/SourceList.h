#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QListView;
class QListWidget;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace vantalo {

class AppController;
class CategoryListModel;
class ClientListModel;
class ReportListModel;
class DXCompany;

// The list beside the main view, with its three tabs (clients, expense
// categories, reports) and the add and remove buttons under it.
class SourceList : public QWidget {
    Q_OBJECT
public:
    enum Tab { Clients = 0, Categories = 1, Reports = 2 };

    explicit SourceList(AppController& app, QWidget* parent = nullptr);

    void selectTab(int tab);
    int currentTab() const;
    // Another page for a tab (the Reports list, say).
    void setPage(int tab, QWidget* page);

    QTreeView* clientTree() const { return clients_; }
    // Above the clients while the Invoices view is shown: "All Invoices", "Open",
    // "Overdue" and "Paid" (rows 0 to 3), each in place of a client.
    QListWidget* invoiceScopeList() const { return scopes_; }
    void setInvoiceScopesShown(bool shown);
    // The scope row chosen, -1 for none (a client instead).
    int invoiceScope() const;
    void clearInvoiceScope();
    QListView* categoryList() const { return categories_; }
    ClientListModel* clientModel() const { return clientModel_; }
    CategoryListModel* categoryModel() const { return categoryModel_; }
    ReportListModel* reportModel() const { return reportModel_; }
    QListView* reportList() const { return reportList_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* removeButton() const { return remove_; }

    // Brings the client list to the controller's, then shows the controller's
    // client selection.
    void resyncClients();
    void showClientSelection();
    void resyncCategories();
    void showCategorySelection();
    void resyncReports();

signals:
    void segmentClicked(int segment);  // 0 add, 1 remove
    void clientSelectionChanged();
    void categorySelectionChanged();
    void reportSelectionChanged();
    void clientContextMenuRequested(const QPoint& globalPos);
    void invoiceScopeChosen(int row);

private:
    AppController& app_;
    QLabel* title_;
    QStackedWidget* pages_;
    QTreeView* clients_;
    QListWidget* scopes_;
    QListView* categories_;
    QWidget* reports_;
    ClientListModel* clientModel_;
    CategoryListModel* categoryModel_;
    ReportListModel* reportModel_;
    QListView* reportList_;
    QToolButton* add_;
    QToolButton* remove_;
    bool syncing_ = false;
};

}  // namespace vantalo
