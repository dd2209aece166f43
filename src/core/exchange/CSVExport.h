#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/CSVFormat.h"
#include "exchange/SettingKeys.h"

namespace vantalo {

class AppController;
class DXBaseObject;

namespace csvtext {
inline constexpr const char* notABackup = "CSV Export is not a backup.";
inline constexpr const char* notABackupInformative =
    "CSV Export is typically used for totaling in a spreadsheet program. To back up your Vantalo data, copy its data "
    "folder: %@";
inline constexpr const char* close = "Close";
inline constexpr const char* chooseFolderTitle = "Choose a Folder";
inline constexpr const char* choose = "Choose";
inline constexpr const char* willOverwrite = "This export will overwrite existing files.";
inline constexpr const char* willOverwriteInformative =
    "The folder you have chosen already contains files of the same name Vantalo exports. If you do not want to "
    "overwrite these files please cancel and chose a new folder.";
inline constexpr const char* overwriteFiles = "Overwrite Files";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* exportComplete = "Export Complete!";
inline constexpr const char* exportCompleteInformative =
    "The export is now complete. Would you like to show the files in the file manager?";
inline constexpr const char* revealFiles = "Reveal Files";
inline constexpr const char* couldNotWrite = "Could not write export document out...";
inline constexpr const char* exportFailed = "Export Failed!";
inline constexpr const char* exportFailedInformative = "None of the %@ files could be written (of %@):%@";
inline constexpr const char* exportIncomplete = "Export Incomplete!";
inline constexpr const char* exportIncompleteInformative =
    "%@ of the %@ files could not be written; the others were written:%@";
}  // namespace csvtext

// The record kinds with a CSV file, in the order the export writes them.
enum class CSVKind { Companies, ToDos, Invoices, LineItems, Transactions, Expenses, ExpenseCategories, WordPairs };

struct CSVColumn {
    std::string key;
    std::string title;
};

// A kind's file name ("companies.csv") and its columns sorted by key.
const char* csvFileName(CSVKind kind);
const std::vector<CSVColumn>& csvColumns(CSVKind kind);
const std::vector<CSVKind>& csvKindsInExportOrder();
// Whether the attribute is one of the kind's booleans written "YES" or "NO".
bool boolValueForAttributeString(CSVKind kind, std::string_view attribute);

// The fields kept beside the record tables (the e-invoice data, reminder terms,
// recurring marks) of the companies, invoices and line items given: one row a
// field, after a header row; empty when none has any.
inline constexpr const char* csvExtraFieldsFileName = "extra_fields.csv";
std::string csvTextOfExtraFields(const std::vector<std::shared_ptr<DXBaseObject>>& records);

// The CSV text of a kind: the header row, then one row per record given, in order.
std::string csvTextOfRecords(CSVKind kind, const std::vector<std::shared_ptr<DXBaseObject>>& records);

// Writes the data set held by the application controller as CSV files. Reads
// only: nothing in the data set changes.
class CSVExport {
public:
    explicit CSVExport(AppController& app);

    // The kind's records as the export takes them: the in-memory lists, in order,
    // without the deleted ones.
    std::vector<std::shared_ptr<DXBaseObject>> recordsOfKind(CSVKind kind) const;

    // Writes one kind's file; on failure beeps, logs and says false.
    bool exportInstancesToCSVFileAt(CSVKind kind, const std::string& path);
    // The exported companies', invoices' and line items' extra fields, when any has one.
    std::string extraFieldsText() const;

    // The menu command: the not-a-backup notice, the folder chooser, then
    // exportIntoFolder.
    void exportIntoCSV();
    // From step 3 on: asks once before overwriting any of the eight files (nine
    // with the extra fields), writes them all (a failed file costs only that file)
    // and offers to reveal the folder; when files failed, it says which and why instead of "Export
    // Complete!". False when the user cancelled.
    bool exportIntoFolder(const std::string& folder);

    // Opens the folder in the file browser (the desktop's, by default); none: the
    // offer is not made.
    std::function<void(const std::string& folder)> revealFolder;
    // The files that could not be written by the last export, and why (in step).
    std::vector<std::string> failedFiles;
    std::vector<std::string> failureReasons;

private:
    bool writeCSVText(const std::string& text, const std::string& path);

    AppController& app_;
};

}  // namespace vantalo
