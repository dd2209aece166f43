/*
 * Routes the main window between the five views of a fixed table and sends the generic menu and
 * button commands to the actions of the view shown. `current_` holds the identifier last switched
 * to and decides what new, print, the source-list buttons and menu validation do. Every action is
 * optional: `run` skips an empty one and `ask` treats it as false, so an unfilled `ShellActions`
 * gives commands that do nothing.
 */
#include "shell/MainWindowRouter.h"

namespace vantalo {

// Each `controllerIndex` equals the view's position in the table, which the cycling in
// `showMainWindowViewBasedOnSender` relies on; the first three views share the clients tab.
const std::array<MainViewInfo, 5>& mainViews() {
    static const std::array<MainViewInfo, 5> views{{
        {mainview::toDos, 0, 0},
        {mainview::invoices, 1, 0},
        {mainview::balanceSheet, 2, 0},
        {mainview::expenses, 3, 1},
        {mainview::reports, 4, 2},
    }};
    return views;
}

const MainViewInfo* mainViewWithIdentifier(std::string_view identifier) {
    for (const auto& v : mainViews())
        if (identifier == v.identifier) return &v;
    return nullptr;
}

bool isToolbarItemIdentifier(std::string_view identifier) {
    return identifier == mainview::activeBusinessItem || mainViewWithIdentifier(identifier) != nullptr;
}

// A field that cannot commit blocks the switch with a beep. An unknown identifier still becomes
// `current_`, but nothing is selected or shown.
void MainWindowRouter::switchMainWindowView(const std::optional<std::string>& itemIdentifier) {
    if (actions_.endEditing && !actions_.endEditing()) {
        run(actions_.beep);
        return;
    }
    current_ = itemIdentifier.value_or(mainview::toDos);
    const MainViewInfo* view = mainViewWithIdentifier(current_);
    if (!view) return;
    if (actions_.selectSourceListTab) actions_.selectSourceListTab(view->sourceListTab);
    switch (view->sourceListTab) {
    case 0: run(actions_.selectedClientDidChange); break;
    case 1: run(actions_.selectedExpenseCategoryDidChange); break;
    default: run(actions_.selectedReportDidChange); break;
    }
    if (actions_.showView) actions_.showView(current_);
}

void MainWindowRouter::selectMainViewWithToolbarItemIdentifier(std::string_view identifier) {
    if (!isToolbarItemIdentifier(identifier)) return;
    switchMainWindowView(std::string(identifier));
}

// Tag 0 steps to the view after the one shown: from Reports (index 4) it gives (4 + 1) % 5 = 0, To
// Dos, and from an empty or unknown `current_` it also gives To Dos. Tags below 0 or above 5 do
// nothing.
void MainWindowRouter::showMainWindowViewBasedOnSender(std::optional<int> menuTag) {
    if (!menuTag) return;
    const auto& views = mainViews();
    int tag = *menuTag;
    if (tag == 0) {
        const MainViewInfo* shown = mainViewWithIdentifier(current_);
        size_t next = shown ? (static_cast<size_t>(shown->controllerIndex) + 1) % views.size() : 0;
        switchMainWindowView(std::string(views[next].identifier));
    } else if (tag >= 1 && tag <= static_cast<int>(views.size())) {
        switchMainWindowView(std::string(views[static_cast<size_t>(tag - 1)].identifier));
    }
}

// The command runs even when the switch was refused because editing could not end.
void MainWindowRouter::showAndRun(const char* identifier, const std::function<void()>& command) {
    selectMainViewWithToolbarItemIdentifier(identifier);
    run(command);
}

void MainWindowRouter::newToDoFromMainMenu() { showAndRun(mainview::toDos, actions_.createNewToDo); }
void MainWindowRouter::newInvoiceFromMainMenu() { showAndRun(mainview::invoices, actions_.createNewInvoice); }
void MainWindowRouter::newTransactionFromMainMenu() { showAndRun(mainview::balanceSheet, actions_.createNewPayment); }
void MainWindowRouter::newExpenseFromMainMenu() { showAndRun(mainview::expenses, actions_.createNewExpense); }

// Clients are listed beside the first three views, so only Expenses or Reports (or no view yet)
// force a switch to To Dos first.
void MainWindowRouter::newClientFromMainMenu() {
    if (current_ != mainview::toDos && current_ != mainview::invoices && current_ != mainview::balanceSheet)
        selectMainViewWithToolbarItemIdentifier(mainview::toDos);
    run(actions_.createNewClient);
}

// In the invoices view the new command adds a line item while the invoice editor is the key
// window; Reports has no new command.
void MainWindowRouter::newObjectBasedOnSelectedView() {
    if (current_ == mainview::toDos) {
        newToDoFromMainMenu();
    } else if (current_ == mainview::invoices) {
        if (ask(actions_.invoiceEditorIsKeyWindow))
            run(actions_.createNewInvoiceLineItem);
        else
            newInvoiceFromMainMenu();
    } else if (current_ == mainview::balanceSheet) {
        newTransactionFromMainMenu();
    } else if (current_ == mainview::expenses) {
        newExpenseFromMainMenu();
    }
}

// The source-list tab of the view shown picks which list the button adds to or removes from.
void MainWindowRouter::sourceListSegmentButtonClicked(int segment) {
    const bool remove = segment == 1;
    const MainViewInfo* view = mainViewWithIdentifier(current_);
    if (!view) return;
    switch (view->sourceListTab) {
    case 0: run(remove ? actions_.deleteSelectedClients : actions_.createNewClient); break;
    case 1: run(remove ? actions_.deleteSelectedExpenseCategory : actions_.createNewExpenseCategory); break;
    default: run(remove ? actions_.deleteSelectedReport : actions_.openReportGallery); break;
    }
}

bool MainWindowRouter::canPrintCurrentView() const {
    if (current_ == mainview::invoices) return ask(actions_.hasSelectedInvoice);
    if (current_ == mainview::reports) return ask(actions_.hasSelectedReport);
    return false;
}

void MainWindowRouter::print() {
    if (current_ == mainview::invoices && ask(actions_.hasSelectedInvoice))
        run(actions_.printSelectedInvoice);
    else if (current_ == mainview::reports && ask(actions_.hasSelectedReport))
        run(actions_.printSelectedReport);
}

// The toggle is enabled when "Mark as Active Client" is offered for an inactive client, or any
// other title for an active one; no selected client counts as inactive.
bool MainWindowRouter::validateMenuItem(ShellMenuItem item, std::string_view title) const {
    switch (item) {
    case ShellMenuItem::print: return canPrintCurrentView();
    case ShellMenuItem::toggleActiveStatus: {
        std::optional<bool> active = actions_.selectedClientIsActive ? actions_.selectedClientIsActive() : std::nullopt;
        bool isActive = active.value_or(false);
        return title == mainview::markAsActiveClient ? !isActive : isActive;
    }
    case ShellMenuItem::other: return true;
    }
    return true;
}

// Replaces non-overlapping placeholders left to right without scanning the inserted path again:
// "a{{pathToBundle}}b" with "/x" gives "a/xb".
std::string MainWindowRouter::reportGalleryPage(std::string_view page, std::string_view bundlePath) {
    std::string out;
    const std::string_view key = mainview::reportGalleryPlaceholder;
    size_t from = 0;
    for (size_t at; (at = page.find(key, from)) != std::string_view::npos; from = at + key.size()) {
        out.append(page.substr(from, at - from));
        out.append(bundlePath);
    }
    out.append(page.substr(from));
    return out;
}

}  // namespace vantalo
