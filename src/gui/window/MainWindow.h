#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/MainWindowRouter.h"
#include "widgets/Formatters.h"
#include "SettingKeys.h"

class QAction;
class QActionGroup;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace vantalo {

class AppController;
class BalanceSheetView;
class BusinessEditor;
class ClientInspector;
class DesktopChooser;
class InvoicesView;
class ExpensesView;
class ObjectGeneratorWindow;
class PreferencesWindow;
class ReportGalleryWindow;
class ReportsView;
class QtUserInterface;
class SourceList;
class ToDosView;
class WelcomeWindow;

// The main window: the toolbar with the active-business menu and the five view
// items, the source list, the view shown, and the menus. The generic commands
// go through the toolkit-free router.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppController& app, QtUserInterface& ui, DesktopChooser& chooser, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowRouter& router() { return *router_; }
    const Formatters& formatters() const { return formatters_; }
    // Puts a view in place of a main view's placeholder (the later views slot in here).
    void setMainView(const std::string& identifier, QWidget* view);
    QWidget* mainView(const std::string& identifier) const;

    // After launch: the restored business, client, view and window geometry.
    void restoreFromLaunch();
    // Before quitting: geometry and splitter positions.
    void storeWindowState();
    // Records changed outside a view's own editing (undo, redo): redraw.
    void dataDidChange();
    // Asked when the window is closed; false keeps it open.
    std::function<bool()> shouldClose;

    SourceList* sourceList() const { return sourceList_; }
    ToDosView* toDosView() const { return toDosView_; }
    BalanceSheetView* balanceSheetView() const { return balanceSheetView_; }
    InvoicesView* invoicesView() const { return invoicesView_; }
    ExpensesView* expensesView() const { return expensesView_; }
    ReportsView* reportsView() const { return reportsView_; }
    QToolButton* businessMenuButton() const { return businessButton_; }
    QAction* viewAction(const std::string& identifier) const;
    BusinessEditor* businessEditor();
    ClientInspector* clientInspector();
    PreferencesWindow* preferencesWindow();
    WelcomeWindow* welcomeWindow();
    // Opens the report gallery (the source list's add button on the reports tab).
    void showReportGallery();
    ReportGalleryWindow* reportGallery() const { return reportGallery_; }
    QTimer* toDoTimer() const { return toDoTimer_; }
    // Refreshes the enabling and titles of the validated menu items.
    void validateMenus();

    // Runs when the person asks to create the sample business; none: not offered.
    std::function<void()> createSampleBusiness;
    // Opens files as if given to the application (bundles are installed); set by the application.
    std::function<void(const std::vector<std::string>& paths)> openPaths;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void buildMenus();
    void connectInvoicesView();
    void connectControllers();
    void rebuildBusinessMenu();
    void activeBusinessChanged();
    void clientSelectionChanged();
    void showView(const std::string& identifier);
    void appChanged(std::string_view what);
    void deleteInFocus();
    void showClientContextMenu(const QPoint& globalPos);
    void toggleActiveStatus();
    void showBusinessEditor();
    ShellActions shellActions();
    // The Expenses and Reports views, their menus and the data commands (MainWindowViews.cpp).
    void installExpensesAndReports();
    void expenseControllerChanged(std::string_view what);
    void refreshExpensesAndReports();
    void reportSelectionChanged();
    void buildDataMenus();
    void installBundleFromChooser();
    void importFromTabulet();
    ObjectGeneratorWindow* objectGenerator();

    AppController& app_;
    QtUserInterface& ui_;
    DesktopChooser& chooser_;
    Formatters formatters_;
    std::unique_ptr<MainWindowRouter> router_;

    QSplitter* splitter_ = nullptr;
    SourceList* sourceList_ = nullptr;
    QStackedWidget* views_ = nullptr;
    std::map<std::string, QWidget*> viewByIdentifier_;
    ToDosView* toDosView_ = nullptr;
    BalanceSheetView* balanceSheetView_ = nullptr;
    InvoicesView* invoicesView_ = nullptr;
    ExpensesView* expensesView_ = nullptr;
    ReportsView* reportsView_ = nullptr;
    QToolButton* businessButton_ = nullptr;
    QActionGroup* viewActions_ = nullptr;
    QTimer* toDoTimer_ = nullptr;

    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QAction* printAction_ = nullptr;
    QAction* toggleActiveAction_ = nullptr;
    QAction* deleteAction_ = nullptr;

    BusinessEditor* businessEditor_ = nullptr;
    ClientInspector* clientInspector_ = nullptr;
    PreferencesWindow* preferences_ = nullptr;
    WelcomeWindow* welcome_ = nullptr;
    ReportGalleryWindow* reportGallery_ = nullptr;
    ObjectGeneratorWindow* objectGenerator_ = nullptr;
};

}  // namespace vantalo
