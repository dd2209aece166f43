#pragma once

namespace vantalo {

struct CommandContext;

// `report list | run | add | new | delete`: the report view's commands.
int reportList(CommandContext& c);
int reportRun(CommandContext& c);
int reportAdd(CommandContext& c);
int reportNew(CommandContext& c);
int reportDelete(CommandContext& c);

}  // namespace vantalo
