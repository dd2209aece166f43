// The autosave of a large data set: one changed record among 1,000,000 must be
// written in a few milliseconds (target: under 5 ms for the whole save job).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "store/DXBaseObject.h"
#include "app/AppController.h"
#include "formats/strings.h"
#include "model/DXWordPair.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UserInterface.h"
#include "store/LocalStore.h"
#include "store/Schema.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "SystemClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/SilentUserInterface.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

using namespace vantalo;

namespace {

constexpr int kRecords = 1000000;

void BM_SaveOneChangeAmongAMillion(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("vantalo-lifecycle-bench-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    MemorySettings settings;
    settings.setValueForKey("DXShouldCreateBackupOfDatabaseOnLaunch", Value(false));
    SilentUserInterface ui;
    EnvironmentPaths paths(folder.string());
    SystemClock clock;
    SystemRandom random;
    MemoryLogger log;
    PosixFileOps files;
    std::string businessUUID;
    size_t ownPairs = 0;  // the word pairs a new business starts with
    {
        AppController first(AppServices{settings, ui, paths, clock, random, log, files});
        first.launch();
        businessUUID = first.companyController().activeBusiness()->uuid();
        ownPairs = first.companyController().activeBusiness()->wordPairArray().size();
    }
    {
        // A million word pairs of the business, written straight into the store.
        sqlite3* db = nullptr;
        sqlite3_open(storePath(paths).c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, schema::wordPairs.insertStatement().c_str(), -1, &stmt, nullptr);
        for (int i = 0; i < kRecords; ++i) {
            std::string uuid = newUUID(random), name = "Word " + std::to_string(i);
            sqlite3_bind_text(stmt, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_null(stmt, 2);
            sqlite3_bind_double(stmt, 3, 1700000000);
            sqlite3_bind_double(stmt, 4, 1700000000);
            sqlite3_bind_int(stmt, 5, 1);
            sqlite3_bind_text(stmt, 6, businessUUID.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 7, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 8, "value", -1, SQLITE_STATIC);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    AppController app(AppServices{settings, ui, paths, clock, random, log, files});
    app.launch();
    // Let the kernel finish writing the freshly built store, so the saves below
    // are measured against a settled disk rather than against the setup's writeback.
    ::sync();
    const auto& pairs = app.companyController().activeBusiness()->wordPairArray();
    if (pairs.size() != size_t(kRecords) + ownPairs) state.SkipWithError("store not filled");
    int64_t n = 0;
    for (auto _ : state) {
        // Spread over the whole list, so a save cannot gain by the changed record's place.
        pairs[size_t((n * 7919 + 500003) % kRecords)]->setWordPairValue("changed " + std::to_string(n));
        ++n;
        if (!app.save()) state.SkipWithError("save failed");
    }
    state.counters["records"] = double(pairs.size());
    fs::remove_all(folder);
}

BENCHMARK(BM_SaveOneChangeAmongAMillion)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
