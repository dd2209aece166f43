// Reports over ten years of one business: 20,000 invoices (nine tenths paid in
// full), 38,000 transactions (a charge per invoice and a payment per paid one),
// 5,000 expenses, 2,000 performed to-dos. Gathering a data set is measured at 1x,
// 4x and 16x that size (it must grow as n log n at most; the complexity line
// fits it); every built-in report is rendered to HTML at 1x (aim: well under
// 150 ms each).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "app/AppController.h"
#include "controllers/ReportViewController.h"
#include "controllers/ToDoViewController.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXReport.h"
#include "model/DXToDoItem.h"
#include "model/DXTransaction.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UserInterface.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "SystemClock.h"
#include "fakes/FreshUUID.h"
#include "fakes/MemoryLogger.h"
#include "fakes/SilentUserInterface.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

using namespace vantalo;

namespace {

namespace fs = std::filesystem;

constexpr int kInvoices = 20000;
constexpr int kExpenses = 5000;
constexpr int kToDos = 2000;
constexpr int kClients = 60;
constexpr double kTenYears = 10 * 365.25 * 86400;
constexpr double kStart = 1420070400;  // 2015-01-01

// One data folder with the application launched on it and the books filled in
// memory, `scale` times the ten years' volume (spread over the same ten years).
struct World {
    explicit World(int scale)
        : folder(fs::temp_directory_path() / ("vantalo-report-bench-" + std::to_string(getpid()) + "-" +
                                              std::to_string(scale))),
          paths((fs::remove_all(folder), fs::create_directories(folder), folder.string())),
          app(AppServices{settings, ui, paths, clock, random, log, files}) {
        settings.setValueForKey("DXShouldCreateBackupOfDatabaseOnLaunch", Value(false));
        app.launch();
        auto business = app.companyController().activeBusiness();
        app.undoManager().disableUndoRegistration();

        std::vector<std::shared_ptr<DXCompany>> companies = app.companyController().companies();
        std::vector<std::shared_ptr<DXCompany>> clients;
        for (int c = 0; c < kClients; ++c) {
            auto client = std::make_shared<DXCompany>(freshUUID(), clock.now());
            client->setClientOfBusinessUUID(business->uuid());
            client->setCompanyName("Client " + std::to_string(1000 + (c * 37) % kClients));
            companies.push_back(client);
            clients.push_back(client);
        }
        app.companyController().setCompanies(companies);

        const int invoices = kInvoices * scale;
        std::vector<std::shared_ptr<DXInvoice>> invoiceList;
        std::vector<std::shared_ptr<DXTransaction>> transactions;
        invoiceList.reserve(size_t(invoices));
        transactions.reserve(size_t(invoices) * 2);
        for (int i = 0; i < invoices; ++i) {
            const auto& client = clients[size_t(i % kClients)];
            Date sent{kStart + kTenYears * i / invoices};
            auto invoice = std::make_shared<DXInvoice>(freshUUID(), clock.now());
            invoice->setInvoiceOfClientUUID(client->uuid());
            invoice->setInvoiceNumber(std::to_string(100000 + i));
            invoice->setStatus(i % 10 == 0 ? "Published" : "Paid");
            invoice->setSentDate(sent);
            invoice->setTax1Label(std::string("VAT"));
            invoice->setTax1Rate(Decimal(19));
            auto row = std::make_shared<DXInvoiceLineItem>(freshUUID(), clock.now());
            row->setLineItemOfInvoiceUUID(invoice->uuid());
            row->setFixedCost(Decimal(100 + i % 900));
            invoice->setLineItemArray({row});
            invoiceList.push_back(invoice);
            // A tenth stay unpaid: their charge has no payment.
            for (const char* type : {"Charge", "Payment"}) {
                if (type[0] == 'P' && i % 10 == 0) continue;
                auto t = std::make_shared<DXTransaction>(freshUUID(), clock.now());
                t->setTransactionOfClientUUID(client->uuid());
                t->setTransactionRelatedToInvoiceUUID(invoice->uuid());
                t->setTransactionType(type);
                t->setTransactionDate(sent.addingSeconds(type[0] == 'C' ? 0 : 20 * 86400));
                // The invoice's total with its 19 % tax: paid in full, it counts as paid.
                t->setTransactionValue(Decimal(100 + i % 900) * Decimal::fromText("1.19"));
                transactions.push_back(t);
            }
        }
        app.invoiceController().setInvoices(std::move(invoiceList));
        app.transactionController().setTransactionArray(std::move(transactions));

        const auto& categories = app.expenseController().expenseCategoryArray();
        std::vector<std::shared_ptr<DXExpense>> expenses;
        for (int e = 0; e < kExpenses * scale; ++e) {
            auto expense = std::make_shared<DXExpense>(freshUUID(), clock.now());
            expense->setExpenseOfBusinessUUID(business->uuid());
            expense->setCategoryUUID(categories[size_t(e) % categories.size()]->uuid());
            expense->setDate(Date{kStart + kTenYears * e / (kExpenses * scale)});
            expense->setFixedCost(Decimal(5 + e % 200));
            expenses.push_back(expense);
        }
        app.expenseController().setExpenseArray(std::move(expenses));

        std::vector<std::shared_ptr<DXToDoItem>> toDos;
        for (int t = 0; t < kToDos * scale; ++t) {
            auto toDo = std::make_shared<DXToDoItem>(freshUUID(), clock.now());
            toDo->setTodoOfClientUUID(clients[size_t(t % kClients)]->uuid());
            toDo->setName("Task " + std::to_string(t));
            toDo->setDueDate(Date{kStart + kTenYears * t / (kToDos * scale)});
            toDo->setDatePerformed(Date{kStart + kTenYears * t / (kToDos * scale)});
            toDo->setTimeInSeconds(int32_t(900 + (t % 40) * 450));
            toDo->setIsComplete(t % 3 != 0);
            toDos.push_back(toDo);
        }
        app.toDoViewController().setToDos(std::move(toDos));
        app.undoManager().enableUndoRegistration();
    }
    ~World() { fs::remove_all(folder); }

    ReportViewController& reports() { return app.reportViewController(); }
    std::shared_ptr<DXReport> report(const std::string& name) {
        for (const auto& r : reports().shownReports())
            if (r->reportName() == name) return r;
        return nullptr;
    }

    fs::path folder;
    MemorySettings settings;
    SilentUserInterface ui;
    EnvironmentPaths paths;
    SystemClock clock;
    SystemRandom random;
    MemoryLogger log;
    PosixFileOps files;
    AppController app;
};

World& world(int scale) {
    static std::map<int, std::unique_ptr<World>> worlds;
    auto& w = worlds[scale];
    if (!w) w = std::make_unique<World>(scale);
    return *w;
}

using Gather = ReportDataSets::DataSet (ReportDataSets::*)(const DXCompany&, ReportDataSets::Bound,
                                                           ReportDataSets::Bound) const;

void gather(benchmark::State& state, Gather set) {
    World& w = world(int(state.range(0)));
    auto business = w.app.companyController().activeBusiness();
    size_t elements = 0;
    for (auto _ : state) {
        auto list = (w.reports().dataSets().*set)(*business, std::nullopt, std::nullopt);
        elements = list ? list->size() : 0;
        benchmark::DoNotOptimize(list);
    }
    state.counters["elements"] = double(elements);
    state.SetComplexityN(state.range(0) * kInvoices);
}

void BM_GatherMonthlyIncome(benchmark::State& state) {
    gather(state, &ReportDataSets::monthlyIncomeReportForBusiness);
}
void BM_GatherInvoicesByClient(benchmark::State& state) {
    gather(state, &ReportDataSets::invoicesByClientForBusiness);
}
void BM_GatherTransactionsByClient(benchmark::State& state) {
    gather(state, &ReportDataSets::transactionsForBusinessByClient);
}

void html(benchmark::State& state, const char* name) {
    World& w = world(1);
    auto report = w.report(name);
    if (!report) {
        state.SkipWithError("no such report");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        std::string page = w.reports().htmlRepresentation(*report);
        bytes = page.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["htmlBytes"] = double(bytes);
}

void BM_Html(benchmark::State& state, const char* name) { html(state, name); }

}  // namespace

BENCHMARK(BM_GatherMonthlyIncome)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_GatherInvoicesByClient)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_GatherTransactionsByClient)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Complexity();
// Every built-in report, each at the full ten years.
BENCHMARK_CAPTURE(BM_Html, MonthlyIncome, "Monthly Income")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Html, InvoicesByClient, "Invoices by Client")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Html, TransactionsByClient, "Transactions by Client")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Html, UnpaidInvoices, "Unpaid Invoices")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Html, PaidInvoicesByLocation, "Paid Invoices by Location")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Html, TaxesInvoiced, "Taxes Invoiced")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Html, ExpensesPerCategory, "Expenses Per Category")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Html, ExpenseDetails, "Expense Details")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Html, ToDosByClient, "To Dos by Client")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Gathering is measured as the work it does. With the allocator's defaults a
    // run that frees a few megabytes at the top of the heap hands them back to
    // the system and the next run faults them in again page by page, a cost set
    // by whatever ran before in the process (1x took 11 or 32 ms by that alone,
    // and the sizes' ratios said nothing of the algorithm). Kept for the next
    // run, every size is measured in the same state; the reports' HTML times do
    // not change by it.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
