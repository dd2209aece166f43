/*
 * Implements the commands that fill or move whole data sets: sample data from DataGenerator, bulk
 * generation through ObjectGenerator, import from a Tabulet store, and CSV export into a folder.
 * The sample and import commands push their listing onto c.output as closures instead of printing
 * at once, and generate queues its timing line the same way. Those closures capture the context by
 * reference, so it must outlive them. Argument errors are reported through fail, whose result is
 * returned as the exit code.
 */
#include "ExchangeCommands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <filesystem>
#include <ostream>

#include "CommandContext.h"
#include "TerminalUserInterface.h"
#include "app/AppController.h"
#include "exchange/CSVExport.h"
#include "exchange/DataGenerator.h"
#include "exchange/ImportFromTabuletController.h"
#include "exchange/ObjectGenerator.h"
#include "model/DXToDoItem.h"
#include "formats/Value.h"
#include "platform/Settings.h"
#include "formats/strings.h"

namespace vantalo {

namespace {

// Used only for printing; a company without a display name shows a placeholder.
std::string nameOf(const DXCompany& company) { return company.displayName().value_or("(no name)"); }

// A live client by uuid, else by its exact display name when only one has it.
std::shared_ptr<DXCompany> findClient(CommandContext& c, const std::string& text) {
    // Businesses and deleted companies are skipped, so neither can match by uuid or name. A uuid
    // match returns at once. Name matches are gathered over the whole list so that duplicates
    // show: two clients named 'Acme' give "2 clients are named 'Acme'; use the UUID".
    std::vector<std::shared_ptr<DXCompany>> named;
    for (const auto& company : c.app->companyController().companies()) {
        if (company->isBusiness() || company->isDeleted()) continue;
        if (company->uuid() == text) return company;
        if (company->displayName() == text) named.push_back(company);
    }
    if (named.size() == 1) return named.front();
    fail(c, named.empty() ? "no client named '" + text + "'"
                              : std::to_string(named.size()) + " clients are named '" + text + "'; use the UUID");
    return nullptr;
}

void printCompanies(CommandContext& c, std::vector<std::shared_ptr<DXCompany>> list) {
    // The list is copied into the closure because the closure runs after this function returns.
    c.output.push_back([&c, list] {
        for (const auto& company : list) c.out << company->uuid() << "  " << printableForTerminal(nameOf(*company)) << "\n";
    });
}

}  // namespace

int sampleBusinessCommand(CommandContext& c) {
    DataGenerator generator(*c.app);
    auto business = generator.createHarborviewWebDesign();
    // A missing business fails without a message from this command.
    if (!business) return CommandLineTool::failed;
    c.settings.synchronize();
    printCompanies(c, {business});
    return CommandLineTool::ok;
}

int sampleClientsCommand(CommandContext& c) {
    // Refuses before the generator runs when no business is active.
    if (!c.app->companyController().activeBusiness()) return fail(c, "there is no active business to add clients to");
    DataGenerator generator(*c.app);
    printCompanies(c, generator.createClients());
    return CommandLineTool::ok;
}

int sampleToDosCommand(CommandContext& c) {
    // Cleared first so a leftover selection never narrows the generated to-dos. With an argument,
    // only that client is selected.
    c.app->companyController().selectedClients.clear();
    if (!c.invocation.arguments.empty()) {
        auto client = findClient(c, c.invocation.arguments[0]);
        if (!client) return CommandLineTool::failed;
        c.app->companyController().selectedClients = {client};
    }
    DataGenerator generator(*c.app);
    auto toDos = generator.createToDos();
    c.output.push_back([&c, toDos] {
        for (const auto& toDo : toDos) c.out << toDo->uuid() << "  " << printableForTerminal(toDo->name().value_or("")) << "\n";
    });
    return CommandLineTool::ok;
}

int generateCommand(CommandContext& c) {
    GeneratorCounts counts;
    std::map<std::string, int64_t*> options = {
        {"--businesses", &counts.businesses}, {"--clients", &counts.clients},   {"--todos", &counts.toDos},
        {"--invoices", &counts.invoices},     {"--items", &counts.items},       {"--categories", &counts.categories},
        {"--expenses", &counts.expenses}};
    const auto& args = c.invocation.arguments;
    // Every option takes a value. i points at the option, and the increment at the end of the loop
    // skips its value.
    for (size_t i = 0; i < args.size(); ++i) {
        if (i + 1 >= args.size()) return fail(c, args[i] + " needs a value");
        const std::string& value = args[i + 1];
        if (args[i] == "--tax1" || args[i] == "--tax2") {
            // The rate follows the last colon, so the label may itself contain colons:
            // 'VAT:CH:8.1' gives label 'VAT:CH' and rate 8.1. With no colon, the rate stays empty
            // and the option fails.
            size_t colon = value.rfind(':');
            auto rate = colon == std::string::npos ? std::nullopt : Decimal::parse(value.substr(colon + 1));
            if (!rate || rate->isNaN()) return fail(c, args[i] + " takes LABEL:RATE, such as VAT:8.1");
            (args[i] == "--tax1" ? counts.tax1 : counts.tax2) = GeneratorCounts::Tax{value.substr(0, colon), *rate};
        } else if (auto option = options.find(args[i]); option != options.end()) {
            auto n = Value(value).toInteger();
            // The digit scan also refuses signs and spaces, so '+5' or ' 5' fail even where
            // toInteger would read them.
            if (!n || *n < 0 || value.find_first_not_of("0123456789") != std::string::npos)
                return fail(c, args[i] + " takes a whole number of 0 or more");
            *option->second = *n;
        } else {
            return fail(c, "unknown option " + args[i]);
        }
        ++i;
    }
    // Beyond this the data set would not fit the memory of an ordinary desktop.
    constexpr int64_t kMostRecords = 50'000'000;
    // Each count is checked on its own before the total. The message therefore names the first
    // offending option in the map's alphabetical key order.
    for (const auto& [name, count] : options)
        if (*count > kMostRecords) return fail(c, name + " is larger than " + std::to_string(kMostRecords));
    if (counts.totalRecords() > kMostRecords)
        return fail(c, "the counts ask for more than " + std::to_string(kMostRecords) + " records");

    ObjectGenerator generator(*c.app);
    // Existing data blocks generation unless --yes is given, and this check runs before timing
    // starts.
    if (generator.dataSetHoldsData() && !c.invocation.yes)
        return fail(c, "the data folder holds data; generating replaces all of it (use --yes to confirm)");
    auto start = std::chrono::steady_clock::now();
    generator.replaceDataSet(counts);
    // Printed once the save has run: the time includes writing the store.
    c.output.push_back([&c, start] {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char line[64];
        // The 64-byte buffer bounds the line; snprintf truncates a longer text rather than
        // overrunning.
        std::snprintf(line, sizeof line, objectgeneratortext::timeElapsed, seconds);
        c.out << line << "\n";
    });
    return CommandLineTool::ok;
}

int importTabuletCommand(CommandContext& c) {
    ImportFromTabuletController importer(*c.app);
    const auto& args = c.invocation.arguments;
    // Options come in pairs, so a trailing option without its file fails. Repeating an option
    // keeps the last file given.
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return fail(c, args[i] + " needs a file");
        if (args[i] == "--store")
            importer.storeFile = args[i + 1];
        else if (args[i] == "--prefs")
            importer.preferenceFile = args[i + 1];
        else
            return fail(c, "unknown option " + args[i]);
    }
    // "Continue" would only ask again: a terminal cannot wait for Tabulet to quit.
    c.ui.presetAnswers[tabulettext::pleaseQuitQuestion] = tabulettext::cancel;
    // Cancelled covers two cases. When refusedQuestion is set, the command fails without adding a
    // message of its own. Otherwise the preset cancel answered, and the message says why.
    switch (importer.startImport()) {
        case ImportFromTabuletController::Outcome::Imported: break;
        case ImportFromTabuletController::Outcome::Cancelled:
            if (c.ui.refusedQuestion) return CommandLineTool::failed;
            return fail(c, "Tabulet is running; quit it and import again");
        case ImportFromTabuletController::Outcome::Refused: return CommandLineTool::failed;
    }
    // Warnings do not fail the import; each one passes through printableForTerminal like the other
    // printed names.
    for (const auto& warning : importer.warnings) c.err << "vantalo-cli: " << printableForTerminal(warning) << "\n";
    c.settings.synchronize();
    // The business listed is whichever one is active once the import has run.
    auto business = c.app->companyController().activeBusiness();
    printCompanies(c, {business});
    return CommandLineTool::ok;
}

int exportCsvCommand(CommandContext& c) {
    // Indexes the first argument without a size check, so the caller must supply at least one.
    const std::string& folder = c.invocation.arguments[0];
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return fail(c, "no folder " + folder);
    CSVExport exporter(*c.app);
    exporter.revealFolder = nullptr;  // a terminal has no file browser to bring up
    // A false result fails with no message added here.
    if (!exporter.exportIntoFolder(folder)) return CommandLineTool::failed;
    for (CSVKind kind : csvKindsInExportOrder()) {
        std::string path = folder + "/" + csvFileName(kind);
        // Paths are matched by exact string equality against folder + "/" + the file name.
        // Standard output therefore lists only files not named as failed, in export order, and the
        // failures follow on the error stream.
        bool failed = std::find(exporter.failedFiles.begin(), exporter.failedFiles.end(), path) !=
                      exporter.failedFiles.end();
        if (!failed) c.out << printableForTerminal(path) << "\n";
    }
    if (!exporter.failedFiles.empty()) {
        for (const auto& path : exporter.failedFiles) c.err << "vantalo-cli: could not write " << printableForTerminal(path) << "\n";
        return CommandLineTool::failed;
    }
    return CommandLineTool::ok;
}

}  // namespace vantalo
