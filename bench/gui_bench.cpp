// The desktop application's main window over a heavy user's books (300 clients,
// 20,100 invoices of 5 items, 2,100 to-dos): launching to a shown window beside
// loading the same data set without one (the ratio is the window's cost);
// switching between the five views, and to each of them; selecting another client
// in the source list with the Invoices view shown. Aims: launch under 1.5 s, a view
// switch and a client selection under 50 ms each. Each figure is also given as a
// ratio to the core's load of the same books in the same run (vs_load);
// VANTALO_BENCH_STORE=FILE measures a copy of that store instead of generated books.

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

double loadMs = 0;  // the core's load of the books, measured once in main

// Each view shown from the one before it in the toolbar, until painted; the
// counter vs_load is the switch's time over the load's.
void BM_SwitchToView(benchmark::State& state) {
    DesktopApp* desktop = sharedDesktop();
    if (!desktop) return state.SkipWithError("the application did not launch");
    MainWindow& window = desktop->window();
    auto& clients = desktop->controller().companyController();
    clients.selectedClients = {clients.clientList().active.front()};
    window.sourceList()->showClientSelection();
    const auto& views = mainViews();
    const size_t to = size_t(state.range(0)), from = (to + views.size() - 1) % views.size();
    state.SetLabel(std::string(views[to].identifier));
    double total = 0;
    for (auto _ : state) {
        window.router().switchMainWindowView(std::string(views[from].identifier));
        window.repaint();
        settle();
        const auto start = std::chrono::steady_clock::now();
        window.router().switchMainWindowView(std::string(views[to].identifier));
        window.repaint();
        settle();
        const double ms = millisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    state.counters["vs_load"] = total / double(state.iterations()) / loadMs;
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
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        window.router().switchMainWindowView(std::string(views[next].identifier));
        next = (next + 1) % views.size();
        window.repaint();
        settle();
    }
    state.counters["vs_load"] = millisecondsSince(start) / double(state.iterations()) / loadMs;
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
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // As a click does: the tree's current row moves and the selection follows.
        list->clientTree()->selectionModel()->setCurrentIndex(
            flip ? a : b, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        flip = !flip;
        window.repaint();
        settle();
    }
    state.counters["vs_load"] = millisecondsSince(start) / double(state.iterations()) / loadMs;
}

BENCHMARK(BM_LaunchToShownWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SwitchToView)->Unit(benchmark::kMillisecond)->UseManualTime()->DenseRange(0, 4);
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
    loadMs = loadMilliseconds(books);
    std::printf("load of the books: %.0f ms\n", loadMs);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
