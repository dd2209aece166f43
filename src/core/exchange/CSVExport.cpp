/*
 * Writes the app's live records as one CSV file per record kind, plus an optional file of extra
 * fields. A static table per kind fixes the file name, the columns in key order, the columns whose
 * booleans read YES/NO, and the column that holds a category's uuid. csvTextOfRecords turns
 * records into a header and rows, looking up each column once in the first record's property
 * table. CSVExport collects non-deleted records from the app's controllers and writes each file
 * atomically. Failures go into failedFiles and failureReasons: exportIntoFolder clears both before
 * it writes and reports them in an alert afterwards, and exportIntoCSV shows a notice, asks for a
 * folder, then hands it to exportIntoFolder.
 */
#include "exchange/CSVExport.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/AppController.h"
#include "formats/strings.h"
#include "controllers/ToDoViewController.h"
#include "model/DXCompany.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXToDoItem.h"
#include "model/DXTransaction.h"
#include "model/DXWordPair.h"
#include "platform/Leftovers.h"
#include "platform/FileOps.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"
#include "formats/strings.h"

namespace vantalo {

namespace {

// Everything the writer needs to know about one kind of record; one instance per CSVKind lives in
// tables().
struct KindTable {
    const char* fileName;
    // This order is both the header's order and every row's order, since csvTextOfRecords walks it
    // for both.
    std::vector<CSVColumn> columns;  // sorted by key
    // Keys whose boolean values are written as YES/NO; booleans in unlisted columns come out as
    // 1/0.
    std::vector<std::string> booleans;
    // Empty for kinds with no category column; every listed key is non-empty, so no column then
    // matches it.
    std::string categoryKey;  // the column holding the category's uuid, if any
};

// Sorting here means the order in which columns are listed never matters. In the expenses table,
// for example, "category_uuid" sorts before "cost" ('a' < 'o'), and "expenseCategoryName" sorts
// before "expenseOfBusinessName" ('C' < 'O').
KindTable makeTable(const char* fileName, std::vector<CSVColumn> columns, std::vector<std::string> booleans = {},
                    std::string categoryKey = {}) {
    // Byte order is character-code order: upper case before lower case, "_"
    // before lower case, a key before its longer namesakes.
    std::sort(columns.begin(), columns.end(), [](const CSVColumn& a, const CSVColumn& b) { return a.key < b.key; });
    // Aggregate initialisation in member order: fileName, columns, booleans, categoryKey.
    return {fileName, std::move(columns), std::move(booleans), std::move(categoryKey)};
}

// Built once, on the first call, as a function-local static; the reference stays valid for the
// rest of the program.
const std::map<CSVKind, KindTable>& tables() {
    // Keys such as isActiveClient and defaultDueOnReceipt are absent from the companies' boolean
    // list, so they print 1/0. The category columns, expenseCategoryUUID for line items and
    // category_uuid for expenses, are filled by categoryUUIDOf rather than the property table.
    static const std::map<CSVKind, KindTable> all = {
        {CSVKind::Companies,
         makeTable("companies.csv",
                   {{"abbreviation", "Abbreviation"},
                    {"addressBookID", "AddressBook ID"},
                    {"addressCity", "Address City"},
                    {"addressCountryCode", "Address Country Code"},
                    {"addressCountryKey", "Address Country Key"},
                    {"addressState", "Address State"},
                    {"addressStreet", "Address Street"},
                    {"addressZipcode", "Address Zipcode"},
                    {"clientOfBusinessUUID", "Client Of Business UUID"},
                    {"companyName", "Company Name"},
                    {"createdOn", "Created On"},
                    {"defaultDueDateIncrement", "Default Due Date Increment"},
                    {"defaultDueOnReceipt", "Default Due On Receipt"},
                    {"defaultHourlyRate", "Default Hourly Rate"},
                    {"defaultInvoiceFooter", "Default Invoice Footer"},
                    {"defaultMileageCost", "Default Mileage Cost"},
                    {"defaultTax1Label", "Default Tax1 Label"},
                    {"defaultTax1Rate", "Default Tax1 Rate"},
                    {"defaultTax2Cumulative", "Default Tax2 Cumulative"},
                    {"defaultTax2Label", "Default Tax2 Label"},
                    {"defaultTax2Rate", "Default Tax2 Rate"},
                    {"defaultTemplate", "Default Template"},
                    {"deletedOn", "Deleted On"},
                    {"emailAddress", "Email Address"},
                    {"firstName", "First Name"},
                    {"isActiveClient", "isActiveClient"},
                    {"isBusiness", "isBusiness"},
                    {"isCompany", "Use Company Name as Display Name (isCompany)"},
                    {"lastName", "Last Name"},
                    {"nextInvoiceNumber", "Next Invoice Number"},
                    {"phoneNumber", "Phone Number"},
                    {"shouldSyncWithAddressBook", "Should Sync With AddressBook"},
                    {"updatedOn", "Updated On"},
                    {"uuid", "UUID"},
                    {"websiteURL", "Website URL"}},
                   {"isBusiness", "isCompany", "shouldSyncWithAddressBook"})},
        {CSVKind::ToDos,
         makeTable("todos.csv",
                   {{"createdOn", "Created On"},
                    {"datePerformed", "datePerformed"},
                    {"dueDate", "Due Date"},
                    {"invoiceUUID", "invoiceUUID"},
                    {"isComplete", "isComplete"},
                    {"name", "Name"},
                    {"note", "note"},
                    {"timeInSeconds", "timeInSeconds"},
                    {"todoOfBusinessName", "Todo Of Business Name"},
                    {"todoOfClientName", "Todo Of Client Name"},
                    {"todoOfClientUUID", "Todo Of Client UUID"},
                    {"updatedOn", "Updated On"},
                    {"uuid", "UUID"}},
                   {"isComplete"})},
        {CSVKind::Invoices, makeTable("invoices.csv", {{"createdOn", "Created On"},
                                                       {"currentTemplate", "Current Template"},
                                                       {"dueDate", "Due Date"},
                                                       {"dueOnReceipt", "Due On Receipt"},
                                                       {"invoiceNumber", "Invoice Number"},
                                                       {"invoiceOfBusinessName", "Invoice Of Business Name"},
                                                       {"invoiceOfClientName", "Invoice Of Client Name"},
                                                       {"invoiceOfClientUUID", "Invoice Of Client UUID"},
                                                       {"message", "Message"},
                                                       {"sentDate", "Sent Date"},
                                                       {"status", "Status"},
                                                       {"subtotalCost", "Subtotal Cost"},
                                                       {"tax1Cost", "Tax1 Cost"},
                                                       {"tax1Label", "Tax1 Label"},
                                                       {"tax1Rate", "Tax1 Rate"},
                                                       {"tax2Cost", "Tax2 Cost"},
                                                       {"tax2Cumulative", "Tax2 Cumulative"},
                                                       {"tax2Label", "Tax2 Label"},
                                                       {"tax2Rate", "Tax2 Rate"},
                                                       {"totalCost", "Total Cost"},
                                                       {"totalDue", "Total Due"},
                                                       {"totalPaid", "Total Paid"},
                                                       {"updatedOn", "Updated On"},
                                                       {"uuid", "UUID"}})},
        {CSVKind::LineItems,
         makeTable("invoice_line_items.csv",
                   {{"blueprintOfBusinessUUID", "Blueprint Of BusinessUUID"},
                    {"cost", "Cost (Derived)"},
                    {"costTypeAsString", "CostType"},
                    {"createdOn", "Created On"},
                    {"datePerformed", "Date Performed"},
                    {"expenseCategoryName", "Expense Category Name"},
                    {"expenseCategoryUUID", "Expense CategoryUUID"},
                    {"fixedCost", "FixedCost"},
                    {"hourlyRate", "HourlyRate"},
                    {"lineItemDescription", "Line Item Description"},
                    {"lineItemOfInvoiceUUID", "Line Item Of InvoiceUUID"},
                    {"mileageCost", "Mileage Cost"},
                    {"milesTraveled", "Miles Traveled"},
                    {"note", "Note"},
                    {"productCost", "Product Cost"},
                    {"quantityOfProduct", "Quantity Of Product"},
                    {"taxableForTax1", "Taxable For Tax1"},
                    {"taxableForTax2", "Taxable For Tax2"},
                    {"timeInSeconds", "Time In Seconds"},
                    {"updatedOn", "Updated On"},
                    {"uuid", "UUID"}},
                   {"taxableForTax1", "taxableForTax2"}, "expenseCategoryUUID")},
        {CSVKind::Transactions, makeTable("transactions.csv",
                                          {{"chargeValue", "Charge Value"},
                                           {"createdOn", "Created On"},
                                           {"paymentValue", "Payment Value"},
                                           {"transactionDate", "Date"},
                                           {"transactionNote", "Note"},
                                           {"transactionOfBusinessName", "Transaction Of Business Name"},
                                           {"transactionOfBusinessUUID", "Transaction Of Business UUID"},
                                           {"transactionOfClientName", "Transaction Of Client Name"},
                                           {"transactionOfClientUUID", "Transaction Of ClientUUID"},
                                           {"transactionRelatedToInvoiceUUID", "RelatedToInvoiceUUID"},
                                           {"transactionType", "Type"},
                                           {"updatedOn", "Updated On"},
                                           {"uuid", "UUID"}})},
        {CSVKind::Expenses,
         makeTable("expenses.csv",
                   {{"category_uuid", "Category UUID"},
                    {"cost", "Cost (Derived)"},
                    {"costTypeAsString", "CostType"},
                    {"createdOn", "Created On"},
                    {"date", "Date"},
                    {"expenseCategoryName", "Category Name"},
                    {"expenseOfBusinessName", "Expense Of Business Name"},
                    {"expenseOfBusinessUUID", "Expense Of Business UUID"},
                    {"expenseRelatedToInvoiceLineItemUUID", "Expense Related To Invoice Line Item UUID"},
                    {"fixedCost", "Fixed Cost"},
                    {"hourlyRate", "Hourly Rate"},
                    {"mileageCost", "Mileage Cost"},
                    {"milesTraveled", "Miles Traveled"},
                    {"note", "Note"},
                    {"productCost", "Product Cost"},
                    {"quantityOfProduct", "Quantity Of Product"},
                    {"timeInSeconds", "Time In Seconds"},
                    {"updatedOn", "Updated On"},
                    {"uuid", "UUID"}},
                   {}, "category_uuid")},
        {CSVKind::ExpenseCategories,
         makeTable("expense_categories.csv", {{"createdOn", "Created On"},
                                              {"expenseCategoryOfBusinessUUID", "Expense Category Of Business UUID"},
                                              {"name", "Name"},
                                              {"updatedOn", "Updated On"},
                                              {"uuid", "UUID"}})},
        {CSVKind::WordPairs, makeTable("word_pairs.csv", {{"createdOn", "Created On"},
                                                          {"updatedOn", "Updated On"},
                                                          {"uuid", "UUID"},
                                                          {"wordPairName", "Name"},
                                                          {"wordPairOfBusinessUUID", "WordPair Of BusinessUUID"},
                                                          {"wordPairValue", "Value"}})},
    };
    // The map holds all eight kinds that csvKindsInExportOrder names.
    return all;
}

// std::map::at throws std::out_of_range for a kind that has no table.
const KindTable& tableOf(CSVKind kind) { return tables().at(kind); }

// Identity columns hold uuids the system made; they are written untouched.
bool isIdentityKey(std::string_view key) {
    // Case-sensitive: "invoiceUUID" and "blueprintOfBusinessUUID" match, but "category_uuid" does
    // not, which is why csvTextOfRecords also marks the category column as identity.
    return key == "uuid" || (key.size() >= 4 && key.substr(key.size() - 4) == "UUID");
}

// Only line items (through expenseCategory) and expenses (through category) carry a category; any
// other record, or one with no category set, gives nullopt, which is written as an empty field.
std::optional<std::string> categoryUUIDOf(const DXBaseObject& record) {
    std::shared_ptr<DXExpenseCategory> category;
    if (auto* row = dynamic_cast<const DXInvoiceLineItem*>(&record))
        category = row->expenseCategory();
    else if (auto* expense = dynamic_cast<const DXExpense*>(&record))
        category = expense->category();
    if (!category) return std::nullopt;
    return category->uuid();
}

// Turns one property value into a cell. An absent value, or any kind not handled here, becomes an
// empty cell.
CSVCell cellOf(const Value& value, bool listedBoolean, bool identity) {
    switch (value.kind()) {
        case Value::Kind::None: return {};
        case Value::Kind::Bool:
            // YES/NO only for the columns listed in the kind's booleans; every other boolean is
            // written as 1/0.
            if (listedBoolean) return {*value.boolValue() ? "YES" : "NO"};
            return {*value.boolValue() ? "1" : "0"};
        case Value::Kind::Integer: return {std::to_string(*value.integerValue())};
        // Doubles go through Decimal so they print with Decimal's text form, the same as decimal
        // properties.
        case Value::Kind::Double: return {Decimal::fromDouble(*value.doubleValue()).text()};
        case Value::Kind::Decimal: return {value.decimalValue()->text()};
        // Text cells carry a flag that is set for ordinary text and cleared for identity columns,
        // so uuids are passed on untouched.
        case Value::Kind::Text: return {*value.textValue(), !identity};
        case Value::Kind::Date: return {csvDateText(*value.dateValue())};
        default: return {};
    }
}

// Each record whose isDeleted is true is skipped; the rest are added to the shared base-class list
// in their original order.
template <typename T>
void appendLive(std::vector<std::shared_ptr<DXBaseObject>>& out, const std::vector<std::shared_ptr<T>>& list) {
    for (const auto& record : list)
        if (!record->isDeleted()) out.push_back(record);
}

}  // namespace

// The bare file name, which callers join to a folder with "/".
const char* csvFileName(CSVKind kind) { return tableOf(kind).fileName; }

const std::vector<CSVColumn>& csvColumns(CSVKind kind) { return tableOf(kind).columns; }

// Files are written, and any failures listed, in this order.
const std::vector<CSVKind>& csvKindsInExportOrder() {
    static const std::vector<CSVKind> order = {CSVKind::Companies,         CSVKind::ToDos,    CSVKind::Invoices,
                                               CSVKind::LineItems,         CSVKind::Transactions,
                                               CSVKind::Expenses,          CSVKind::ExpenseCategories,
                                               CSVKind::WordPairs};
    return order;
}

// A linear search of the kind's short boolean list; the answer is true only for a listed key.
bool boolValueForAttributeString(CSVKind kind, std::string_view attribute) {
    const auto& booleans = tableOf(kind).booleans;
    return std::find(booleans.begin(), booleans.end(), attribute) != booleans.end();
}

// The header row is always written, so a kind with no records still yields a file holding only its
// titles.
std::string csvTextOfRecords(CSVKind kind, const std::vector<std::shared_ptr<DXBaseObject>>& records) {
    const KindTable& table = tableOf(kind);
    std::string out;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i) out += ',';
        appendCSVField(out, {table.columns[i].title});
    }
    out += '\n';
    // The column lookup below needs at least one record, so it stops here when there are none.
    if (records.empty()) return out;

    // One kind shares one property table: resolve each column once.
    struct Getter {
        const PropertyTable::Property* property = nullptr;
        bool listedBoolean = false;
        bool identity = false;
        bool category = false;
    };
    std::vector<Getter> getters;
    // Every record is read through the first record's table, so all records passed in are taken to
    // share it.
    const PropertyTable& properties = records.front()->propertyTable();
    for (const auto& column : table.columns) {
        Getter g;
        g.category = column.key == table.categoryKey;
        // Category columns bypass the property table. A key the table cannot find leaves property
        // null, and that cell is written empty.
        g.property = g.category ? nullptr : properties.find(column.key);
        // The column's place in the kind's boolean list decides YES/NO against 1/0 for every row.
        g.listedBoolean = boolValueForAttributeString(kind, column.key);
        // The category column counts as identity, so its uuid text gets the same treatment as any
        // other uuid column.
        g.identity = isIdentityKey(column.key) || column.key == table.categoryKey;
        getters.push_back(g);
    }
    // Reserves about 12 bytes per cell; this only sets capacity and does not change the text.
    out.reserve(out.size() + records.size() * table.columns.size() * 12);
    for (const auto& record : records) {
        for (size_t i = 0; i < getters.size(); ++i) {
            if (i) out += ',';
            const Getter& g = getters[i];
            // When a getter has neither a category nor a property, nothing is appended, and the
            // commas alone leave the field empty.
            if (g.category) {
                appendCSVField(out, {categoryUUIDOf(*record).value_or(std::string())});
            } else if (g.property) {
                appendCSVField(out, cellOf(g.property->get(*record), g.listedBoolean, g.identity));
            }
        }
        out += '\n';
    }
    return out;
}

// revealFolder is a replaceable member. exportIntoFolder checks whether it is empty before it
// offers a reveal button.
CSVExport::CSVExport(AppController& app) : app_(app) {
    // The lambda keeps a reference to app, so it must not be called after that AppController is
    // gone. A failure to reveal is only logged.
    revealFolder = [&app](const std::string& folder) {
        std::string error;
        // The browser shows the folder a file is in: name one of ours.
        if (!app.services().files.revealInFileBrowser(folder + "/" + csvFileName(CSVKind::Companies), error))
            app.services().logger.log(error);
    };
}

// Lists records in the order the controllers hold them, with each deleted record left out.
std::vector<std::shared_ptr<DXBaseObject>> CSVExport::recordsOfKind(CSVKind kind) const {
    std::vector<std::shared_ptr<DXBaseObject>> out;
    switch (kind) {
        case CSVKind::Companies: appendLive(out, app_.companyController().companies()); break;
        case CSVKind::ToDos: appendLive(out, app_.toDoViewController().toDos()); break;
        case CSVKind::Invoices: appendLive(out, app_.invoiceController().invoices()); break;
        case CSVKind::LineItems:
            // For each invoice, only the line item's own deleted flag is checked; the invoice's
            // own flag is not. Blueprint line items follow the invoice lines in the same file.
            for (const auto& invoice : app_.invoiceController().invoices()) appendLive(out, invoice->lineItemArray());
            appendLive(out, app_.invoiceController().lineItemBlueprintArray());
            break;
        case CSVKind::Transactions: appendLive(out, app_.transactionController().transactionArray()); break;
        case CSVKind::Expenses: appendLive(out, app_.expenseController().expenseArray()); break;
        case CSVKind::ExpenseCategories: appendLive(out, app_.expenseController().expenseCategoryArray()); break;
        case CSVKind::WordPairs:
            // Word pairs are taken only from companies whose isBusiness is true; the company's
            // deleted flag is not checked here.
            for (const auto& company : app_.companyController().companies())
                if (company->isBusiness()) appendLive(out, company->wordPairArray());
            break;
    }
    return out;
}

// Produces one row per extra field of each company, invoice and line item, under a four-column
// header. Records of any other type are ignored.
std::string csvTextOfExtraFields(const std::vector<std::shared_ptr<DXBaseObject>>& records) {
    std::vector<CSVRow> rows{{{"Record UUID"}, {"Record"}, {"Field"}, {"Value"}}};
    auto add = [&rows](const DXBaseObject& record, const char* kind, const SideFields& fields) {
        // A null map means the record has no extra fields and adds no rows.
        if (const SideFields::Map* map = fields.fields())
            for (const auto& [name, value] : *map) rows.push_back({{record.uuid()}, {kind}, {name}, {value, true}});
    };
    for (const auto& record : records) {
        if (auto* company = dynamic_cast<const DXCompany*>(record.get()))
            add(*company, company->isBusiness() ? "Business" : "Client", company->sideFields());
        else if (auto* invoice = dynamic_cast<const DXInvoice*>(record.get()))
            add(*invoice, "Invoice", invoice->sideFields());
        else if (auto* row = dynamic_cast<const DXInvoiceLineItem*>(record.get()))
            add(*row, "Line Item", row->sideFields());
    }
    // Only the header row means there are no fields, so the result is empty; exportIntoFolder
    // reads that as a sign to skip the file.
    return rows.size() > 1 ? csvString(rows) : std::string();
}

// Uses the same live-record filters as the main files, so deleted records' extra fields never
// appear.
std::string CSVExport::extraFieldsText() const {
    std::vector<std::shared_ptr<DXBaseObject>> records;
    for (CSVKind kind : {CSVKind::Companies, CSVKind::Invoices, CSVKind::LineItems})
        for (auto& record : recordsOfKind(kind)) records.push_back(std::move(record));
    return csvTextOfExtraFields(records);
}

// The return value of writeCSVText is passed on; any failure is also recorded in failedFiles.
bool CSVExport::exportInstancesToCSVFileAt(CSVKind kind, const std::string& path) {
    return writeCSVText(csvTextOfRecords(kind, recordsOfKind(kind)), path);
}

// On success nothing is recorded. On failure the path and the reason are appended at the same
// index of their two vectors, which the report in exportIntoFolder pairs up again.
bool CSVExport::writeCSVText(const std::string& text, const std::string& path) {
    std::string error;
    if (app_.services().files.writeFileAtomically(path, Bytes(text.begin(), text.end()), error)) return true;
    app_.services().ui.beep();
    app_.services().logger.log(csvtext::couldNotWrite);
    app_.services().logger.log(error);
    failedFiles.push_back(path);
    failureReasons.push_back(error);
    return false;
}

// The notice is skipped once the user has ticked its suppression box; the box's state from each
// showing is saved for the next run.
void CSVExport::exportIntoCSV() {
    UserInterface& ui = app_.services().ui;
    if (!app_.alerts().alertSuppressionStateOfAlert(alertkey::csvIsNotABackup)) {
        Alert notice{csvtext::notABackup,
                     formatWithObjects(csvtext::notABackupInformative, {app_.services().paths.applicationSupportFolder()}),
                     {csvtext::close}, true};
        AlertResponse answer = ui.runAlert(notice);
        app_.alerts().setAlertSuppressionStateOfAlert(answer.suppressionChecked, alertkey::csvIsNotABackup);
    }
    auto folder = ui.chooseFolder(
        {csvtext::chooseFolderTitle, csvtext::choose, app_.services().paths.documentsFolder(), true});
    // A cancelled folder choice ends the export before any file is looked at.
    if (!folder) return;
    exportIntoFolder(*folder);
}

// Returns false only when the user declines to overwrite. Otherwise it returns true, even when
// every file failed; the outcome is told to the user in an alert.
bool CSVExport::exportIntoFolder(const std::string& folder) {
    UserInterface& ui = app_.services().ui;
    // Cleared first so that a previous run's failures are not reported again or counted against
    // this run's file count.
    failedFiles.clear();
    failureReasons.clear();
    std::vector<std::pair<CSVKind, std::string>> files;
    for (CSVKind kind : csvKindsInExportOrder()) files.emplace_back(kind, folder + "/" + csvFileName(kind));
    // The extra fields' file only for books that have some: the eight files stay as they were.
    const std::string extraFields = extraFieldsText();
    const std::string extraFieldsPath = folder + "/" + csvExtraFieldsFileName;
    // Eight files, or nine when there are extra fields; for example, 9 when a book has any extra
    // field.
    const size_t fileCount = files.size() + (extraFields.empty() ? 0 : 1);

    // Errors from exists are kept in ec and ignored; exists then returns false, so a path that
    // cannot be checked counts as absent.
    std::error_code ec;
    bool anyExists = std::any_of(files.begin(), files.end(),
                                 [&](const auto& f) { return std::filesystem::exists(f.second, ec); }) ||
                     (!extraFields.empty() && std::filesystem::exists(extraFieldsPath, ec));
    if (anyExists) {
        AlertResponse answer = ui.runAlert({csvtext::willOverwrite,
                                            csvtext::willOverwriteInformative,
                                            {csvtext::overwriteFiles, csvtext::cancel},
                                            false,
                                            Alert::Style::Critical});
        // Button 0 is "overwrite"; any other answer stops the export before anything in the folder
        // is touched.
        if (answer.buttonIndex != 0) return false;
    }
    // Files a killed export left half written here (its process is gone).
    removeAtomicWriteLeftovers(folder);
    // Return values are ignored here; each failure has already been added to failedFiles by
    // writeCSVText.
    for (const auto& [kind, path] : files) exportInstancesToCSVFileAt(kind, path);
    if (!extraFields.empty()) writeCSVText(extraFields, extraFieldsPath);

    if (!failedFiles.empty()) {
        // Said as it is: which files are missing and why, never "complete".
        std::string list;
        // Each line shows a file name and, when one was recorded, its reason. Two failures give
        // text such as "\ninvoices.csv: reason\ntodos.csv".
        for (size_t i = 0; i < failedFiles.size(); ++i) {
            list += "\n" + std::filesystem::path(failedFiles[i]).filename().string();
            // The size check keeps the index inside failureReasons, and an empty reason leaves
            // only the name.
            if (i < failureReasons.size() && !failureReasons[i].empty()) list += ": " + failureReasons[i];
        }
        // Compares against the count of files attempted: 9 of 9 failed picks the "failed" texts,
        // while 3 of 9 picks the "incomplete" texts with "3", "9" and the list.
        const bool noneWritten = failedFiles.size() == fileCount;
        Alert failed{noneWritten ? csvtext::exportFailed : csvtext::exportIncomplete,
                     formatWithObjects(noneWritten ? csvtext::exportFailedInformative : csvtext::exportIncompleteInformative,
                                       {std::to_string(failedFiles.size()), std::to_string(fileCount), list}),
                     {}};
        // With nothing written there is nothing to reveal, and without a callback no reveal button
        // can be offered, so the alert is shown with no buttons.
        if (noneWritten || !revealFolder) {
            ui.runAlert(failed);
            return true;
        }
        failed.buttons = {csvtext::revealFiles, csvtext::cancel};
        if (ui.runAlert(failed).buttonIndex == 0) revealFolder(folder);
        return true;
    }
    // Without a callback the success alert carries only its title, with no reveal button.
    if (!revealFolder) {
        ui.runAlert({csvtext::exportComplete, {}, {}});
        return true;
    }
    AlertResponse answer = ui.runAlert(
        {csvtext::exportComplete, csvtext::exportCompleteInformative, {csvtext::revealFiles, csvtext::cancel}});
    // Button 0 is "reveal files"; cancel just closes the alert.
    if (answer.buttonIndex == 0) revealFolder(folder);
    return true;
}

}  // namespace vantalo
