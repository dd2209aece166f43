// The launch backup of a heavy user's store (35 MB) beside the floor it is held to:
// a plain copy of the same file followed by fsync, in the same run. The copy itself
// must stay within 1.3x of that floor; the quick_check every backup passes before it
// counts is measured on its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/Logger.h"
#include "store/Backups.h"

using namespace vantalo;

namespace {

namespace fs = std::filesystem;

constexpr int64_t kStoreBytes = 35 * 1024 * 1024;

// A store of the heavy user's size: the version table and rows of mixed text.
struct Store {
    Store() {
        folder = fs::temp_directory_path() / ("vantalo-backup-bench-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "Backup");
        path = (folder / "Vantalo.sqlite").string();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "create table schema_info (version integer); insert into schema_info values (7);"
                     "create table rows (uuid text, note text, amount text); begin;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "insert into rows values (?, ?, ?)", -1, &insert, nullptr);
        std::mt19937 random(1);
        for (int i = 0; fs::file_size(path) < uintmax_t(kStoreBytes) || i % 10000 != 0; ++i) {
            std::string uuid = std::to_string(random()) + "-" + std::to_string(i);
            std::string note(size_t(80 + random() % 200), char('a' + random() % 26));
            std::string amount = std::to_string(random() % 100000) + ".25";
            sqlite3_bind_text(insert, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, note.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, amount.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            if (i % 10000 == 9999) sqlite3_exec(db, "commit; begin;", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~Store() { fs::remove_all(folder); }
    std::string backups() const { return (folder / "Backup").string(); }
    fs::path folder;
    std::string path;
};

Store& store() {
    static Store s;
    return s;
}

class NoLogger : public Logger {
public:
    void log(std::string_view) override {}
};

void BM_PlainCopyAndFsync(benchmark::State& state) {
    const std::string target = store().backups() + "/plain-copy";
    for (auto _ : state) {
        fs::remove(target);
        fs::copy_file(store().path, target);
        int fd = ::open(target.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
    fs::remove(target);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(store().path)));
}
BENCHMARK(BM_PlainCopyAndFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy a backup makes: under the store's shared lock, then synced.
void BM_BackupCopy(benchmark::State& state) {
    const std::string target = store().backups() + "/backup-copy";
    sqlite3* db = nullptr;
    sqlite3_open(store().path.c_str(), &db);
    for (auto _ : state) {
        fs::remove(target);
        sqlite3_exec(db, "begin; select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
        std::string detail;
        copyOpenStore(db, target, detail);
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    fs::remove(target);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(store().path)));
}
BENCHMARK(BM_BackupCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuickCheckOfABackup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(checkStoreFile(store().path, true));
}
BENCHMARK(BM_QuickCheckOfABackup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole launch backup: copy, check, link into place, retention.
void BM_LaunchBackup(benchmark::State& state) {
    NoLogger log;
    double second = 1'800'000'000;
    for (auto _ : state) {
        second += 1;
        benchmark::DoNotOptimize(createLaunchBackup(store().path, store().backups(), Date{second}, RetentionRule{1, 0}, log));
    }
    for (const auto& b : listBackups(store().backups())) fs::remove(store().backups() + "/" + b.name);
}
BENCHMARK(BM_LaunchBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
