// The desktop application's main window over a heavy user's books (300 clients,
// 20,100 invoices of 5 items, 2,100 to-dos): launching to a shown window beside
// loading the same data set without one (the ratio is the window's cost);
// switching between the five views; selecting another client in the source list
// with the Invoices view shown. Aims: launch under 1.5 s, a view switch and a
// client selection under 50 ms each.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include "GuiBenchBooks.h"
#include "WebEngineHtmlPrinter.h"
#include "controllers/CompanyController.h"
#include "models/ClientListModel.h"
#include "shell/MainWindowRouter.h"
#include "window/SourceList.h"

namespace {

using namespace vantalo;
using namespace vantalo::benchbooks;

BenchFolder* folder = nullptr;

GeneratorCounts heavyUser() {
    GeneratorCounts counts;
    counts.clients = 300;
    counts.invoices = 67;
    counts.items = 5;
    counts.toDos = 7;
    counts.categories = 10;
    counts.expenses = 5000;
    return counts;
}

// One launched application for the interactive measurements, opened when first
// asked for (the store's writer lock allows one application at a time).
std::unique_ptr<DesktopApp> shared;

DesktopApp* sharedDesktop() {
    if (!shared) shared = launchDesktop(*folder);
    return shared.get();
}

void BM_LaunchToShownWindow(benchmark::State& state) {
    shared.reset();
    double load = 0, window = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            CoreBooks core(folder->data());
            if (!core.launched) return state.SkipWithError("the core did not launch");
        }
        const double coreMs = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        auto desktop = launchDesktop(*folder);
        if (!desktop) return state.SkipWithError("the application did not launch");
        const double windowMs = millisecondsSince(start);
        state.SetIterationTime(windowMs / 1000);
        load += coreMs;
        window += windowMs;
        desktop.reset();
        settle();
    }
    state.counters["load_ms"] = load / double(state.iterations());
    state.counters["vs_load"] = window / load;
}

void BM_SwitchView(benchmark::State& state) {
    DesktopApp* desktop = sharedDesktop();
    if (!desktop) return state.SkipWithError("the application did not launch");
    MainWindow& window = desktop->window();
    auto& clients = desktop->controller().companyController();
    clients.selectedClients = {clients.clientList().active.front()};
    window.sourceList()->showClientSelection();
    const auto& views = mainViews();
    size_t next = 0;
    for (auto _ : state) {
        window.router().switchMainWindowView(std::string(views[next].identifier));
        next = (next + 1) % views.size();
        window.repaint();
        settle();
    }
}

void BM_SelectClient(benchmark::State& state) {
    DesktopApp* desktop = sharedDesktop();
    if (!desktop) return state.SkipWithError("the application did not launch");
    MainWindow& window = desktop->window();
    window.router().switchMainWindowView(std::string(mainview::invoices));
    SourceList* list = window.sourceList();
    auto active = desktop->controller().companyController().clientList().active;
    if (active.size() < 201) return state.SkipWithError("too few clients");
    const QModelIndex a = list->clientModel()->indexOf(active[10].get());
    const QModelIndex b = list->clientModel()->indexOf(active[200].get());
    bool flip = false;
    for (auto _ : state) {
        // As a click does: the tree's current row moves and the selection follows.
        list->clientTree()->selectionModel()->setCurrentIndex(
            flip ? a : b, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        flip = !flip;
        window.repaint();
        settle();
    }
}

BENCHMARK(BM_LaunchToShownWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SwitchView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectClient)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    WebEngineHtmlPrinter::prepareProcess();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchFolder books("gui-bench");
    folder = &books;
    if (!books.fill(heavyUser())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
