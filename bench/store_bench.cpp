// Saving and loading records through the record base against plain SQLite doing
// the same reads and writes (one reused prepared statement, every column copied
// into owned fields). Prints both rates and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "formats/strings.h"
#include "platform/Logger.h"
#include "store/LocalStore.h"
#include "store/RecordMapping.h"
#include "store/Schema.h"
#include "fakes/MemoryLogger.h"

using namespace vantalo;

namespace {

// A record of the 21-column line item table.
class BenchItem : public DXBaseObject {
public:
    BenchItem(std::optional<std::string> uuid, Date now) : DXBaseObject(std::move(uuid), now) {}
    const PropertyTable& propertyTable() const override { return basePropertyTable(); }
    const char* className() const override { return "BenchItem"; }

    std::optional<std::string> invoice, description, category, note, blueprint;
    int32_t costType = 1, seconds = 0;
    Decimal fixedCost, hourlyRate, productCost, quantity, mileageCost, miles;
    bool taxable1 = true, taxable2 = false;
    std::optional<Date> performed;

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
    std::string uuid, invoice, description, fixedCost, hourlyRate, productCost, quantity, mileageCost, miles,
        category, note, blueprint;
    double deletedOn = 0, createdOn = 0, updatedOn = 0, performed = 0;
    int changed = 1, costType = 1, seconds = 0, taxable1 = 1, taxable2 = 0;
};

constexpr int kRecords = 100000;

std::vector<std::shared_ptr<BenchItem>> makeItems(int n) {
    std::vector<std::shared_ptr<BenchItem>> items;
    items.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto item = std::make_shared<BenchItem>(std::nullopt, Date{1700000000.0 + i});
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

void BM_SaveRecords(benchmark::State& state) {
    auto items = makeItems(kRecords);
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = freshStore();
        for (auto& item : items) item->setHasBeenInsertedIntoDB(false);
        MemoryLogger log;
        DXDatabase db(path, log);
        db.open();
        db.setShouldCacheStatements(true);
        state.ResumeTiming();
        db.beginTransaction();
        for (auto& item : items) BenchItem::mapping().saveToDB(*item, db, Date{1800000000});
        db.commit();
        state.PauseTiming();
        db.close();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_RawInsert(benchmark::State& state) {
    std::vector<RawItem> items(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        auto& r = items[size_t(i)];
        r.uuid = vantalo::uuid();  // random, as records' are: the uuid index sees the same inserts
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
        sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        for (auto& r : items) {
            auto text = [&](int i, const std::string& s) { sqlite3_bind_text(stmt, i, s.data(), int(s.size()), SQLITE_STATIC); };
            r.updatedOn = 1800000000;
            text(1, r.uuid);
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

void BM_LoadRecords(benchmark::State& state) {
    const std::string& path = filledStore();
    for (auto _ : state) {
        MemoryLogger log;
        DXDatabase db(path, log);
        db.open();
        auto records = BenchItem::mapping().loadFromDB(db, Date{1800000000});
        benchmark::DoNotOptimize(records.data());
        if (records.size() != size_t(kRecords)) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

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

BENCHMARK(BM_SaveRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints ours against the raw baseline once all runs are in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        ratio("save", "BM_SaveRecords/min_time:2.000", "BM_RawInsert/min_time:2.000");
        ratio("load", "BM_LoadRecords/min_time:2.000", "BM_RawRead/min_time:2.000");
    }

private:
    void ratio(const char* what, const std::string& ours, const std::string& raw) {
        if (!rates_.count(ours) || !rates_.count(raw)) return;
        std::printf("%s: ours %.0f records/s, raw SQLite %.0f records/s, ours/raw = %.2f (target >= 0.67)\n", what,
                    rates_[ours], rates_[raw], rates_[ours] / rates_[raw]);
    }
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove(filledStore());
    return 0;
}
