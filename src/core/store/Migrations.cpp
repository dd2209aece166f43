/*
 * Upgrades a store written by an earlier schema, one version at a time, each step in its own
 * transaction. migrateStore asks the user once and has the caller's backup function copy the
 * store. It then calls the step for each version from the store's own up to
 * schema::currentVersion, with progress shown around each step. Every step builds a list of
 * statements and hands it to runStep. runStep runs them all and rolls back if any error was
 * collected; otherwise it writes the next version into schema_info and commits it with the
 * changes.
 */
#include "store/Migrations.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "formats/Date.h"
#include "platform/Logger.h"
#include "platform/UserInterface.h"
#include "store/DXDatabase.h"
#include "store/Schema.h"
#include "store/SqlResultSet.h"
#include "store/Transaction.h"

namespace vantalo {

namespace {

// One statement of a step: SQL text that is not owned, and the values bound to its ? placeholders
// in order; an empty list binds nothing.
struct Statement {
    const char* sql;
    std::vector<Value> values;
};

// Fills the first two %i in `format` with `from` and then `to`; a format with fewer leaves the
// extra numbers out. With 3 and 4, progressTitle reads "Upgrading From Schema 3 to 4".
std::string withVersions(const char* format, int from, int to) {
    std::string text = format;
    for (int v : {from, to}) {
        size_t at = text.find("%i");
        if (at != std::string::npos) text.replace(at, 2, std::to_string(v));
    }
    return text;
}

// One step: begin, run every statement (their own results are not looked at; the
// connection collects errors), then commit with the new version or roll back.
bool runStep(DXDatabase& db, Logger& logger, int from, const std::vector<Statement>& statements) {
    // The transaction rolls back when it leaves scope without a commit, so every early return
    // below leaves the store as it was before the step.
    Transaction transaction(db);
    if (!transaction.began()) return false;
    // Every statement runs even after an earlier one has failed, so the logged error list can hold
    // several entries.
    for (const auto& s : statements) db.executeUpdate(s.sql, s.values);
    if (db.hadErrorDuringTransaction()) {
        std::string list;
        for (const auto& e : db.transactionErrors()) list += "\n    " + std::to_string(e.code) + ": " + e.message;
        logger.log("[db transactionErrors]: (" + list + "\n)");
        return false;  // rolled back on leaving
    }
    // The version is written in the same transaction as the step's changes, so a step is either
    // recorded together with all its changes or leaves both data and version untouched.
    db.executeUpdate("update schema_info set version = ?", {Value(from + 1)});
    return transaction.commit();
}

}  // namespace

bool updateDBFromSchema2ToSchema3(DXDatabase& db, Logger& logger) {
    // Line item type names become costType numbers (Service 1, Time 2, Product 3, Travel 4; any
    // other name leaves it NULL), and serviceCost is copied into fixedCost. These updates must
    // come before the rebuild, because the rebuild copies only the listed columns through a
    // temporary table, so lineItemType and serviceCost are gone afterwards. Expenses get the same
    // treatment: cost is copied into fixedCost before that table is rebuilt without it.
    std::vector<Statement> s = {
        {"create table word_pairs (uuid text, deletedOn real, createdOn real, updatedOn real, hasChangedSinceSync "
         "integer, wordPairOfBusinessUUID text, wordPairName text, wordPairValue text)",
         {}},
        {"alter table companies add column defaultTemplate text", {}},
        {"alter table invoice_line_items add column costType integer", {}},
        {"update invoice_line_items set costType = ? where lineItemType = ?", {Value(1), Value("Service")}},
        {"update invoice_line_items set costType = ? where lineItemType = ?", {Value(2), Value("Time")}},
        {"update invoice_line_items set costType = ? where lineItemType = ?", {Value(3), Value("Product")}},
        {"update invoice_line_items set costType = ? where lineItemType = ?", {Value(4), Value("Travel")}},
        {"alter table invoice_line_items add column fixedCost text", {}},
        {"update invoice_line_items set fixedCost = serviceCost", {}},
        {"CREATE TEMPORARY TABLE invoice_line_items_backup(uuid text, deletedOn real, hasChangedSinceSync integer, "
         "lineItemOfInvoiceUUID text, lineItemDescription text, costType integer, fixedCost text, hourlyRate text, "
         "timeInSeconds integer, productCost text, quantityOfProduct text, mileageCost text, milesTraveled text, "
         "taxableForTax1 integer, taxableForTax2 integer, expenseCategoryUUID text, note text, createdOn real, "
         "updatedOn real, datePerformed real)",
         {}},
        {"INSERT INTO invoice_line_items_backup SELECT uuid, deletedOn, hasChangedSinceSync, lineItemOfInvoiceUUID, "
         "lineItemDescription, costType, fixedCost, hourlyRate, timeInSeconds, productCost, quantityOfProduct, "
         "mileageCost, milesTraveled, taxableForTax1, taxableForTax2, expenseCategoryUUID, note, createdOn, "
         "updatedOn, datePerformed FROM invoice_line_items",
         {}},
        {"DROP TABLE invoice_line_items", {}},
        {"CREATE TABLE invoice_line_items(uuid text, deletedOn real, hasChangedSinceSync integer, "
         "lineItemOfInvoiceUUID text, lineItemDescription text, costType integer, fixedCost text, hourlyRate text, "
         "timeInSeconds integer, productCost text, quantityOfProduct text, mileageCost text, milesTraveled text, "
         "taxableForTax1 integer, taxableForTax2 integer, expenseCategoryUUID text, note text, createdOn real, "
         "updatedOn real, datePerformed real)",
         {}},
        {"INSERT INTO invoice_line_items SELECT uuid, deletedOn, hasChangedSinceSync, lineItemOfInvoiceUUID, "
         "lineItemDescription, costType, fixedCost, hourlyRate, timeInSeconds, productCost, quantityOfProduct, "
         "mileageCost, milesTraveled, taxableForTax1, taxableForTax2, expenseCategoryUUID, note, createdOn, "
         "updatedOn, datePerformed FROM invoice_line_items_backup",
         {}},
        {"DROP TABLE invoice_line_items_backup", {}},
        {"alter table expenses add column costType integer", {}},
        {"alter table expenses add column fixedCost text", {}},
        {"alter table expenses add column hourlyRate text", {}},
        {"alter table expenses add column timeInSeconds integer", {}},
        {"alter table expenses add column productCost text", {}},
        {"alter table expenses add column quantityOfProduct text", {}},
        {"update expenses set costType = ?", {Value(1)}},
        {"update expenses set fixedCost = cost", {}},
        {"update expenses set hourlyRate = ?", {Value(0)}},
        {"update expenses set timeInSeconds = ?", {Value(0)}},
        {"update expenses set productCost = ?", {Value(0)}},
        {"update expenses set quantityOfProduct = ?", {Value(0)}},
        {"update expenses set mileageCost = ?", {Value(0)}},
        {"update expenses set milesTraveled = ?", {Value(0)}},
        {"CREATE TEMPORARY TABLE expenses_backup(uuid text, deletedOn real, hasChangedSinceSync integer, "
         "expenseOfBusinessUUID text, date real, category_uuid text, note text, expenseRelatedToInvoiceLineItemUUID "
         "text, costType integer, fixedCost text, hourlyRate text, timeInSeconds integer, productCost text, "
         "quantityOfProduct text, mileageCost text, milesTraveled text)",
         {}},
        // The type words act as column aliases: the columns are copied by position.
        {"INSERT INTO expenses_backup SELECT uuid text, deletedOn real, hasChangedSinceSync integer, "
         "expenseOfBusinessUUID text, date real, category_uuid text, note text, expenseRelatedToInvoiceLineItemUUID "
         "text, costType integer, fixedCost text, hourlyRate text, timeInSeconds integer, productCost text, "
         "quantityOfProduct text, mileageCost text, milesTraveled text FROM expenses",
         {}},
        {"DROP TABLE expenses", {}},
        {"CREATE TABLE expenses(uuid text, deletedOn real, hasChangedSinceSync integer, expenseOfBusinessUUID text, "
         "date real, category_uuid text, note text, expenseRelatedToInvoiceLineItemUUID text, costType integer, "
         "fixedCost text, hourlyRate text, timeInSeconds integer, productCost text, quantityOfProduct text, "
         "mileageCost text, milesTraveled text)",
         {}},
        {"INSERT INTO expenses SELECT uuid text, deletedOn real, hasChangedSinceSync integer, expenseOfBusinessUUID "
         "text, date real, category_uuid text, note text, expenseRelatedToInvoiceLineItemUUID text, costType "
         "integer, fixedCost text, hourlyRate text, timeInSeconds integer, productCost text, quantityOfProduct text, "
         "mileageCost text, milesTraveled FROM expenses_backup",
         {}},
    };
    return runStep(db, logger, 2, s);
}

bool updateDBFromSchema3ToSchema4(DXDatabase& db, Logger& logger) {
    // Every row of reports is deleted; the table itself stays.
    return runStep(db, logger, 3, {{"delete from reports where 1=1", {}}});
}

bool updateDBFromSchema4ToSchema5(DXDatabase& db, Logger& logger) {
    // Existing line items get the new column as NULL.
    return runStep(db, logger, 4, {{"alter table invoice_line_items add column blueprintOfBusinessUUID text", {}}});
}

bool updateDBFromSchema5ToSchema6(DXDatabase& db, Logger& logger, Date now) {
    // Each table's two time stamps are added, then set on every row to the time of the upgrade.
    std::vector<std::string> sql;
    for (const char* table : {"todos", "transactions", "expenses", "expense_categories", "reports"}) {
        sql.push_back(std::string("alter table ") + table + " add column createdOn real");
        sql.push_back(std::string("alter table ") + table + " add column updatedOn real");
        sql.push_back(std::string("update ") + table + " set createdOn = ?");
        sql.push_back(std::string("update ") + table + " set updatedOn = ?");
    }
    std::vector<Statement> s;
    // Each Statement points into a string of `sql`. Those pointers stay valid because `sql` is not
    // changed after the loop above and lives until runStep returns.
    for (const auto& text : sql) {
        // Only the two update statements of each table hold a ?, and each of them binds `now`; the
        // alter statements bind nothing. The five tables give twenty statements.
        bool bindsDate = text.find('?') != std::string::npos;
        s.push_back({text.c_str(), bindsDate ? std::vector<Value>{Value(now)} : std::vector<Value>{}});
    }
    return runStep(db, logger, 5, s);
}

// No statements run; the step only records version 7 in schema_info.
bool updateDBFromSchema6ToSchema7(DXDatabase& db, Logger& logger) { return runStep(db, logger, 6, {}); }

MigrationResult migrateStore(DXDatabase& db, int version, UserInterface& ui, Logger& logger, Date now,
                             const std::function<bool(const std::string&)>& backup) {
    using Status = MigrationResult::Status;
    AlertResponse answer = ui.runAlert({migrationtext::needToUpgrade,
                                        migrationtext::needToUpgradeInformative,
                                        {migrationtext::upgradeDatabase, migrationtext::quitVantalo}});
    // Nothing is copied or changed before the user answers. Any button but the first, Upgrade
    // Database, returns QuitRequested.
    if (answer.buttonIndex != 0) return {Status::QuitRequested};

    // Some steps remove data (3 to 4 empties the reports): the original is copied
    // before the first of them, whatever the version.
    if (backup && !backup(withVersions(migrationtext::backupName, version, version + 1))) {
        // Reached only when a backup function was given and it reported no copy. When no function
        // is given at all, the steps run without a copy.
        logger.log(migrationtext::originalNotCopied);
        ui.runAlert({migrationtext::cannotUpdate, migrationtext::originalNotCopied, {migrationtext::quitVantalo}});
        return {Status::Failed};
    }
    // A version with no case below, such as 1, falls to default. That leaves ok false, so the
    // upgrade fails at once.
    for (int from = version; from < schema::currentVersion; ++from) {
        // A store at 4 is first copied as Vantalo_MigrationBackupSchema4To5.sqlite, then again as
        // ...5To6 and ...6To7 before those steps. A store at 5 gets no second 5To6 copy, because
        // from equals version. The results of these later copies are not looked at, so a missing
        // copy does not stop the upgrade.
        if (from >= 5 && from > version && backup) backup(withVersions(migrationtext::backupName, from, from + 1));
        ui.showProgress(withVersions(migrationtext::progressTitle, from, from + 1), migrationtext::progressMessage, 0);
        bool ok = false;
        switch (from) {
            case 2: ok = updateDBFromSchema2ToSchema3(db, logger); break;
            case 3: ok = updateDBFromSchema3ToSchema4(db, logger); break;
            case 4: ok = updateDBFromSchema4ToSchema5(db, logger); break;
            case 5: ok = updateDBFromSchema5ToSchema6(db, logger, now); break;
            case 6: ok = updateDBFromSchema6ToSchema7(db, logger); break;
            default: break;
        }
        // Progress is hidden whether the step succeeded or not.
        ui.hideProgress();
        // Steps committed earlier stay, so the store keeps the last recorded version: a store at 4
        // whose 5-to-6 step fails stays at 5.
        if (!ok) {
            ui.runAlert({migrationtext::cannotUpdate, migrationtext::migrationFailed, {migrationtext::quitVantalo}});
            return {Status::Failed};
        }
    }
    // This is also returned when version is already at or past the current one. The loop then runs
    // no step, but the alert and the first copy have still happened.
    return {Status::Upgraded};
}

}  // namespace vantalo
