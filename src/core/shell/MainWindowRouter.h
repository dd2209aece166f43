#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantalo {

namespace mainview {
inline constexpr const char* toDos = "To Dos";
inline constexpr const char* invoices = "Invoices";
inline constexpr const char* balanceSheet = "Balance Sheet";
inline constexpr const char* expenses = "Expenses";
inline constexpr const char* reports = "Reports";
// The toolbar: its saved configuration's identifier and its first item.
inline constexpr const char* toolbarIdentifier = "mainToolbar";
inline constexpr const char* activeBusinessItem = "Active Business";
inline constexpr const char* markAsActiveClient = "Mark as Active Client";
inline constexpr const char* markAsInactiveClient = "Mark as Inactive Client";
inline constexpr const char* reportGalleryPlaceholder = "{{pathToBundle}}";
}  // namespace mainview

// One main view: its toolbar identifier, the position of its controller in the
// controller list and the source-list tab shown beside it.
struct MainViewInfo {
    const char* identifier;
    int controllerIndex;
    int sourceListTab;  // 0 clients, 1 expense categories, 2 reports
};

// The five views in toolbar order.
const std::array<MainViewInfo, 5>& mainViews();
const MainViewInfo* mainViewWithIdentifier(std::string_view identifier);
// The toolbar's items: "Active Business", then the five views.
bool isToolbarItemIdentifier(std::string_view identifier);

// What the window and the controllers do for the routing. The desktop
// application fills it with its widgets; tests with recorders. An empty
// function is a command the window does not offer (it does nothing).
struct ShellActions {
    std::function<bool()> endEditing;  // false: a field holds an invalid value
    std::function<void()> beep;
    std::function<void(int tab)> selectSourceListTab;
    std::function<void(const std::string& identifier)> showView;  // the view becomes the content
    std::function<void()> selectedClientDidChange;                // told to the view switched to
    std::function<void()> selectedExpenseCategoryDidChange;
    std::function<void()> selectedReportDidChange;

    std::function<bool()> invoiceEditorIsKeyWindow;
    std::function<void()> createNewToDo;
    std::function<void()> createNewInvoice;
    std::function<void()> createNewInvoiceLineItem;
    std::function<void()> createNewPayment;
    std::function<void()> createNewExpense;
    std::function<void()> createNewClient;
    std::function<void()> deleteSelectedClients;
    std::function<void()> createNewExpenseCategory;
    std::function<void()> deleteSelectedExpenseCategory;
    std::function<void()> deleteSelectedReport;
    std::function<void()> openReportGallery;

    std::function<bool()> hasSelectedInvoice;
    std::function<bool()> hasSelectedReport;
    std::function<void()> printSelectedInvoice;
    std::function<void()> printSelectedReport;
    // None when no client is selected.
    std::function<std::optional<bool>()> selectedClientIsActive;
};

// The menu items whose enabling depends on the window's state.
enum class ShellMenuItem { print, toggleActiveStatus, other };

// The main window's view switching and the generic commands that act on the
// view shown, free of any widget toolkit.
class MainWindowRouter {
public:
    explicit MainWindowRouter(ShellActions actions) : actions_(std::move(actions)) {}

    // The identifier of the view shown; empty before the first switch.
    const std::string& currentlySelectedToolbarItemIdentifier() const { return current_; }
    // The window's commands; views added later fill in theirs.
    ShellActions& actions() { return actions_; }

    // A toolbar item (its identifier) or none, which means "To Dos".
    void switchMainWindowView(const std::optional<std::string>& itemIdentifier);
    void selectMainViewWithToolbarItemIdentifier(std::string_view identifier);
    // A menu item's tag (0: the next view in the cycle, 1..5: a view); none: the
    // sender is not a menu item.
    void showMainWindowViewBasedOnSender(std::optional<int> menuTag);

    void newObjectBasedOnSelectedView();
    void newToDoFromMainMenu();
    void newInvoiceFromMainMenu();
    void newTransactionFromMainMenu();
    void newExpenseFromMainMenu();
    void newClientFromMainMenu();
    // Segment 1 removes, any other adds.
    void sourceListSegmentButtonClicked(int segment);

    bool canPrintCurrentView() const;
    void print();
    bool validateMenuItem(ShellMenuItem item, std::string_view title = {}) const;

    // The report gallery's page: every placeholder replaced by the bundle's path.
    static std::string reportGalleryPage(std::string_view page, std::string_view bundlePath);

private:
    void showAndRun(const char* identifier, const std::function<void()>& command);
    static void run(const std::function<void()>& f) {
        if (f) f();
    }
    static bool ask(const std::function<bool()>& f) { return f && f(); }

    ShellActions actions_;
    std::string current_;
};

}  // namespace vantalo
