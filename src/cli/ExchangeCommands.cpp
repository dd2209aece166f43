#include "ExchangeCommands.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "CommandContext.h"
#include "TerminalUserInterface.h"
#include "app/AppController.h"
#include "exchange/CSVExport.h"
#include "exchange/DataGenerator.h"
#include "model/DXToDoItem.h"
#include "platform/Settings.h"

namespace vantalo {

namespace {

std::string nameOf(const DXCompany& company) { return company.displayName().value_or("(no name)"); }

// A live client by uuid, else by its exact display name when only one has it.
std::shared_ptr<DXCompany> findClient(CommandContext& c, const std::string& text) {
    std::vector<std::shared_ptr<DXCompany>> named;
    for (const auto& company : c.app->companies()) {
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
    c.output.push_back([&c, list] {
        for (const auto& company : list) c.out << company->uuid() << "  " << nameOf(*company) << "\n";
    });
}

}  // namespace

int sampleBusinessCommand(CommandContext& c) {
    DataGenerator generator(*c.app);
    auto business = generator.createHarborviewWebDesign();
    if (!business) return CommandLineTool::failed;
    c.settings.synchronize();
    printCompanies(c, {business});
    return CommandLineTool::ok;
}

int sampleClientsCommand(CommandContext& c) {
    if (!c.app->activeBusiness()) return fail(c, "there is no active business to add clients to");
    DataGenerator generator(*c.app);
    printCompanies(c, generator.createClients());
    return CommandLineTool::ok;
}

int sampleToDosCommand(CommandContext& c) {
    c.app->selectedClients.clear();
    if (!c.invocation.arguments.empty()) {
        auto client = findClient(c, c.invocation.arguments[0]);
        if (!client) return CommandLineTool::failed;
        c.app->selectedClients = {client};
    }
    DataGenerator generator(*c.app);
    auto toDos = generator.createToDos();
    c.output.push_back([&c, toDos] {
        for (const auto& toDo : toDos) c.out << toDo->uuid() << "  " << toDo->name().value_or("") << "\n";
    });
    return CommandLineTool::ok;
}

int exportCsvCommand(CommandContext& c) {
    const std::string& folder = c.invocation.arguments[0];
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return fail(c, "no folder " + folder);
    CSVExport exporter(*c.app);
    if (!exporter.exportIntoFolder(folder)) return CommandLineTool::failed;
    for (CSVKind kind : csvKindsInExportOrder()) {
        std::string path = folder + "/" + csvFileName(kind);
        bool failed = std::find(exporter.failedFiles.begin(), exporter.failedFiles.end(), path) !=
                      exporter.failedFiles.end();
        if (!failed) c.out << path << "\n";
    }
    if (!exporter.failedFiles.empty()) {
        for (const auto& path : exporter.failedFiles) c.err << "vantalo-cli: could not write " << path << "\n";
        return CommandLineTool::failed;
    }
    return CommandLineTool::ok;
}

}  // namespace vantalo
