/*
 * Tests MainWindowRouter against a RecordingWindow whose ShellActions callbacks each append a word
 * to a list, so a test can compare the exact order of window calls. Routing cases switch to a
 * start view and clear the list. They then run one router command and check the recorded words and
 * the toolbar identifier the router reports afterwards. Menu cases set the selection state, switch
 * to a view and check validateMenuItem. A last test checks the static placeholder replacement for
 * the report gallery page.
 */
#include "shell/MainWindowRouter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vantalo {
namespace {

// A window that records what the routing asks of it, one word per call.
struct RecordingWindow {
    // Each callback adds one entry; tab selections become "tab" plus the number, views "show "
    // plus the identifier.
    std::vector<std::string> calls;
    // Returned by endEditing; a case sets it to false to make the router refuse a view switch,
    // which then records only "beep".
    bool canEndEditing = true;
    bool invoiceEditorInFront = false;
    bool invoiceSelected = false;
    bool reportSelected = false;
    // Returned by selectedClientIsActive; the menu cases use an empty value for "no client".
    std::optional<bool> clientActive;

    // Every lambda captures this, so the window must outlive the router and stay at one address.
    // The flags are read at each call, so a change made after the router is built still takes
    // effect.
    ShellActions actions() {
        // Builds a callback that records a fixed word; the word is captured by value, so each
        // callback keeps its own copy.
        auto note = [this](std::string word) { return [this, word] { calls.push_back(word); }; };
        ShellActions a;
        a.endEditing = [this] { return canEndEditing; };
        a.beep = note("beep");
        // Tab 1 is recorded as "tab1"; the cases expect tab0 for client views, tab1 for Expenses
        // and tab2 for Reports.
        a.selectSourceListTab = [this](int tab) { calls.push_back("tab" + std::to_string(tab)); };
        a.showView = [this](const std::string& id) { calls.push_back("show " + id); };
        a.selectedClientDidChange = note("tell client");
        a.selectedExpenseCategoryDidChange = note("tell category");
        a.selectedReportDidChange = note("tell report");
        a.invoiceEditorIsKeyWindow = [this] { return invoiceEditorInFront; };
        a.createNewToDo = note("new to do");
        a.createNewInvoice = note("new invoice");
        a.createNewInvoiceLineItem = note("new line item");
        a.createNewPayment = note("new payment");
        a.createNewExpense = note("new expense");
        a.createNewClient = note("new client");
        a.deleteSelectedClients = note("delete clients");
        a.createNewExpenseCategory = note("new category");
        a.deleteSelectedExpenseCategory = note("delete category");
        a.deleteSelectedReport = note("delete report");
        a.openReportGallery = note("report gallery");
        a.hasSelectedInvoice = [this] { return invoiceSelected; };
        a.hasSelectedReport = [this] { return reportSelected; };
        a.printSelectedInvoice = note("print invoice");
        a.printSelectedReport = note("print report");
        a.selectedClientIsActive = [this] { return clientActive; };
        return a;
    }
};

// One row of the routing table.
struct RoutingCase {
    const char* name;
    const char* startView;
    std::function<void(MainWindowRouter&)> command;
    // Only calls made by the command are listed, since those from switching to startView are
    // cleared first.
    std::vector<std::string> expectedCalls;  // after the start view was shown
    const char* expectedView;
    // Optional, and nullptr means no setup. It runs after the start view is shown.
    std::function<void(RecordingWindow&)> setUp = nullptr;
};

// Built once as a function-local static and handed to ValuesIn, which takes its values from it.
const std::vector<RoutingCase>& routingCases() {
    // The rows show a switch as tab, then the matching "tell" call, then "show", with any creation
    // call after. A command made with the invoice editor in front, or a switch to an unknown
    // identifier, records no view change.
    static const std::vector<RoutingCase> cases = {
        {"SwitchToExpensesShowsCategoryTab", "To Dos",
         [](auto& r) { r.switchMainWindowView(std::string("Expenses")); },
         {"tab1", "tell category", "show Expenses"}, "Expenses"},
        {"SwitchToReportsShowsReportTab", "To Dos",
         [](auto& r) { r.switchMainWindowView(std::string("Reports")); },
         {"tab2", "tell report", "show Reports"}, "Reports"},
        {"SwitchWithoutItemShowsToDos", "Reports", [](auto& r) { r.switchMainWindowView(std::nullopt); },
         {"tab0", "tell client", "show To Dos"}, "To Dos"},
        {"SwitchToUnknownIdentifierOnlyMarksIt", "To Dos",
         [](auto& r) { r.switchMainWindowView(std::string("Active Business")); }, {}, "Active Business"},
        {"SwitchRefusedWhileEditingFailsBeepsAndKeepsView", "Invoices",
         [](auto& r) { r.switchMainWindowView(std::string("Reports")); }, {"beep"}, "Invoices",
         [](RecordingWindow& w) { w.canEndEditing = false; }},
        {"SelectUnknownIdentifierDoesNothing", "Invoices",
         [](auto& r) { r.selectMainViewWithToolbarItemIdentifier("Timesheets"); }, {}, "Invoices"},
        {"Tag0FromReportsShowsToDos", "Reports", [](auto& r) { r.showMainWindowViewBasedOnSender(0); },
         {"tab0", "tell client", "show To Dos"}, "To Dos"},
        {"Tag0FromBalanceSheetShowsExpenses", "Balance Sheet", [](auto& r) { r.showMainWindowViewBasedOnSender(0); },
         {"tab1", "tell category", "show Expenses"}, "Expenses"},
        {"Tag3ShowsBalanceSheet", "To Dos", [](auto& r) { r.showMainWindowViewBasedOnSender(3); },
         {"tab0", "tell client", "show Balance Sheet"}, "Balance Sheet"},
        {"Tag6DoesNothing", "To Dos", [](auto& r) { r.showMainWindowViewBasedOnSender(6); }, {}, "To Dos"},
        {"SenderNotAMenuItemDoesNothing", "To Dos", [](auto& r) { r.showMainWindowViewBasedOnSender(std::nullopt); },
         {}, "To Dos"},
        {"NewObjectInToDosMakesToDo", "To Dos", [](auto& r) { r.newObjectBasedOnSelectedView(); },
         {"tab0", "tell client", "show To Dos", "new to do"}, "To Dos"},
        {"NewObjectInInvoicesMakesInvoice", "Invoices", [](auto& r) { r.newObjectBasedOnSelectedView(); },
         {"tab0", "tell client", "show Invoices", "new invoice"}, "Invoices"},
        {"NewObjectWithInvoiceEditorInFrontAddsLineItem", "Invoices",
         [](auto& r) { r.newObjectBasedOnSelectedView(); }, {"new line item"}, "Invoices",
         [](RecordingWindow& w) { w.invoiceEditorInFront = true; }},
        {"NewObjectInBalanceSheetMakesPayment", "Balance Sheet", [](auto& r) { r.newObjectBasedOnSelectedView(); },
         {"tab0", "tell client", "show Balance Sheet", "new payment"}, "Balance Sheet"},
        {"NewObjectInExpensesMakesExpense", "Expenses", [](auto& r) { r.newObjectBasedOnSelectedView(); },
         {"tab1", "tell category", "show Expenses", "new expense"}, "Expenses"},
        {"NewObjectInReportsDoesNothing", "Reports", [](auto& r) { r.newObjectBasedOnSelectedView(); }, {}, "Reports"},
        {"NewInvoiceFromMenuShowsInvoicesFirst", "Expenses", [](auto& r) { r.newInvoiceFromMainMenu(); },
         {"tab0", "tell client", "show Invoices", "new invoice"}, "Invoices"},
        {"NewClientFromExpensesSwitchesToToDos", "Expenses", [](auto& r) { r.newClientFromMainMenu(); },
         {"tab0", "tell client", "show To Dos", "new client"}, "To Dos"},
        {"NewClientFromBalanceSheetStays", "Balance Sheet", [](auto& r) { r.newClientFromMainMenu(); },
         {"new client"}, "Balance Sheet"},
        {"AddInClientViewsMakesClient", "Invoices", [](auto& r) { r.sourceListSegmentButtonClicked(0); },
         {"new client"}, "Invoices"},
        {"RemoveInClientViewsDeletesClients", "To Dos", [](auto& r) { r.sourceListSegmentButtonClicked(1); },
         {"delete clients"}, "To Dos"},
        {"AnySegmentButOneAdds", "Expenses", [](auto& r) { r.sourceListSegmentButtonClicked(7); },
         {"new category"}, "Expenses"},
        {"RemoveInExpensesDeletesCategory", "Expenses", [](auto& r) { r.sourceListSegmentButtonClicked(1); },
         {"delete category"}, "Expenses"},
        {"AddInReportsOpensGallery", "Reports", [](auto& r) { r.sourceListSegmentButtonClicked(0); },
         {"report gallery"}, "Reports"},
        {"RemoveInReportsDeletesReport", "Reports", [](auto& r) { r.sourceListSegmentButtonClicked(1); },
         {"delete report"}, "Reports"},
        {"PrintSelectedInvoice", "Invoices", [](auto& r) { r.print(); }, {"print invoice"}, "Invoices",
         [](RecordingWindow& w) { w.invoiceSelected = true; }},
        {"PrintWithoutInvoiceDoesNothing", "Invoices", [](auto& r) { r.print(); }, {}, "Invoices"},
        {"PrintSelectedReport", "Reports", [](auto& r) { r.print(); }, {"print report"}, "Reports",
         [](RecordingWindow& w) { w.reportSelected = true; }},
        {"PrintInExpensesDoesNothingEvenWithSelections", "Expenses", [](auto& r) { r.print(); }, {}, "Expenses",
         [](RecordingWindow& w) { w.invoiceSelected = w.reportSelected = true; }},
    };
    return cases;
}

// Empty fixture; each test gets its case through GetParam.
class RoutingTest : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(RoutingTest, CallsTheWindowAsExpected) {
    const RoutingCase& c = GetParam();
    RecordingWindow window;
    MainWindowRouter router(window.actions());
    // Switching first puts the router in the case's start view through the same path the cases
    // test.
    router.switchMainWindowView(std::string(c.startView));
    // Drops the start switch's calls so expectedCalls lists only what the command does.
    window.calls.clear();
    // Runs after the start switch, so a setup such as canEndEditing = false blocks only the
    // command's switch and not the start one.
    if (c.setUp) c.setUp(window);
    c.command(router);
    EXPECT_EQ(window.calls, c.expectedCalls);
    EXPECT_EQ(router.currentlySelectedToolbarItemIdentifier(), c.expectedView);
}

// The fourth argument names each test after its case name. GoogleTest accepts only letters, digits
// and underscores there, which is why the case names are written in CamelCase.
INSTANTIATE_TEST_SUITE_P(MainWindowRouter, RoutingTest, ::testing::ValuesIn(routingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One row of the menu table. For the toggle item the title decides the outcome: "Mark as Active
// Client" is enabled with no client or an inactive one, "Mark as Inactive Client" only on an
// active one.
struct MenuCase {
    const char* name;
    const char* view;
    ShellMenuItem item;
    const char* title;
    bool invoiceSelected, reportSelected;
    std::optional<bool> clientActive;
    bool enabled;
};

class MenuValidationTest : public ::testing::TestWithParam<MenuCase> {};

// Here the flags are set before the router is built, but the callbacks read them at call time
// either way.
TEST_P(MenuValidationTest, EnablesAsTheViewAndSelectionAllow) {
    const MenuCase& c = GetParam();
    RecordingWindow window;
    window.invoiceSelected = c.invoiceSelected;
    window.reportSelected = c.reportSelected;
    window.clientActive = c.clientActive;
    // The actions are copied out of the window, whose lambdas still point back at it.
    MainWindowRouter router(window.actions());
    router.switchMainWindowView(std::string(c.view));
    EXPECT_EQ(router.validateMenuItem(c.item, c.title), c.enabled);
}

// Short aliases keep each case row on one line.
constexpr auto kPrint = ShellMenuItem::print;
constexpr auto kToggle = ShellMenuItem::toggleActiveStatus;
// The zeros for invoiceSelected and reportSelected convert to false. For example,
// MarkActiveOnActiveClient gives title "Mark as Active Client" with clientActive true and expects
// the item disabled.
INSTANTIATE_TEST_SUITE_P(
    MainWindowRouter, MenuValidationTest,
    ::testing::Values(MenuCase{"PrintOffInExpenses", "Expenses", kPrint, "", true, true, {}, false},
                      MenuCase{"PrintOffInInvoicesWithoutSelection", "Invoices", kPrint, "", false, true, {}, false},
                      MenuCase{"PrintOnInInvoicesWithSelection", "Invoices", kPrint, "", true, false, {}, true},
                      MenuCase{"PrintOnInReportsWithReport", "Reports", kPrint, "", false, true, {}, true},
                      MenuCase{"MarkActiveWithNoClient", "To Dos", kToggle, "Mark as Active Client", 0, 0, {}, true},
                      MenuCase{"MarkActiveOnActiveClient", "To Dos", kToggle, "Mark as Active Client", 0, 0, true, false},
                      MenuCase{"MarkActiveOnInactiveClient", "To Dos", kToggle, "Mark as Active Client", 0, 0, false, true},
                      MenuCase{"MarkInactiveWithNoClient", "To Dos", kToggle, "Mark as Inactive Client", 0, 0, {}, false},
                      MenuCase{"MarkInactiveOnActiveClient", "To Dos", kToggle, "Mark as Inactive Client", 0, 0, true, true},
                      MenuCase{"OtherItemsAlwaysOn", "Expenses", ShellMenuItem::other, "Save", 0, 0, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every complete "{{pathToBundle}}" is replaced, two of them in this template. The trailing
// "{{path" is not a full placeholder and stays as written.
TEST(MainWindowRouter, ReportGalleryPageReplacesEveryPlaceholder) {
    EXPECT_EQ(MainWindowRouter::reportGalleryPage("<img src=\"{{pathToBundle}}/a.png\">{{pathToBundle}}{{path", "/opt/v"),
              "<img src=\"/opt/v/a.png\">/opt/v{{path");
    // An empty template gives an empty page whatever the path.
    EXPECT_EQ(MainWindowRouter::reportGalleryPage("", "/x"), "");
}

}  // namespace
}  // namespace vantalo
