/*
 * Launches one AppController over a temporary data folder and records whether the launch
 * succeeded. The test supplies the settings and the fixed clock, and the session owns a scripted
 * user interface, an in-memory log and real file and random services. command wraps a callable in
 * one undo group, so a test's edits undo together.
 */
#pragma once

#include <string>

#include "app/AppController.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

namespace vantalo::test {

// One launch of the application on a data folder that outlives it.
struct ExchangeSession {
    // ui, log, files and random are declared before app, so they are constructed before
    // AppServices hands them to it and are destroyed after it.
    ExchangeSession(const TempDir& dir, MemorySettings& settings, FixedClock& clock)
        : paths(dir.path().string()), app(AppServices{settings, ui, paths, clock, random, log, files}) {
        LaunchResult launched = app.launch();
        ok = launched.ok();
        message = launched.message;
    }
    // One user command, one undo group.
    template <typename F>
    void command(F&& f) {
        app.undoManager().beginUndoGrouping();
        f();
        app.undoManager().endUndoGrouping();
    }
    ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    PosixFileOps files;
    SystemRandom random;
    AppController app;
    bool ok = false;
    std::string message;
};

}  // namespace vantalo::test
