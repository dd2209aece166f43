#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/TabuletStore.h"
#include "exchange/SettingKeys.h"

namespace vantalo {

class AppController;
class DXCompany;

namespace tabulettext {
inline constexpr const char* importQuestion = "Import Data from Tabulet?";
inline constexpr const char* importInformative = "This utility will import data from Tabulet.app.";
inline constexpr const char* import = "Import";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* pleaseQuit = "Please quit Tabulet.";
inline constexpr const char* pleaseQuitQuestion = "pleaseQuitTabulet";  // the question's identifier
inline constexpr const char* pleaseQuitInformative = "Please quit Tabulet to continue importing data.";
inline constexpr const char* continueButton = "Continue";
inline constexpr const char* noDatabase = "Could not locate the Tabulet.sqlite database.";
inline constexpr const char* noDatabaseInformative = "Expected to find a database at %@ but it wasn't there.";
inline constexpr const char* ok = "OK";
inline constexpr const char* cannotImport = "Can not import data.";
inline constexpr const char* unknownVersion =
    "Could not determine the schema version of your Tabulet sqlite file. It may be missing or located outside the "
    "Application Support folder.";
inline constexpr const char* oldVersion =
    "The schema version of your Tabulet data is not up-to-date. Please use the 'Check for Updates' menu in Tabulet "
    "to update Tabulet, run it once to update the database schema, then try this importer again.";
inline constexpr const char* progressTitle = "Importing From Tabulet";
inline constexpr const char* progressMessage = "This may take awhile.";
inline constexpr const char* cannotOpen = "The Tabulet data could not be opened.";
inline constexpr const char* noBusiness = "It holds no company of your own.";
inline constexpr const char* finished = "Import Finished!";
inline constexpr const char* finishedInformative =
    "For more information on the changes in Vantalo please see the help book article: \"Migrating From Tabulet\"";
inline constexpr const char* close = "Close";
inline constexpr const char* transactionNote = "Re: Invoice Number: %@";
inline constexpr const char* storeFileName = "Tabulet.sqlite";
inline constexpr const char* applicationName = "Tabulet";
inline constexpr const char* importActionName = "Import from Tabulet";
inline constexpr const char* invoicesView = "Invoices";
inline constexpr const char* alreadyImported =
    "These Tabulet books were imported already, as the business \u201c%@\u201d. Nothing was imported again.";
// Our own log line for a preference file that is there but cannot be used.
inline constexpr const char* unreadablePreferences = "Could not read the Tabulet preferences %@: %@";
}  // namespace tabulettext

// Brings the data of the predecessor product over, once: one business with its
// clients, their invoices, line items and transactions, added to the data set.
// The predecessor's store is only ever read.
class ImportFromTabuletController {
public:
    explicit ImportFromTabuletController(AppController& app);

    enum class Outcome { Imported, Cancelled, Refused };
    // The command, with its questions and alerts.
    Outcome startImport();

    // Where the predecessor keeps its files: $XDG_DATA_HOME/Tabulet and the
    // property list named after its bundle identifier in $XDG_CONFIG_HOME/Tabulet.
    std::string tabuletApplicationSupportFolder() const;
    std::string tabuletPreferenceFile() const;
    // The files chosen by the user instead.
    std::optional<std::string> storeFile;
    std::optional<std::string> preferenceFile;

    // Whether the predecessor runs; by default a process of its name.
    std::function<bool()> applicationIsRunning;
    static bool processIsRunning(const std::string& name);

    static int64_t schemaVersionOfStore(const std::string& path) { return TabuletStore::schemaVersionOfStore(path); }
    static std::string addressForCompany(const TabuletCompany& company);
    static std::optional<std::string> firstNameFromCompany(const TabuletCompany& company);
    static std::optional<std::string> lastNameFromCompany(const TabuletCompany& company);
    // The uuid the business imported from these books gets: the same books give the
    // same one, so a second import of them is found and refused.
    static std::string importedBusinessUUID(const TabuletCompany& own);
    // A number-format element of the predecessor as a scheme element of ours.
    static Value schemeElementFromFormatElement(const Value& element);

    // Fields the import left empty because the store held something unreadable.
    std::vector<std::string> warnings;

private:
    std::string storePath() const;
    void applyPreferences(DXCompany& business);

    AppController& app_;
};

}  // namespace vantalo
