// The Expenses and Reports views over ten years of one business (60 clients,
// 20,040 invoices, each charged and paid: 40,080 transactions; 5,000 expenses in
// 10 categories): switching from the To Dos view to the Expenses view and
// selecting another category, until the window is painted (aim: under 50 ms);
// running Monthly Income until its page is shown (aim: under 0.5 s).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QListView>
#include <QTimer>

#include "GuiBenchBooks.h"
#include "WebEngineHtmlPrinter.h"
#include "controllers/ReportViewController.h"
#include "model/DXReport.h"
#include "models/CategoryListModel.h"
#include "models/ReportListModel.h"
#include "shell/MainWindowRouter.h"
#include "views/ReportsView.h"
#include "window/SourceList.h"

namespace {

using namespace vantalo;
using namespace vantalo::benchbooks;

// Set in main; main's `launched` owns it.
DesktopApp* desktop = nullptr;

// 60 clients × 334 invoices gives the 20,040 invoices; each invoice's charge and payment give
// 40,080 transactions.
GeneratorCounts tenYears() {
    GeneratorCounts counts;
    counts.clients = 60;
    counts.invoices = 334;
    counts.items = 5;
    counts.categories = 10;
    counts.expenses = 5000;
    return counts;
}

// Moves the current index and selects the whole row, the way a click does.
void selectRow(QAbstractItemView* view, int row) {
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void BM_ExpensesViewAndCategory(benchmark::State& state) {
    MainWindow& window = desktop->window();
    SourceList* list = window.sourceList();
    // The loop alternates rows 0 and 1, so two categories are needed.
    if (list->categoryModel()->rowCount() < 2) return state.SkipWithError("too few categories");
    int row = 0;
    for (auto _ : state) {
        // The switch back to To Dos is paused out of the timing, so only the Expenses switch and
        // the category selection count.
        state.PauseTiming();
        window.router().switchMainWindowView(std::string(mainview::toDos));
        window.repaint();
        settle();
        state.ResumeTiming();
        window.router().switchMainWindowView(std::string(mainview::expenses));
        selectRow(list->categoryList(), row);
        row = (row + 1) % 2;
        window.repaint();
        settle();
    }
}

void BM_MonthlyIncomeShown(benchmark::State& state) {
    MainWindow& window = desktop->window();
    window.router().switchMainWindowView(std::string(mainview::reports));
    ReportViewController& reports = desktop->controller().reportViewController();
    std::shared_ptr<DXReport> monthly;
    for (const auto& report : reports.shownReports())
        if (report->reportTemplate() == std::optional<std::string>("Monthly Income")) monthly = report;
    if (!monthly) return state.SkipWithError("no Monthly Income report");
    selectRow(window.sourceList()->reportList(), window.sourceList()->reportModel()->rowOf(monthly.get()));
    ReportsView* view = window.reportsView();
    for (auto _ : state) {
        QEventLoop shown;
        bool ok = false;
        // Quits the nested loop once the view reports the page; `loaded` false means it was not
        // shown.
        view->reportShown = [&shown, &ok](bool loaded) {
            ok = loaded;
            shown.quit();
        };
        // If no callback arrives within 30 s, the timer quits the loop with `ok` still false, so
        // the benchmark stops instead of hanging.
        QTimer::singleShot(30000, &shown, &QEventLoop::quit);
        view->runReport();
        shown.exec();
        // Cleared because the callback holds references to this iteration's locals.
        view->reportShown = nullptr;
        if (!ok) return state.SkipWithError("the report was not shown");
        window.repaint();
    }
}

BENCHMARK(BM_ExpensesViewAndCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthlyIncomeShown)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    WebEngineHtmlPrinter::prepareProcess();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // `books` is declared before `launched`, so the application is destroyed first and the folder
    // is removed after it.
    BenchFolder books("gui-views-bench");
    if (!books.fill(tenYears())) return 1;
    auto launched = launchDesktop(books);
    if (!launched) return 1;
    desktop = launched.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
