#pragma once

namespace vantalo {

class AlertSuppression;
class Clock;
class Logger;
class UndoManager;
class UserInterface;
struct RecordContext;

// What a controller that owns a record list is given by the application: the
// undo manager and loading flag of the change rule, the records' context, and
// the services its commands use.
struct RecordListServices {
    UndoManager& undoManager;
    const bool& finishedLoading;  // the application's flag
    const RecordContext& context;
    UserInterface& ui;
    Logger& logger;
    const Clock& clock;
    AlertSuppression& alerts;
};

}  // namespace vantalo
