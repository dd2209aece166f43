// Saving and loading records through the record base against plain SQLite doing
// the same reads and writes (one reused prepared statement, every column copied
// into owned fields). Prints both rates and their ratio.
//
// Then a heavy user's books (1 business, 300 clients, 20,100 invoices of 5 items,
// 40,200 transactions, 5,000 expenses, 2,100 to-dos: about 168,000 rows) loaded
// by a read-only launch beside a plain SQLite program reading every row of every
// table into owned memory (aim: launch CPU at most 1.0x the plain reader), and
// the same two taken in turns (the steadier ratio on a busy machine), and
// the peak memory of each in a process of its own against the store's size
// (aim: the launch's at most 2x the store).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "app/AppController.h"
#include "exchange/ObjectGenerator.h"
#include "formats/strings.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/UserInterface.h"
#include "SystemClock.h"
#include "fakes/FreshUUID.h"
#include "fakes/MemorySettings.h"
#include "platform/Logger.h"
#include "store/LocalStore.h"
#include "store/RecordMapping.h"
#include "store/Schema.h"
#include "fakes/MemoryLogger.h"
#include "fakes/SilentUserInterface.h"
#include "SystemRandom.h"

using namespace vantalo;

namespace {

// A record of the 21-column line item table.
class BenchItem : public DXBaseObject {
public:
    // Only passes the uuid and creation date to the base; the row's columns live in the public
    // fields below and are reached through mapping().
    BenchItem(std::string_view uuid, Date now) : DXBaseObject(uuid, now) {}
    // Returns the base table unchanged; saving and loading for this class go through mapping()
    // instead.
    const PropertyTable& propertyTable() const override { return basePropertyTable(); }
    const char* className() const override { return "BenchItem"; }

    // Optional members for the nullable columns; the ones that makeItems leaves unset are the
    // columns the raw insert binds as NULL.
    std::optional<std::string> invoice, description, category, note, blueprint;
    int32_t costType = 1, seconds = 0;
    Decimal fixedCost, hourlyRate, productCost, quantity, mileageCost, miles;
    bool taxable1 = true, taxable2 = false;
    std::optional<Date> performed;

    // Built once on first use. Its 21 columns are listed in table order, and that order is the one
    // the raw insert binds (positions 1 to 21) and the raw read takes (indexes 0 to 20). The
    // base's own fields (uuid, deletion, sync flag, creation and update dates) are mapped
    // alongside the subclass fields.
    static const RecordMapping<BenchItem>& mapping() {
        using M = RecordMapping<BenchItem>;
        static const M m(schema::invoiceLineItems,
                         {M::column("uuid", &BenchItem::uuid_), M::column("deletedOn", &BenchItem::deletedOn_),
                          M::column("hasChangedSinceSync", &BenchItem::hasChangedSinceSync_),
                          M::column("lineItemOfInvoiceUUID", &BenchItem::invoice),
                          M::column("lineItemDescription", &BenchItem::description),
                          M::column("costType", &BenchItem::costType), M::column("fixedCost", &BenchItem::fixedCost),
                          M::column("hourlyRate", &BenchItem::hourlyRate),
                          M::column("timeInSeconds", &BenchItem::seconds),
                          M::column("productCost", &BenchItem::productCost),
                          M::column("quantityOfProduct", &BenchItem::quantity),
                          M::column("mileageCost", &BenchItem::mileageCost),
                          M::column("milesTraveled", &BenchItem::miles),
                          M::column("taxableForTax1", &BenchItem::taxable1),
                          M::column("taxableForTax2", &BenchItem::taxable2),
                          M::column("expenseCategoryUUID", &BenchItem::category), M::column("note", &BenchItem::note),
                          M::column("createdOn", &BenchItem::createdOn_),
                          M::column("updatedOn", &BenchItem::updatedOn_),
                          M::column("datePerformed", &BenchItem::performed),
                          M::column("blueprintOfBusinessUUID", &BenchItem::blueprint)});
        return m;
    }
};

// The raw baseline's owned copy of a row.
struct RawItem {
    // Decimals are held as their text and dates as seconds in doubles, ready to bind or copy with
    // no conversion.
    std::string uuid, invoice, description, fixedCost, hourlyRate, productCost, quantity, mileageCost, miles,
        category, note, blueprint;
    double deletedOn = 0, createdOn = 0, updatedOn = 0, performed = 0;
    // Booleans are held as 0 or 1 integers; changed starts at 1, the value the raw insert writes
    // into the sync flag column.
    int changed = 1, costType = 1, seconds = 0, taxable1 = 1, taxable2 = 0;
};

// The row count of the save and load benchmarks, and the count loadFromDB must return for a run to
// pass.
constexpr int kRecords = 100000;

// Every item has a fresh uuid, the same invoice uuid, a description with its index in it, and
// creation and performed dates one second apart (item 5 gets 1700000005). The Decimal literals are
// dereferenced straight away because they are known to parse.
std::vector<std::shared_ptr<BenchItem>> makeItems(int n) {
    std::vector<std::shared_ptr<BenchItem>> items;
    items.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto item = std::make_shared<BenchItem>(freshUUID(), Date{1700000000.0 + i});
        item->invoice = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
        item->description = "Design work, item " + std::to_string(i);
        item->costType = 2;
        item->seconds = 3600 + i;
        item->fixedCost = *Decimal::parse("125.50");
        item->hourlyRate = *Decimal::parse("85");
        item->productCost = *Decimal::parse("0");
        item->quantity = *Decimal::parse("1.333");
        item->mileageCost = *Decimal::parse("0.58");
        item->miles = *Decimal::parse("12.4");
        item->performed = Date{1700000000.0 + i};
        items.push_back(item);
    }
    return items;
}

// The counter keeps paths distinct within one process and the pid keeps them apart across
// processes. Any old file is removed, then the store is opened once through the store's own opener
// and closed, so the raw insert can prepare against the tables it left.
std::string freshStore() {
    static int counter = 0;
    std::string path = (std::filesystem::temp_directory_path() /
                        ("vantalo-bench-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".sqlite"))
                           .string();
    std::filesystem::remove(path);
    MemoryLogger log;
    openLocalStore(path, log).db->close();
    return path;
}

// The items are built once. Each iteration gets a new store, so the timed part is only the
// transaction and the 100,000 saves.
void BM_SaveRecords(benchmark::State& state) {
    auto items = makeItems(kRecords);
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = freshStore();
        // The store is new every iteration, so each item is marked as not yet inserted before it
        // is saved again.
        for (auto& item : items) item->setHasBeenInsertedIntoDB(false);
        MemoryLogger log;
        DXDatabase db(path, log);
        db.open();
        db.setShouldCacheStatements(true);
        state.ResumeTiming();
        db.beginTransaction();
        // The save date 1800000000 is the same value the raw insert writes as updatedOn.
        for (auto& item : items) BenchItem::mapping().saveToDB(*item, db, Date{1800000000});
        db.commit();
        state.PauseTiming();
        db.close();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    // Sets the items_per_second counter that RatioReporter reads.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The rows are filled before the loop with the same values makeItems gives the records, already as
// text.
void BM_RawInsert(benchmark::State& state) {
    std::vector<RawItem> items(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        auto& r = items[size_t(i)];
        r.uuid = freshUUID();  // random, as records' are: the uuid index sees the same inserts
        r.invoice = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
        r.description = "Design work, item " + std::to_string(i);
        r.fixedCost = "125.5";
        r.hourlyRate = "85";
        r.productCost = "0";
        r.quantity = "1.333";
        r.mileageCost = "0.58";
        r.miles = "12.4";
        r.createdOn = r.performed = 1700000000.0 + i;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = freshStore();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        std::string sql = schema::invoiceLineItems.insertStatement();
        state.ResumeTiming();
        // The timed part includes the transaction, the single prepare and the finalize, the same
        // fixed costs a save run pays around its loop.
        sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        for (auto& r : items) {
            // SQLITE_STATIC makes SQLite use the item's buffer without copying it; the strings
            // stay alive in items until the step and reset that follow.
            auto text = [&](int i, const std::string& s) { sqlite3_bind_text(stmt, i, s.data(), int(s.size()), SQLITE_STATIC); };
            r.updatedOn = 1800000000;
            text(1, r.uuid);
            // deletedOn, category, note and blueprint are bound as NULL here (positions 2, 16, 17
            // and 21), matching the unset optionals of the records.
            sqlite3_bind_null(stmt, 2);
            sqlite3_bind_int64(stmt, 3, r.changed);
            text(4, r.invoice);
            text(5, r.description);
            sqlite3_bind_int64(stmt, 6, r.costType);
            text(7, r.fixedCost);
            text(8, r.hourlyRate);
            sqlite3_bind_int64(stmt, 9, r.seconds);
            text(10, r.productCost);
            text(11, r.quantity);
            text(12, r.mileageCost);
            text(13, r.miles);
            sqlite3_bind_int64(stmt, 14, r.taxable1);
            sqlite3_bind_int64(stmt, 15, r.taxable2);
            sqlite3_bind_null(stmt, 16);
            sqlite3_bind_null(stmt, 17);
            sqlite3_bind_double(stmt, 18, r.createdOn);
            sqlite3_bind_double(stmt, 19, r.updatedOn);
            sqlite3_bind_double(stmt, 20, r.performed);
            sqlite3_bind_null(stmt, 21);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// A store with kRecords line items, written once for the load benchmarks.
const std::string& filledStore() {
    // Written once per process through the record mapping, then shared by both load benchmarks;
    // main deletes the file at exit.
    static const std::string path = [] {
        std::string p = freshStore();
        MemoryLogger log;
        DXDatabase db(p, log);
        db.open();
        db.setShouldCacheStatements(true);
        db.beginTransaction();
        for (auto& item : makeItems(kRecords)) BenchItem::mapping().saveToDB(*item, db, Date{1800000000});
        db.commit();
        return p;
    }();
    return path;
}

// Each iteration opens the store and loads every row into records, so opening is part of the time
// measured.
void BM_LoadRecords(benchmark::State& state) {
    const std::string& path = filledStore();
    for (auto _ : state) {
        MemoryLogger log;
        DXDatabase db(path, log);
        db.open();
        auto records = BenchItem::mapping().loadFromDB(db, Date{1800000000});
        benchmark::DoNotOptimize(records.data());
        // A short load fails the run instead of making it look fast.
        if (records.size() != size_t(kRecords)) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Reads the same select the mapping uses and copies every column into owned strings and numbers,
// with one prepared statement per pass.
void BM_RawRead(benchmark::State& state) {
    const std::string& path = filledStore();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, schema::invoiceLineItems.selectStatement().c_str(), -1, &stmt, nullptr);
        std::vector<RawItem> rows;
        auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(stmt, i);
            // A NULL column gives a null pointer and becomes an empty string. The byte count is
            // taken after the text call, which is the order SQLite needs for the length to match
            // the text it returned.
            return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(stmt, i)))
                     : std::string();
        };
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            RawItem r;
            r.uuid = text(0);
            r.deletedOn = sqlite3_column_double(stmt, 1);
            r.changed = sqlite3_column_int(stmt, 2);
            r.invoice = text(3);
            r.description = text(4);
            r.costType = sqlite3_column_int(stmt, 5);
            r.fixedCost = text(6);
            r.hourlyRate = text(7);
            r.seconds = sqlite3_column_int(stmt, 8);
            r.productCost = text(9);
            r.quantity = text(10);
            r.mileageCost = text(11);
            r.miles = text(12);
            r.taxable1 = sqlite3_column_int(stmt, 13);
            r.taxable2 = sqlite3_column_int(stmt, 14);
            r.category = text(15);
            r.note = text(16);
            r.createdOn = sqlite3_column_double(stmt, 17);
            r.updatedOn = sqlite3_column_double(stmt, 18);
            r.performed = sqlite3_column_double(stmt, 19);
            r.blueprint = text(20);
            rows.push_back(std::move(r));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// MinTime(2.0) puts "/min_time:2.000" into these run names, and RatioReporter looks the runs up
// under exactly those names.
BENCHMARK(BM_SaveRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- a heavy user's books ------------------------------------------------------

namespace fs = std::filesystem;

// A launched application on a data folder.
struct Books {
    // Members are built in declaration order, so paths exists before app is given references to it
    // and to the services above it. The backup setting is written after app is constructed but
    // before launch, the point where launch reads it.
    explicit Books(const fs::path& folder, AppController::LaunchMode mode)
        : paths(folder.string()), app(AppServices{settings, ui, paths, clock, random, log, files}) {
        settings.setValueForKey("DXShouldCreateBackupOfDatabaseOnLaunch", Value(false));
        // Holds whether launch succeeded; the benchmarks skip the run when it did not.
        launched = app.launch(mode).ok();
    }
    MemorySettings settings;
    SilentUserInterface ui;
    EnvironmentPaths paths;
    SystemClock clock;
    SystemRandom random;
    MemoryLogger log;
    PosixFileOps files;
    AppController app;
    bool launched = false;
};

// Contains the pid, so only the parent can find the folder this way; children get it on their
// command line, and main removes it at exit.
fs::path heavyFolder() {
    return fs::temp_directory_path() / ("vantalo-store-bench-heavy-" + std::to_string(getpid()));
}

// Written once per run (by the parent; its children are handed the folder).
const fs::path& heavyStoreFolder() {
    // 300 clients × 67 invoices gives the 20,100 invoices and 300 × 7 gives the 2,100 to-dos. The
    // store is made by a normal launch, filled by the generator and saved, before any read-only
    // launch opens it.
    static const fs::path folder = [] {
        fs::path f = heavyFolder();
        fs::remove_all(f);
        fs::create_directories(f);
        Books books(f, AppController::LaunchMode::Normal);
        GeneratorCounts counts;
        counts.businesses = 1;
        counts.clients = 300;
        counts.invoices = 67;
        counts.items = 5;
        counts.toDos = 7;
        counts.categories = 10;
        counts.expenses = 5000;
        counts.tax1 = GeneratorCounts::Tax{"VAT", *Decimal::parse("8.1")};
        ObjectGenerator(books.app).replaceDataSet(counts);
        books.app.save();
        return f;
    }();
    return folder;
}

// Derives the store file from a folder the same way the launches do, through EnvironmentPaths.
std::string heavyStorePath(const fs::path& folder) {
    EnvironmentPaths paths(folder.string());
    return storePath(paths);
}

// A plain program's owned copy of one row: each column's value as SQLite gives it.
using PlainValue = std::variant<std::monostate, int64_t, double, std::string>;
using PlainRow = std::vector<PlainValue>;

// Opens the store read-only and appends one list per record table, even for an empty table, to
// tables. Values are kept by SQLite's storage type: NULL stays monostate, and text or blob is
// copied as bytes. Returns the total row count over all tables.
size_t readEveryRow(const std::string& path, std::vector<std::vector<PlainRow>>& tables) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    size_t rows = 0;
    for (const TableSpec* table : schema::recordTables()) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, table->selectStatement().c_str(), -1, &stmt, nullptr);
        auto& list = tables.emplace_back();
        // Read from the prepared statement, so each table keeps its own width.
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            PlainRow row(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                    case SQLITE_INTEGER: row[size_t(i)] = int64_t(sqlite3_column_int64(stmt, i)); break;
                    case SQLITE_FLOAT: row[size_t(i)] = sqlite3_column_double(stmt, i); break;
                    case SQLITE_NULL: break;
                    default: {
                        // Text is asked for before the byte count, so the length matches the text
                        // SQLite returned.
                        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                        row[size_t(i)] = std::string(text, size_t(sqlite3_column_bytes(stmt, i)));
                    }
                }
            }
            list.push_back(std::move(row));
            ++rows;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

// Each iteration is a fresh read-only launch on the same saved folder. The last Books is freed
// when the function returns, outside the loop.
void BM_HeavyUserLaunch(benchmark::State& state) {
    const fs::path& folder = heavyStoreFolder();
    std::unique_ptr<Books> books;
    for (auto _ : state) {
        state.PauseTiming();  // the last data set's freeing is not the launch's
        books.reset();
        state.ResumeTiming();
        books = std::make_unique<Books>(folder, AppController::LaunchMode::ReadOnly);
        if (!books->launched) state.SkipWithError("launch failed");
        benchmark::DoNotOptimize(books->app.companyController().companies().data());
    }
}

void BM_HeavyUserPlainRead(benchmark::State& state) {
    const std::string path = heavyStorePath(heavyStoreFolder());
    size_t rows = 0;
    for (auto _ : state) {
        // Allocated on the heap so that freeing it can happen while timing is paused.
        auto* tables = new std::vector<std::vector<PlainRow>>;
        rows = readEveryRow(path, *tables);
        benchmark::DoNotOptimize(tables->data());
        state.PauseTiming();
        delete tables;
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

// CPU time used by every thread of the process, not elapsed time; waiting on the disk does not
// count.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The two above taken in turns, a launch then a plain read, each pair's ratio kept:
// on a shared machine whose pace drifts from one minute to the next, the ratio of
// neighbours is steadier than that of two runs seconds apart. Reports the medians.
void BM_HeavyUserLaunchBesidePlainRead(benchmark::State& state) {
    // Each pair is measured in CPU seconds and handed to the library through SetIterationTime, as
    // the registration uses manual time. Freeing the launch's data falls between the two
    // measurements, so it counts in neither.
    const fs::path& folder = heavyStoreFolder();
    const std::string path = heavyStorePath(folder);
    std::vector<double> launches, plains, ratios;
    for (auto _ : state) {
        double start = processSeconds();
        auto books = std::make_unique<Books>(folder, AppController::LaunchMode::ReadOnly);
        const double launch = processSeconds() - start;
        if (!books->launched) state.SkipWithError("launch failed");
        books.reset();
        auto* tables = new std::vector<std::vector<PlainRow>>;
        start = processSeconds();
        readEveryRow(path, *tables);
        const double plain = processSeconds() - start;
        delete tables;
        state.SetIterationTime(launch + plain);
        launches.push_back(launch);
        plains.push_back(plain);
        ratios.push_back(launch / plain);
    }
    // Sorts a copy and takes the upper middle element, which with 21 iterations is index 10, the
    // true median; an empty list gives 0.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["launch_ms"] = median(launches) * 1e3;
    state.counters["plain_ms"] = median(plains) * 1e3;
    state.counters["launch/plain"] = median(ratios);
}

// Runs this program again as a child that loads the store one way and reports
// its peak resident memory in KiB.
long childPeakKiB(const char* how) {
    // Starts this executable again, found through /proc/self/exe, with --peak-child, the mode and
    // the folder. The child's stdout is redirected into a pipe. Returns -1 if the pipe, the spawn
    // or the read fails.
    std::string folder = heavyStoreFolder().string();
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), const_cast<char*>("--peak-child"), const_cast<char*>(how), folder.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end, so a child that writes nothing still ends the
    // read when it exits.
    close(out[1]);
    char buffer[64] = {};
    // At most 63 bytes are read, leaving room for the terminating zero; atol stops at the newline.
    ssize_t got = spawned == 0 ? read(out[0], buffer, sizeof buffer - 1) : -1;
    close(out[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    return got > 0 ? std::atol(buffer) : -1;
}

// The launch mode keeps its Books alive, and the plain mode its tables, until the peak has been
// read. Any other mode loads nothing and measures the bare process.
int peakChild(const std::string& how, const std::string& folder) {
    if (how == "launch") {
        auto* books = new Books(folder, AppController::LaunchMode::ReadOnly);
        benchmark::DoNotOptimize(books);
    } else if (how == "plain") {
        auto* tables = new std::vector<std::vector<PlainRow>>;
        readEveryRow(heavyStorePath(folder), *tables);
        benchmark::DoNotOptimize(tables);
    }
    // The high-water mark of this program's own memory (ru_maxrss would carry
    // the spawning parent's over).
    long peak = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld", &peak) == 1) break;
        std::fclose(status);
    }
    // The one line the parent reads from the pipe.
    std::printf("%ld\n", peak);
    std::fflush(stdout);
    _exit(0);  // the peak is taken; nothing to free
}

// Three children per pass. Subtracting the bare process's peak from the other two leaves only the
// memory the data took, which is set against the store's file size in KiB.
void BM_HeavyUserPeakMemory(benchmark::State& state) {
    long nothing = 0, launch = 0, plain = 0;
    for (auto _ : state) {
        nothing = childPeakKiB("nothing");
        launch = childPeakKiB("launch");
        plain = childPeakKiB("plain");
    }
    double store = double(fs::file_size(heavyStorePath(heavyStoreFolder()))) / 1024.0;
    state.counters["storeKiB"] = store;
    state.counters["launchKiB"] = double(launch - nothing);
    state.counters["plainKiB"] = double(plain - nothing);
    state.counters["launch/store"] = double(launch - nothing) / store;
    state.counters["plain/store"] = double(plain - nothing) / store;
}

BENCHMARK(BM_HeavyUserLaunch)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_HeavyUserPlainRead)->Unit(benchmark::kMillisecond)->MinTime(3.0);
// The paired benchmark takes the CPU times it sets itself for 21 iterations; the peak-memory
// benchmark runs once, since each pass spawns three processes.
BENCHMARK(BM_HeavyUserLaunchBesidePlainRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
BENCHMARK(BM_HeavyUserPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints ours against the raw baseline once all runs are in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records each run's items_per_second and its CPU time per iteration under the run's name,
    // then prints the runs as usual.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
            if (run.iterations > 0) cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // If either run of a pair was filtered out, nothing is printed for it.
        ratio("save", "BM_SaveRecords/min_time:2.000", "BM_RawInsert/min_time:2.000");
        ratio("load", "BM_LoadRecords/min_time:2.000", "BM_RawRead/min_time:2.000");
        // Matching is by name prefix, so any run whose name starts with BM_HeavyUserLaunch, the
        // paired one included, is printed against each plain-read run.
        for (const auto& [name, cpu] : cpu_)
            if (name.rfind("BM_HeavyUserLaunch", 0) == 0)
                for (const auto& [plainName, plainCpu] : cpu_)
                    if (plainName.rfind("BM_HeavyUserPlainRead", 0) == 0)
                        std::printf("heavy user: launch %.0f ms CPU, plain reader %.0f ms CPU, launch/plain = %.2f "
                                    "(aim <= 1.0)\n",
                                    cpu, plainCpu, cpu / plainCpu);
    }

private:
    // Prints nothing unless both rates were recorded.
    void ratio(const char* what, const std::string& ours, const std::string& raw) {
        if (!rates_.count(ours) || !rates_.count(raw)) return;
        std::printf("%s: ours %.0f records/s, raw SQLite %.0f records/s, ours/raw = %.2f (target >= 0.67)\n", what,
                    rates_[ours], rates_[raw], rates_[ours] / rates_[raw]);
    }
    std::map<std::string, double> rates_;
    std::map<std::string, double> cpu_;  // per iteration, in the run's unit
};

}  // namespace

int main(int argc, char** argv) {
    // The child mode is checked before benchmark::Initialize, so the child's own arguments never
    // reach the library's flag parser.
    if (argc == 4 && std::strcmp(argv[1], "--peak-child") == 0) return peakChild(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Both stores are removed after every benchmark has run.
    std::filesystem::remove(filledStore());
    std::filesystem::remove_all(heavyFolder());
    return 0;
}
