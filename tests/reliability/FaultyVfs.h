#pragma once

#include <atomic>
#include <string>

struct sqlite3_vfs;

namespace vantalo::test {

// A shim over the system's SQLite file layer, made the default while it lives, that
// fails on purpose as a full disk, a read-only file or a read-only folder would.
class FaultyVfs {
public:
    enum class Fault {
        None,
        FullDisk,        // writes that need new space fail with SQLITE_FULL, after the armed number
        ReadOnlyFile,    // the store opens read-only, as a file without write permission does
        ReadOnlyFolder,  // no journal can be created beside the store
    };

    FaultyVfs();
    ~FaultyVfs();
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    // `writesBeforeFailing` lets that many writes through first (FullDisk only).
    void arm(Fault fault, int writesBeforeFailing = 0);
    void disarm() { arm(Fault::None); }

    static FaultyVfs* active;
    Fault fault = Fault::None;
    std::atomic<int> writesLeft{0};
    sqlite3_vfs* real = nullptr;

private:
    sqlite3_vfs* shim_;
};

}  // namespace vantalo::test
