/*
 * Each file SQLite opens through the default file layer is given the wrapper below: a header that
 * points to the file struct of the layer that was the default before, and every file and layer
 * callback passes straight through to that struct or layer. The constructor registers the shim as
 * the default, and the callbacks read their fault from the static `active` pointer, whose `fault`
 * and `writesLeft` are set by `arm`. ReadOnlyFolder and ReadOnlyFile act only when a file is
 * opened, while FullDisk acts on each write. The destructor makes the earlier layer the default
 * again, and the constructor refuses a second live instance.
 */
#include "FaultyVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace vantalo::test {

// Set by the constructor and cleared by the destructor; while it is null the callbacks add no
// fault.
FaultyVfs* FaultyVfs::active = nullptr;

namespace {

// SQLite hands xOpen a block of the shim's szOsFile bytes. `base` must come first so the block can
// be used as a sqlite3_file, and the real layer's file struct fills the rest.
struct FaultyFile {
    sqlite3_file base;
    sqlite3_file* real;  // allocated right after this struct
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }

// The inner file is closed only if its own open set methods on it.
int faultyClose(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int faultyRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), p, n, o); }
// Growing writes also count down the armed number, which suits journal files that grow as they are
// written.
int faultyWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    FaultyVfs* vfs = FaultyVfs::active;
    // A full disk refuses what needs new space; overwriting pages in place (a rollback) still works.
    if (vfs && vfs->fault == FaultyVfs::Fault::FullDisk) {
        sqlite3_int64 size = 0;
        realOf(f)->pMethods->xFileSize(realOf(f), &size);
        // The countdown runs only for writes past the current end. With 3 armed, the growing
        // writes see 3, 2 and 1 and pass; the fourth sees 0 and fails. The count stays negative
        // after that, so every later growing write fails, while overwrites inside the file never
        // touch it.
        if (o + n > size && vfs->writesLeft-- <= 0) return SQLITE_FULL;
    }
    return realOf(f)->pMethods->xWrite(realOf(f), p, n, o);
}
int faultyTruncate(sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); }
int faultySync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int faultyFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int faultyLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int faultyUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int faultyCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int faultyFileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int faultySectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int faultyDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int faultyShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int faultyShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void faultyShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int faultyShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
// No memory-mapped reads: every read goes through xRead.
int faultyFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
// Nothing to release, because faultyFetch never hands out a page.
int faultyUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3 means SQLite may call the shared-memory entries and the fetch entries. Only write,
// fetch and unfetch differ from plain forwarding.
const sqlite3_io_methods kMethods = {
    3,
    faultyClose,
    faultyRead,
    faultyWrite,
    faultyTruncate,
    faultySync,
    faultyFileSize,
    faultyLock,
    faultyUnlock,
    faultyCheckReservedLock,
    faultyFileControl,
    faultySectorSize,
    faultyDeviceCharacteristics,
    faultyShmMap,
    faultyShmLock,
    faultyShmBarrier,
    faultyShmUnmap,
    faultyFetch,
    faultyUnfetch,
};

// The fault is read at open time, so a fault armed after a file is already open does not affect
// that file's read-only or journal case.
int faultyOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FaultyVfs* self = FaultyVfs::active;
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    auto* wrapper = reinterpret_cast<FaultyFile*>(file);
    // SQLite calls xClose on a failed open if pMethods is not null, so it stays null until the
    // inner open succeeds.
    wrapper->base.pMethods = nullptr;
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    // Zeroing the inner struct lets the failure branch tell whether the real open left methods
    // that need closing.
    std::memset(wrapper->real, 0, size_t(real->szOsFile));
    // Refusing the main journal makes a write transaction fail when it begins, and the database
    // file itself is left untouched.
    if (self && self->fault == FaultyVfs::Fault::ReadOnlyFolder && (flags & SQLITE_OPEN_MAIN_JOURNAL))
        return SQLITE_CANTOPEN;
    // The store is opened without write access, so SQLite's first write fails with its read-only
    // error.
    if (self && self->fault == FaultyVfs::Fault::ReadOnlyFile && (flags & SQLITE_OPEN_MAIN_DB))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    int rc = real->xOpen(real, name, wrapper->real, flags, outFlags);
    if (rc == SQLITE_OK)
        wrapper->base.pMethods = &kMethods;
    else if (wrapper->real->pMethods)
        wrapper->real->pMethods->xClose(wrapper->real);
    return rc;
}

// The layer-level callbacks below reach the layer saved in pAppData and never inject faults.
int faultyDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return real->xDelete(real, name, syncDir);
}
int faultyAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return real->xAccess(real, name, flags, out);
}
int faultyFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return real->xFullPathname(real, name, n, out);
}
void* faultyDlOpen(sqlite3_vfs* vfs, const char* name) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return real->xDlOpen(real, name);
}
void faultyDlError(sqlite3_vfs* vfs, int n, char* out) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    real->xDlError(real, n, out);
}
void (*faultyDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return real->xDlSym(real, handle, symbol);
}
void faultyDlClose(sqlite3_vfs* vfs, void* handle) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    real->xDlClose(real, handle);
}
int faultyRandomness(sqlite3_vfs* vfs, int n, char* out) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return real->xRandomness(real, n, out);
}
int faultySleep(sqlite3_vfs* vfs, int micro) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return real->xSleep(real, micro);
}
int faultyCurrentTime(sqlite3_vfs* vfs, double* out) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return real->xCurrentTime(real, out);
}
int faultyGetLastError(sqlite3_vfs* vfs, int n, char* out) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    // That entry may be null in the real layer; 0 then means no error text is available.
    return real->xGetLastError ? real->xGetLastError(real, n, out) : 0;
}
int faultyCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return real->xCurrentTimeInt64(real, out);
}

}  // namespace

FaultyVfs::FaultyVfs() : shim_(new sqlite3_vfs{}) {
    if (active) throw std::logic_error("one faulty file layer at a time");
    // The layer that is the default at construction time is the one wrapped and later restored.
    real = sqlite3_vfs_find(nullptr);
    shim_->iVersion = 2;
    // The sum gives SQLite room for the FaultyFile header plus the real file struct that
    // faultyOpen places right after it.
    shim_->szOsFile = int(sizeof(FaultyFile)) + real->szOsFile;
    shim_->mxPathname = real->mxPathname;
    shim_->zName = "faulty";
    shim_->pAppData = real;
    shim_->xOpen = faultyOpen;
    shim_->xDelete = faultyDelete;
    shim_->xAccess = faultyAccess;
    shim_->xFullPathname = faultyFullPathname;
    shim_->xDlOpen = faultyDlOpen;
    shim_->xDlError = faultyDlError;
    shim_->xDlSym = faultyDlSym;
    shim_->xDlClose = faultyDlClose;
    shim_->xRandomness = faultyRandomness;
    shim_->xSleep = faultySleep;
    shim_->xCurrentTime = faultyCurrentTime;
    shim_->xGetLastError = faultyGetLastError;
    shim_->xCurrentTimeInt64 = faultyCurrentTimeInt64;
    // Set before registering, so the first open through the shim already finds this instance.
    active = this;
    // Registering as the default makes connections that name no layer go through the shim.
    sqlite3_vfs_register(shim_, 1);
}

FaultyVfs::~FaultyVfs() {
    sqlite3_vfs_unregister(shim_);
    // The earlier layer is still registered, and registering it again makes it the default once
    // more.
    sqlite3_vfs_register(real, 1);
    active = nullptr;
    delete shim_;
}

// `writesLeft` is read only by the FullDisk check in faultyWrite.
void FaultyVfs::arm(Fault f, int writesBeforeFailing) {
    fault = f;
    writesLeft = writesBeforeFailing;
}

}  // namespace vantalo::test
