// The data generator and the CSV export on 10,000 invoices of 5 items each (with
// a charge and a payment per invoice), each beside the raw SQLite insert rate of
// the same number of rows in the same run. Target: the export writes at least
// 100,000 rows a second.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "app/AppController.h"
#include "exchange/CSVExport.h"
#include "exchange/ObjectGenerator.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "platform/UserInterface.h"
#include "SystemClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/SilentUserInterface.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

using namespace vantalo;
namespace fs = std::filesystem;

namespace {

// 1 business, 100 clients of 100 invoices with 5 items: 10,000 invoices.
GeneratorCounts benchCounts() {
    GeneratorCounts counts;
    counts.businesses = 1;
    counts.clients = 100;
    counts.invoices = 100;
    counts.items = 5;
    counts.tax1 = GeneratorCounts::Tax{"VAT", *Decimal::parse("8.1")};
    return counts;
}

fs::path freshFolder(const char* name) {
    fs::path folder = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// A launched application on its own data folder.
struct Books {
    explicit Books(const fs::path& folder)
        : paths(folder.string()), app(AppServices{settings, ui, paths, clock, random, log, files}) {
        settings.setValueForKey("DXShouldCreateBackupOfDatabaseOnLaunch", Value(false));
        app.launch();
    }
    MemorySettings settings;
    SilentUserInterface ui;
    EnvironmentPaths paths;
    SystemClock clock;
    SystemRandom random;
    MemoryLogger log;
    PosixFileOps files;
    AppController app;
};

// The same number of rows (the generated records, which are also the exported
// rows) as plain inserts of a uuid and a few values, in one
// transaction: the floor any store write stands on.
void rawInserts(const fs::path& file, int64_t rows) {
    fs::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "create table t (uuid text, a text, b real, c text, d integer)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?, ?, ?, ?, ?)", -1, &stmt, nullptr);
    for (int64_t i = 0; i < rows; ++i) {
        std::string uuid = "0000000-0000-4000-8000-" + std::to_string(1000000000000 + i);
        sqlite3_bind_text(stmt, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, "LineItem", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 3, 1700000000.0 + double(i));
        sqlite3_bind_text(stmt, 4, "12.5", -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 5, i);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_GenerateTenThousandInvoices(benchmark::State& state) {
    fs::path folder = freshFolder("vantalo-exchange-bench-generate");
    GeneratorCounts counts = benchCounts();
    for (auto _ : state) {
        Books books(folder);
        ObjectGenerator generator(books.app);
        generator.replaceDataSet(counts);
        books.app.save();
    }
    state.counters["records"] = double(counts.totalRecords());
    state.counters["records/s"] =
        benchmark::Counter(double(counts.totalRecords()), benchmark::Counter::kIsIterationInvariantRate);
    fs::remove_all(folder);
}
BENCHMARK(BM_GenerateTenThousandInvoices)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawSQLiteInsertOfTheGeneratedRowCount(benchmark::State& state) {
    fs::path folder = freshFolder("vantalo-exchange-bench-raw");
    int64_t rows = benchCounts().totalRecords();
    for (auto _ : state) rawInserts(folder / "raw.sqlite", rows);
    state.counters["records/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    fs::remove_all(folder);
}
BENCHMARK(BM_RawSQLiteInsertOfTheGeneratedRowCount)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportTheGeneratedBooksAsCSV(benchmark::State& state) {
    fs::path folder = freshFolder("vantalo-exchange-bench-export");
    Books books(folder / "data");
    ObjectGenerator(books.app).replaceDataSet(benchCounts());
    books.app.save();
    CSVExport exporter(books.app);
    exporter.revealFolder = nullptr;
    fs::create_directories(folder / "csv");
    int64_t rows = 0;
    for (CSVKind kind : csvKindsInExportOrder()) rows += int64_t(exporter.recordsOfKind(kind).size());
    for (auto _ : state) exporter.exportIntoFolder((folder / "csv").string());
    state.counters["rows"] = double(rows);
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    fs::remove_all(folder);
}
BENCHMARK(BM_ExportTheGeneratedBooksAsCSV)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
