// Client balances at a heavy user's scale: 39,000 transactions over 300 or 1,200
// clients. Each run computes every client's balance (what listing the clients
// does) through the transaction list's per-client index, beside a scan of all
// transactions per client, the cost before the index.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/AppController.h"
#include "model/DXTransaction.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "platform/UserInterface.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "fakes/FreshUUID.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/SilentUserInterface.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

using namespace vantalo;

namespace {

// With 300 clients each gets 130 transactions; with 1,200 the remainder splits them: clients 0 to
// 599 get 33 and 600 to 1,199 get 32.
constexpr int kTransactions = 39000;

// Members are constructed in declaration order, so `folder` exists before `paths` reads it, and
// every service exists before `app` takes references to them in AppServices.
struct Books {
    explicit Books(int clients)
        : folder(std::filesystem::temp_directory_path() / ("vantalo-balance-bench-" + std::to_string(getpid()))),
          paths(folder.string()),
          app(AppServices{settings, ui, paths, clock, random, log, files}) {
        // Cleared before the launch so the store starts from whatever launch makes, not what an
        // earlier folder of this name held.
        std::filesystem::remove_all(folder);
        settings.setValueForKey("DXShouldCreateBackupOfDatabaseOnLaunch", Value(false));
        app.launch();
        auto business = app.companyController().activeBusiness();
        // The new clients are appended to a copy of the existing companies, so setCompanies keeps
        // the active business alongside them.
        std::vector<std::shared_ptr<DXCompany>> companies = app.companyController().companies();
        for (int i = 0; i < clients; ++i) {
            auto c = std::make_shared<DXCompany>(freshUUID(), clock.now());
            c->setClientOfBusinessUUID(business->uuid());
            companies.push_back(c);
            // Only the clients made here are kept in `clients`, so both benchmarks leave the
            // business out of their loops.
            this->clients.push_back(c);
        }
        app.companyController().setCompanies(companies);
        std::vector<std::shared_ptr<DXTransaction>> list;
        for (int i = 0; i < kTransactions; ++i) {
            auto t = std::make_shared<DXTransaction>(freshUUID(), clock.now());
            // Transaction i goes to client i % clients. Both counts are even, so a client's
            // transactions share its parity: with 300 clients, client 0 gets i = 0, 300, … 38,700,
            // all Charges.
            t->setTransactionOfClientUUID(this->clients[size_t(i % clients)]->uuid());
            t->setTransactionType(i % 2 ? "Payment" : "Charge");
            // Values cycle through 0 to 996.
            t->setTransactionValue(Decimal(int64_t(i % 997)));
            list.push_back(t);
        }
        app.transactionController().setTransactionArray(list);
    }
    ~Books() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    MemorySettings settings;
    SilentUserInterface ui;
    EnvironmentPaths paths;
    // Every client and transaction gets this same creation date.
    FixedClock clock{Date{1700000000}};
    SystemRandom random;
    MemoryLogger log;
    PosixFileOps files;
    AppController app;
    std::vector<std::shared_ptr<DXCompany>> clients;
};

void BM_EveryClientBalance(benchmark::State& state) {
    // range(0) is the client count from the Arg list; the books are built before the timed loop.
    Books books(int(state.range(0)));
    const TransactionViewController& transactions = books.app.transactionController();
    for (auto _ : state)
        for (const auto& c : books.clients) benchmark::DoNotOptimize(transactions.balanceOfClient(*c));
    state.counters["clients"] = double(books.clients.size());
}

// The same figures by scanning every transaction for each client.
void BM_EveryClientBalanceByScan(benchmark::State& state) {
    Books books(int(state.range(0)));
    const auto& all = books.app.transactionController().transactionArray();
    for (auto _ : state)
        for (const auto& c : books.clients) {
            Decimal balance;
            for (const auto& t : all) {
                // Same rule the index is compared against: another client's or a deleted
                // transaction is skipped.
                if (t->transactionOfClientUUID() != c->uuid() || t->isDeleted()) continue;
                // Payments add and anything else subtracts, so an all-Charge client like client 0
                // ends negative.
                if (t->isPayment())
                    balance += t->transactionValue();
                else
                    balance -= t->transactionValue();
            }
            benchmark::DoNotOptimize(balance);
        }
    state.counters["clients"] = double(books.clients.size());
}

BENCHMARK(BM_EveryClientBalance)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryClientBalanceByScan)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
