#pragma once

namespace vantalo {

struct CommandContext;

// `backup list | restore`: the store's backups, which work without loading the
// store (it may be the damaged one).
int backupList(CommandContext& c);
int backupRestore(CommandContext& c);

}  // namespace vantalo
