// The data folder and launched desktop application the desktop benchmarks share:
// a generated data set written once through the ordinary save, then opened by the
// real application with its window shown.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "QtSettings.h"
#include "SystemClock.h"
#include "app/AppController.h"
#include "app/DesktopApp.h"
#include "exchange/ObjectGenerator.h"
#include "fakes/MemoryLogger.h"
#include "fakes/SilentUserInterface.h"
#include "fakes/MemorySettings.h"
#include "platform/UserInterface.h"
#include "window/MainWindow.h"
#include "SystemRandom.h"

namespace vantalo::benchbooks {

namespace fs = std::filesystem;

// The core alone on a data folder: what the window's cost is measured against.
struct CoreBooks {
    explicit CoreBooks(const fs::path& folder)
        : paths(folder.string()), app(AppServices{settings, ui, paths, clock, random, log, files}) {
        settings.setValueForKey("DXShouldCreateBackupOfDatabaseOnLaunch", Value(false));
        launched = app.launch().ok();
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

// A temporary folder holding `data/` (the store) and the settings file; removed
// with the object.
struct BenchFolder {
    explicit BenchFolder(const std::string& name)
        : root(fs::temp_directory_path() / ("vantalo-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(root);
        fs::create_directories(data());
        // Launch backups are left out on both sides of the comparison: they copy the
        // store, which is the disk's time, not the window's.
        QtSettings(settingsFile()).setValueForKey("DXShouldCreateBackupOfDatabaseOnLaunch", Value(false));
    }
    ~BenchFolder() { fs::remove_all(root); }
    fs::path data() const { return root / "data"; }
    std::string settingsFile() const { return (root / "settings.conf").string(); }

    // Generates the data set and saves it; with VANTALO_BENCH_STORE naming a store
    // file (a 16x one takes long to generate), a copy of that instead.
    bool fill(const GeneratorCounts& counts) const {
        if (const char* given = std::getenv("VANTALO_BENCH_STORE"); given && *given) {
            std::error_code ec;
            fs::copy_file(given, data() / "Vantalo.sqlite", fs::copy_options::overwrite_existing, ec);
            if (ec) std::fprintf(stderr, "cannot copy %s: %s\n", given, ec.message().c_str());
            return !ec;
        }
        CoreBooks books(data());
        if (!books.launched) return false;
        ObjectGenerator(books.app).replaceDataSet(counts);
        return books.app.save();
    }

    fs::path root;
};

// Until the queued work (layouts, paints, deferred column fits) has run.
inline void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The desktop application launched on the folder with its window shown.
inline std::unique_ptr<DesktopApp> launchDesktop(const BenchFolder& folder) {
    DesktopOptions options;
    options.dataDir = folder.data().string();
    options.settingsFile = folder.settingsFile();
    options.showWelcome = false;
    auto desktop = std::make_unique<DesktopApp>(options);
    if (!desktop->launch()) return nullptr;
    desktop->window().show();
    settle();
    return desktop;
}

inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The core's load of the folder (the median of three), the yardstick every
// figure is given against, measured in the same run: a figure's ratio to it
// holds across machines and loads of the machine where milliseconds do not.
inline double loadMilliseconds(const BenchFolder& folder) {
    double runs[3];
    for (double& run : runs) {
        const auto start = std::chrono::steady_clock::now();
        CoreBooks core(folder.data());
        run = core.launched ? millisecondsSince(start) : 0;
    }
    std::sort(std::begin(runs), std::end(runs));
    return runs[1];
}

}  // namespace vantalo::benchbooks
