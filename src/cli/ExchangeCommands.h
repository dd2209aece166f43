#pragma once

namespace vantalo {

struct CommandContext;

// The data exchange commands of vantalo-cli: CSV export, sample data, the data
// generator and the import from Tabulet.
int exportCsvCommand(CommandContext& c);
int sampleBusinessCommand(CommandContext& c);
int sampleClientsCommand(CommandContext& c);
int sampleToDosCommand(CommandContext& c);
int generateCommand(CommandContext& c);
int importTabuletCommand(CommandContext& c);

}  // namespace vantalo
