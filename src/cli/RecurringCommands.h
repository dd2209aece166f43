#pragma once

namespace vantalo {

struct CommandContext;

// recurring list: the live schedules of the active business.
int recurringList(CommandContext& c);
// recurring add INVOICE --every 1m|2w|1y [--start DAY] [--until DAY | --count K] [--publish] [--mail]
int recurringAdd(CommandContext& c);
// recurring pause|resume|delete SCHEDULE: by the schedule's uuid, or by its
// template invoice when that has one schedule.
int recurringPause(CommandContext& c);
int recurringResume(CommandContext& c);
int recurringDelete(CommandContext& c);
// recurring run: makes every due copy (for a timer); prints what it made.
int recurringRun(CommandContext& c);

}  // namespace vantalo
