/*
 * Keeps each business's reports, ties them to template bundles, deletes and restores them, renders
 * them to HTML and prints them to PDF. Deleting a report marks it under an undo group and either
 * hides its built-in template in the settings or moves a user template's folder into the backup
 * folder; restoring does the reverse. Rendering reads the template first, then asks ReportDataSets
 * only for the data sets that the bundle's RequiredDataSet text lists and the template text names.
 * The state shared across calls is `selectedReports`, the bundle list filled by
 * loadReportTemplates (every lookup by name searches it), and the last HTML size per template.
 */
#include "controllers/ReportViewController.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "controllers/AlertSuppression.h"
#include "formats/NameOrder.h"
#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "platform/RandomSource.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/FileOps.h"
#include "controllers/PageSetup.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"
#include "store/LocalStore.h"
#include "store/RemovedRecords.h"
#include "templates/DXCountryNameTemplateFilter.h"
#include "templates/DXCountryOrderTemplateMarker.h"
#include "templates/DXCurrencyTemplateFilter.h"
#include "templates/DXDecimalMathTemplateMarker.h"
#include "templates/DXEscapeHTMLTemplateFilter.h"
#include "templates/DXHoursTemplateFilter.h"
#include "templates/DXIncomeFromMonthYear.h"
#include "templates/DXLargestValueTemplateMarker.h"
#include "templates/DXPercentOfTemplateFilter.h"
#include "templates/TemplateEngine.h"
#include "templates/TemplateErrorLogger.h"

namespace vantalo {

namespace fs = std::filesystem;
namespace text = reportcontrollertext;

namespace {

// What a template's RequiredDataSet text asks for, in the order gathered: a
// keyword found anywhere in the text (case-sensitive) sets the variable.
using Gather = ReportDataSets::DataSet (ReportDataSets::*)(const DXCompany&, ReportDataSets::Bound,
                                                           ReportDataSets::Bound) const;

// One gathering: the keyword looked for in the bundle's RequiredDataSet text, the member that
// gathers, and the template variable it sets. Two rows may share a keyword (`expenses` sets both
// expenses and expenseCategories) or a variable (the by-location paid invoices write
// `paidInvoices`).
struct DataSetRow {
    const char* keyword;
    Gather gather;
    const char* variable;
};

// Rows are walked in this order. A keyword is matched as a substring, so "expensesPerCategory"
// also matches the `expenses` rows, and "transactionsByClient" also matches the `transactions`
// row. The second test, on the template text, is what keeps the extra ones out.
const DataSetRow kDataSetRows[] = {
    {reportdataset::expenses, &ReportDataSets::expenseDetailsForBusiness, reportdataset::expenses},
    {reportdataset::expenses, &ReportDataSets::expenseCategoriesForBusiness, reportdataset::expenseCategories},
    {reportdataset::toDos, &ReportDataSets::toDosByClientForBusiness, reportdataset::toDos},
    {reportdataset::toDosByName, &ReportDataSets::toDosByNameForBusiness, reportdataset::toDosByName},
    {reportdataset::invoices, &ReportDataSets::invoicesForBusiness, reportdataset::invoices},
    {reportdataset::invoicesByClient, &ReportDataSets::invoicesByClientForBusiness, reportdataset::invoicesByClient},
    {reportdataset::paidInvoices, &ReportDataSets::paidInvoicesForBusiness, reportdataset::paidInvoices},
    // Replaces the plain paid invoices under the same name.
    {reportdataset::paidInvoicesByLocation, &ReportDataSets::paidInvoicesByLocation, reportdataset::paidInvoices},
    {reportdataset::openInvoices, &ReportDataSets::openInvoicesForBusiness, reportdataset::openInvoices},
    {reportdataset::monthlyTaxes, &ReportDataSets::monthlyTaxesInvoicedForBusiness, reportdataset::monthlyTaxes},
    {reportdataset::monthlyIncome, &ReportDataSets::monthlyIncomeReportForBusiness, reportdataset::monthlyIncome},
    {reportdataset::expensesPerCategory, &ReportDataSets::expensesPerCategoryForBusiness,
     reportdataset::expensesPerCategory},
    {reportdataset::transactions, &ReportDataSets::transactionsForBusiness, reportdataset::transactions},
    {reportdataset::transactionsByClient, &ReportDataSets::transactionsForBusinessByClient,
     reportdataset::transactionsByClient},
    {reportdataset::recurringIncome, &ReportDataSets::recurringIncomeForBusiness, reportdataset::recurringIncome},
    {reportdataset::recurringIncomeByClient, &ReportDataSets::recurringIncomeByClientForBusiness,
     reportdataset::recurringIncomeByClient},
    {reportdataset::overdueByAge, &ReportDataSets::overdueByAgeForBusiness, reportdataset::overdueByAge},
};

// Whether a template can read the variable: its name anywhere in the text, not as
// part of a longer name. Words in the page's sentences count too; that costs a
// gathering, never a value (a tag's bounds are not looked for, since a quoted
// delimiter inside a tag would mislead the search).
bool templateNamesVariable(std::string_view text, std::string_view name) {
    // ASCII letters, digits and underscore. A match with one of these directly before or after it
    // is part of a longer name.
    const auto isNameCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // Each occurrence is tried in turn, starting one past the last. For "invoices" in "{{
    // invoicesByClient }} {{ invoices }}", the first hit is followed by 'B' and is skipped, and
    // the second one counts.
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const size_t after = at + name.size();
        if (after < text.size() && isNameCharacter(text[after])) continue;
        if (at > 0 && isNameCharacter(text[at - 1])) continue;
        return true;
    }
    return false;
}

// symlink_status does not follow links, so a dangling link counts as present. Any error leaves the
// status unknown, which exists treats as absent.
bool existsAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

// Built once. These names can't be deleted (see isDefaultReport).
const std::vector<std::string>& ReportViewController::defaultReports() {
    static const std::vector<std::string> names = {"Expenses Per Category", "Monthly Income", "Taxes Invoiced",
                                                   "Unpaid Invoices"};
    return names;
}

// Exact, case-sensitive match. A report with no name is never a default one.
bool ReportViewController::isDefaultReport(const std::optional<std::string>& name) {
    const auto& names = defaultReports();
    return name && std::find(names.begin(), names.end(), *name) != names.end();
}

// The list calls back into this controller. Adopted reports get the record context and this
// controller as their template lookup. Removals drop the report from the selection, and the
// lambdas read `services_` when they are called.
ReportViewController::ReportViewController(Services services)
    : services_(services),
      list_(services.records.undoManager, services.records.finishedLoading, services.records.context.removedRecords,
            DXReport::mapping(),
            {.insertAction = text::createReport,
             .removeAction = text::deleteReport,
             .adopt =
                 [this](DXReport& r) {
                     // Each report the list takes in resolves its template through this
                     // controller.
                     r.setContext(&services_.records.context);
                     r.setTemplateLookup(this);
                 },
             .release = {},
             .didInsert = [this](const std::shared_ptr<DXReport>&) { notify("reports"); },
             .didRemove =
                 [this](const std::shared_ptr<DXReport>& r) {
                     // A removed report must not stay selected.
                     std::erase(selectedReports, r);
                     notify("reports");
                 },
             .didChange = [this](DXReport&, std::string_view key, const Value&) { reportDidChange(key); }}),
      // Asked at each use: the application gives the context its locale after
      // building its controllers.
      dataSets_(
          services.sources, systemTimeZoneId(),
          [&context = services.records.context] { return context.userLocale().monetary; },
          &services.records.logger) {}

// Reports are shared and may outlive the controller, so they are cut off from its context and its
// template lookup.
ReportViewController::~ReportViewController() {
    for (auto& r : list_) {
        r->setContext(nullptr);
        r->setTemplateLookup(nullptr);
    }
}

// ---- the list -----------------------------------------------------------------

void ReportViewController::setReportArray(std::vector<std::shared_ptr<DXReport>> reports) {
    // The old selection may name reports that are no longer in the list, so it is cleared along
    // with the replacement.
    list_.replace(std::move(reports));
    selectedReports.clear();
    notify("reports");
}

void ReportViewController::reportDidChange(std::string_view key) {
    // Only these keys change which reports are shown or how they are listed. Other edits post no
    // notice.
    if (key == "reportTemplate" || key == "deletedOn" || key == "startDate" || key == "endDate") notify("reports");
}

// Nothing when there is no company lookup, the UUID is unknown, or the company is not a business.
// A business with no live reports gets an empty list.
std::optional<std::vector<std::shared_ptr<DXReport>>> ReportViewController::reportsOfBusinessWithUUID(
    std::string_view uuid) const {
    const CompanyLookup* companies = services_.records.context.companies;
    auto business = companies ? companies->companyWithUUID(uuid) : nullptr;
    if (!business || !business->isBusiness()) return std::nullopt;
    std::vector<std::shared_ptr<DXReport>> list;
    for (const auto& r : list_)
        if (r->reportOfBusinessUUID() == uuid && !r->isDeleted()) list.push_back(r);
    return list;
}

// The current business's reports without a deletion date, in locale collation order of their
// source-list text. stable_sort keeps list order for equal texts.
std::vector<std::shared_ptr<DXReport>> ReportViewController::shownReports() const {
    std::vector<std::shared_ptr<DXReport>> list;
    auto business = currentBusiness();
    if (!business) return list;
    for (const auto& r : list_)
        if (r->reportOfBusinessUUID() == business->uuid() && !r->deletedOn()) list.push_back(r);
    NameOrder order(services_.records.context.userLocale().collate.localeName);
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        return order.less(a->sourceListDescription(), b->sourceListDescription());
    });
    return list;
}

// ---- templates ------------------------------------------------------------------

bool ReportViewController::isBuiltIn(const DXTemplateBundle& bundle) const {
    // Built-in means the bundle's parent folder equals the built-in folder after lexical
    // normalisation only. No links are resolved, so "a/./b" matches "a/b", but a path that reaches
    // the folder through a link does not.
    if (!bundle.pathToBundle()) return false;
    fs::path folder = builtInTemplateFolder(services_.paths, bundletext::reportExtension);
    return fs::path(*bundle.pathToBundle()).parent_path().lexically_normal() == folder.lexically_normal();
}

// A stored value that is not a list gives an empty list, and entries that aren't text are skipped.
std::vector<std::string> ReportViewController::hiddenBuiltInTemplates() const {
    std::vector<std::string> names;
    Value stored = services_.settings.valueForKey(settingkey::hiddenBuiltInReportTemplates);
    if (auto list = stored.listValue())
        for (const auto& v : *list)
            if (auto t = v.textValue()) names.push_back(*t);
    return names;
}

// Nothing is written when the name is already in the wanted state. Otherwise the whole list is
// rewritten.
void ReportViewController::setTemplateHidden(const std::string& name, bool hidden) {
    auto names = hiddenBuiltInTemplates();
    bool present = std::find(names.begin(), names.end(), name) != names.end();
    if (hidden == present) return;
    if (hidden)
        names.push_back(name);
    else
        std::erase(names, name);
    ValueList list;
    for (auto& n : names) list.push_back(Value(n));
    services_.settings.setValueForKey(settingkey::hiddenBuiltInReportTemplates, Value(std::move(list)));
}

// Each live business gets a report for every named bundle it has no live report for, matched by
// report name against template name. Hidden built-in templates are passed over.
void ReportViewController::loadReportTemplates() {
    std::vector<DXTemplateBundle> bundles =
        templateBundlesForType(bundletext::reportExtension, services_.paths, &services_.records.logger);
    auto hidden = hiddenBuiltInTemplates();
    // With no `allBusinesses` callback set, no reports are made, but the bundle list is still
    // stored.
    std::vector<std::shared_ptr<DXCompany>> businesses = allBusinesses ? allBusinesses() : std::vector<std::shared_ptr<DXCompany>>{};
    for (const auto& business : businesses) {
        if (business->isDeleted()) continue;
        auto reports = reportsOfBusinessWithUUID(business->uuid()).value_or(std::vector<std::shared_ptr<DXReport>>{});
        for (const auto& bundle : bundles) {
            if (!bundle.templateName()) continue;
            if (isBuiltIn(bundle) &&
                std::find(hidden.begin(), hidden.end(), *bundle.templateName()) != hidden.end())
                continue;
            bool has = std::any_of(reports.begin(), reports.end(),
                                   [&](const auto& r) { return r->reportName() == bundle.templateName(); });
            if (!has) createReportFromTemplateBundle(bundle, *business);
        }
    }
    // Stored only after the loop, so any template lookup made while reports are being created
    // still sees the previous list.
    reportTemplates_ = std::move(bundles);
    notify("reports");
}

// Points into the stored list and is only good until the next loadReportTemplates.
const DXTemplateBundle* ReportViewController::reportTemplatesWithName(std::string_view name) const {
    return templateBundleWithName(reportTemplates_, name);
}

std::optional<std::string> ReportViewController::shortDescriptionOfReportTemplate(const std::string& name) const {
    const DXTemplateBundle* bundle = reportTemplatesWithName(name);
    return bundle ? bundle->shortDescription() : std::nullopt;
}

// A fresh UUID and the clock's time. The report takes the bundle's template name, which may be
// nothing.
std::shared_ptr<DXReport> ReportViewController::createReportFromTemplateBundle(const DXTemplateBundle& bundle,
                                                                               const DXCompany& business) {
    auto report = std::make_shared<DXReport>(services_.records.context.newUUID(), services_.records.clock.now());
    report->setReportOfBusinessUUID(business.uuid());
    report->setReportTemplate(bundle.templateName());
    // Adding a report of a hidden built-in template by hand brings it back.
    if (bundle.templateName() && isBuiltIn(bundle)) setTemplateHidden(*bundle.templateName(), false);
    addReport(report);
    return report;
}

// ---- commands -------------------------------------------------------------------

std::shared_ptr<DXReport> ReportViewController::createNewReport() {
    // An edit that can't be ended stops the command: log, beep, no report.
    if (!services_.records.ui.endEditing()) {
        services_.records.logger.log(text::unableToEndEditing);
        services_.records.ui.beep();
        return nullptr;
    }
    auto business = currentBusiness();
    if (!business) {
        services_.records.logger.log(text::noActiveBusiness);
        services_.records.ui.beep();
        return nullptr;
    }
    // Unlike createReportFromTemplateBundle, the new report has no template yet. It becomes the
    // only selected report.
    auto report = std::make_shared<DXReport>(services_.records.context.newUUID(), services_.records.clock.now());
    report->setReportOfBusinessUUID(business->uuid());
    addReport(report);
    selectedReports = {report};
    return report;
}

// Returns the reports actually marked deleted, which may include other businesses' reports of the
// same template.
std::vector<std::shared_ptr<DXReport>> ReportViewController::deletedCurrentlySelectedReportInSourceList() {
    UserInterface& ui = services_.records.ui;
    std::vector<std::shared_ptr<DXReport>> deleted;
    if (!ui.endEditing()) {
        services_.records.logger.log(text::unableToEndEditing);
        ui.beep();
        return deleted;
    }
    std::vector<std::shared_ptr<DXReport>> kept;
    // Walks a copy, so the loop is unaffected if the selection changes while an alert is up.
    for (const auto& report : std::vector(selectedReports)) {
        std::string name = report->reportName().value_or("");
        // Default reports are refused with an alert and are never marked.
        if (isDefaultReport(report->reportName())) {
            ui.runAlert({formatWithObjects(text::unableToDelete, {name}),
                         formatWithObjects(text::defaultCanNotBeRemoved, {name}),
                         {text::okDefault}});
            continue;
        }
        Alert question{formatWithObjects(text::deleteQuestion, {name}),
                       formatWithObjects(text::deleteInformative, {name}),
                       {text::deleteButton, text::cancel}};
        // Kept only when confirmSuppressible answers true for the question or its remembered
        // suppression.
        if (confirmSuppressible(ui, services_.records.alerts, question, alertkey::deleteWarningForReports))
            kept.push_back(report);
    }
    if (kept.empty()) return deleted;

    // One group, so a single undo restores every report marked below.
    UndoManager& undo = services_.records.undoManager;
    undo.beginUndoGrouping();
    auto businesses = allBusinesses ? allBusinesses() : std::vector<std::shared_ptr<DXCompany>>{};
    for (const auto& report : kept) {
        // A report without a template stands for no other business's report.
        if (!report->reportTemplate()) {
            if (!report->deletedOn()) {
                markReportAsDeleted(report);
                deleted.push_back(report);
            }
            continue;
        }
        // A report with a template goes in every live business. Deleting "Time Sheet" in one
        // business also marks "Time Sheet" in each other one, and the report itself is found
        // through its own business's list.
        for (const auto& business : businesses) {
            if (business->isDeleted()) continue;
            for (const auto& same : reportsOfBusinessWithUUID(business->uuid()).value_or(
                     std::vector<std::shared_ptr<DXReport>>{}))
                if (same->reportTemplate() == report->reportTemplate()) {
                    markReportAsDeleted(same);
                    deleted.push_back(same);
                }
        }
    }
    undo.endUndoGrouping();
    return deleted;
}

// The bundle's folder name when the bundle is known. Otherwise the template name plus the report
// extension: "Time Sheet" becomes "Time Sheet" followed by that extension.
std::string ReportViewController::templateFolderName(const DXReport& report) const {
    const DXTemplateBundle* bundle = report.reportTemplate() ? reportTemplatesWithName(*report.reportTemplate()) : nullptr;
    if (bundle && bundle->pathToBundle()) return fs::path(*bundle->pathToBundle()).filename().string();
    // The list was rebuilt since the folder moved aside: the folder is named after the template.
    return report.reportTemplate().value_or("") + bundletext::reportExtension;
}

// The undo is registered first, and it re-registers this method in turn, so undo and redo
// alternate. The date, selection and notice change before any file work, so the report counts as
// deleted even if moving its template fails.
void ReportViewController::markReportAsDeleted(const std::shared_ptr<DXReport>& report) {
    services_.records.undoManager.registerUndo([this, report] { markReportAsNotDeleted(report); });
    report->setDeletedOn(services_.records.clock.now());
    std::erase(selectedReports, report);
    notify("reports");
    if (!report->reportTemplate()) return;

    const DXTemplateBundle* bundle = reportTemplatesWithName(*report->reportTemplate());
    // A built-in bundle ends the method here.
    if (bundle && isBuiltIn(*bundle)) {
        // Never move the application's own files: remember the template as hidden.
        setTemplateHidden(*report->reportTemplate(), true);
        return;
    }
    Logger& logger = services_.records.logger;
    const std::string name = templateFolderName(*report);
    const fs::path backup = backupFolder(services_.paths);
    // Without a known bundle, the folder is looked for under the user's template folder by its
    // derived name.
    const fs::path source = bundle && bundle->pathToBundle() ? fs::path(*bundle->pathToBundle())
                                                             : fs::path(reportTemplatesFolder(services_.paths)) / name;
    // The same report of another business already moved it aside: what lies in
    // the backup folder now is this template, which must not go to the trash.
    if (!existsAt(source)) return;
    // An earlier backup of the same name is sent to the trash first. With no `moveToTrash` set, or
    // a failed one, this is logged and the move below is still tried.
    if (existsAt(backup / name) && !(moveToTrash && moveToTrash((backup / name).string())))
        logger.log(formatWithObjects(text::couldNotTrash, {backup.string(), name}));
    std::error_code ec;
    // rename fails if the target still exists or lies on another file system. The error is only
    // logged and the folder stays where it was.
    fs::rename(source, backup / name, ec);
    if (ec) logger.log(formatWithObjects(text::couldNotMoveToBackup, {source.parent_path().string(), name}));
}

// Mirrors markReportAsDeleted, registering the opposite undo. The report loses its deletion date
// whatever happens to the files.
void ReportViewController::markReportAsNotDeleted(const std::shared_ptr<DXReport>& report) {
    services_.records.undoManager.registerUndo([this, report] { markReportAsDeleted(report); });
    report->setDeletedOn(std::nullopt);
    notify("reports");
    if (!report->reportTemplate()) return;

    const DXTemplateBundle* bundle = reportTemplatesWithName(*report->reportTemplate());
    if (bundle && isBuiltIn(*bundle)) {
        setTemplateHidden(*report->reportTemplate(), false);
        return;
    }
    Logger& logger = services_.records.logger;
    const std::string name = templateFolderName(*report);
    const fs::path backup = backupFolder(services_.paths);
    const fs::path userFolder = reportTemplatesFolder(services_.paths);
    // A folder of that name already in the user's folder is left alone, and the backup stays.
    if (existsAt(userFolder / name)) {
        logger.log(formatWithObjects(text::alreadyExists, {userFolder.string(), name}));
        return;
    }
    if (!existsAt(backup / name)) {
        logger.log(formatWithObjects(text::missing, {backup.string(), name}));
        return;
    }
    std::error_code ec;
    fs::rename(backup / name, userFolder / name, ec);
    if (ec) logger.log(formatWithObjects(text::couldNotMoveBack, {backup.string(), name}));
}

// ---- rendering ------------------------------------------------------------------

std::string ReportViewController::htmlRepresentation(DXReport& report, TemplateEngineDelegate* errors) {
    // With no template nothing is built or gathered, and the fixed text is returned.
    if (!report.reportTemplate()) return text::noTemplateSelected;
    // A new engine per call. `logged` lives as long as the engine does, so errors the caller does
    // not take are logged.
    auto engine = TemplateEngine::create();
    TemplateErrorLogger logged(services_.records.logger);
    engine->setDelegate(errors ? errors : &logged);
    engine->setClock(&services_.records.clock);
    // Filters format as the records and data sets do.
    engine->setUserLocale(services_.records.context.userLocale());
    // The identifiers set on the controller override the engine's own choice only when they are
    // not empty.
    if (!localeIdentifier.empty()) engine->setLocaleIdentifier(localeIdentifier);
    if (!timeZoneIdentifier.empty()) engine->setTimeZoneIdentifier(timeZoneIdentifier);
    engine->loadMarker(std::make_shared<DXDecimalMathTemplateMarker>(*engine));
    engine->loadFilter(std::make_shared<DXCurrencyTemplateFilter>(*engine));
    engine->loadFilter(std::make_shared<DXIncomeFromMonthYear>());
    // Ours, beside the application's three: escaping for names people typed, hour
    // totals, what charts scale their bars by, and countries as people read them.
    engine->loadFilter(std::make_shared<DXEscapeHTMLTemplateFilter>());
    engine->loadFilter(std::make_shared<DXHoursTemplateFilter>(*engine));
    engine->loadMarker(std::make_shared<DXLargestValueTemplateMarker>(*engine));
    engine->loadFilter(std::make_shared<DXPercentOfTemplateFilter>(*engine));
    engine->loadFilter(std::make_shared<DXCountryNameTemplateFilter>(*engine));
    engine->loadMarker(std::make_shared<DXCountryOrderTemplateMarker>(*engine));

    const DXTemplateBundle* bundle = reportTemplatesWithName(*report.reportTemplate());
    // The report must be owned by a shared_ptr for shared_from_this to work.
    auto self = std::static_pointer_cast<DXReport>(report.shared_from_this());
    engine->setObject("report", Value(ObjectRef(self)));
    auto business = currentBusiness();
    // The business may be nothing. The object is still set, but no data set is gathered below.
    engine->setObject("business", Value(ObjectRef(business)));

    // The RequiredDataSet text, or empty when the bundle has none or is missing, in which case no
    // row is wanted.
    const std::string dataSet = bundle ? bundle->dataSet().value_or("") : std::string();
    // The template is read before gathering: a data set it never names is of no
    // use to it, and the large ones take long to gather.
    std::optional<std::string> templateText;
    // Without a bundle path the template text stays nothing, and neither gathering nor processing
    // happens.
    if (bundle && bundle->pathToBundle()) templateText = engine->readTemplateFile(bundle->pathToTemplate());
    size_t gatheredElements = 0;  // for the first run's output-size hint
    // Counts the gathered elements for the size hint set further down.
    const auto setDataSet = [&](const char* variable, ValueList list) {
        gatheredElements += list.size();
        engine->setObject(variable, Value(std::move(list)));
    };
    if (business && templateText) {
        // Both must hold: the keyword appears in the RequiredDataSet text, and the variable
        // appears as a whole name in the template.
        const auto wanted = [&](const char* keyword, const char* variable) {
            return dataSet.find(keyword) != std::string::npos && templateNamesVariable(*templateText, variable);
        };
        // Both ways of the transactions (or invoices) come from one gathering.
        struct Pair {
            Gather plain, byClient;
            std::pair<ReportDataSets::DataSet, ReportDataSets::DataSet> (ReportDataSets::*both)(
                const DXCompany&, ReportDataSets::Bound, ReportDataSets::Bound) const;
            const char *plainName, *byClientName;
            bool named;  // both are wanted
        };
        // `named` is true only when both variables of a pair are wanted. If only one is, its row
        // gathers alone below.
        const Pair pairs[] = {
            {&ReportDataSets::transactionsForBusiness, &ReportDataSets::transactionsForBusinessByClient,
             &ReportDataSets::transactionsBothWays, reportdataset::transactions, reportdataset::transactionsByClient,
             wanted(reportdataset::transactions, reportdataset::transactions) &&
                 wanted(reportdataset::transactionsByClient, reportdataset::transactionsByClient)},
            {&ReportDataSets::invoicesForBusiness, &ReportDataSets::invoicesByClientForBusiness,
             &ReportDataSets::invoicesBothWays, reportdataset::invoices, reportdataset::invoicesByClient,
             wanted(reportdataset::invoices, reportdataset::invoices) &&
                 wanted(reportdataset::invoicesByClient, reportdataset::invoicesByClient)},
        };
        // The by-location paid invoices take the plain ones' place, and both are
        // nothing for the same businesses: the plain ones would only be replaced.
        const bool paidByLocation = dataSet.find(reportdataset::paidInvoicesByLocation) != std::string::npos;
        // Variables the template doesn't name stay unset, not empty.
        for (const DataSetRow& row : kDataSetRows) {
            if (!wanted(row.keyword, row.variable)) continue;
            if (paidByLocation && row.gather == &ReportDataSets::paidInvoicesForBusiness) continue;
            // For a named pair, the plain row makes the one shared gathering. The by-client row,
            // which comes after it in the table, is skipped.
            auto pair = std::find_if(std::begin(pairs), std::end(pairs), [&](const Pair& p) {
                return p.named && (row.gather == p.plain || row.gather == p.byClient);
            });
            if (pair != std::end(pairs)) {
                if (row.gather == pair->byClient) continue;  // set with the plain ones
                auto [plain, byClient] = (dataSets_.*pair->both)(*business, report.startDate(), report.endDate());
                if (plain) setDataSet(pair->plainName, std::move(*plain));
                if (byClient) setDataSet(pair->byClientName, std::move(*byClient));
                continue;
            }
            // A data set of nothing (no records of that kind) leaves the variable unset, so the
            // template can tell it apart from an empty list.
            if (auto list = (dataSets_.*row.gather)(*business, report.startDate(), report.endDate()))
                setDataSet(row.variable, std::move(*list));
        }
    }

    // The `randomNumberForRendering` callback first, then the context's random source, else 0.
    long random = 0;
    if (randomNumberForRendering)
        random = randomNumberForRendering();
    else if (services_.records.context.random)
        random = long(services_.records.context.random->next());
    // Kept in 0 to 9999998 for negative values too: -5 % 9999999 is -5, then -5 + 9999999 =
    // 9999994, and 9999994 % 9999999 stays 9999994.
    engine->setObject("randomNumberString", Value(std::to_string((random % 9999999 + 9999999) % 9999999)));

    if (bundle && bundle->pathToBundle()) {
        engine->setObject("pathToBundle", Value(*bundle->pathToBundle()));
        // The last run's size, else a guess from the records to print (a row
        // of a built-in report takes about a hundred bytes): a page of megabytes
        // then grows in one piece the first time too. Room not written costs nothing.
        constexpr size_t bytesPerElement = 128;
        // Keyed by template name, so reports of the same template in different businesses share
        // one hint.
        auto lastSize = lastHtmlSize_.find(*report.reportTemplate());
        engine->setExpectedOutputSize(lastSize != lastHtmlSize_.end()
                                          ? lastSize->second
                                          : (templateText ? templateText->size() : 0) + bytesPerElement * gatheredElements);
        // A template that could not be read, or that fails to process, gives an empty page, and
        // its size of 0 is stored as the next hint.
        std::string html =
            templateText ? engine->processTemplateFromFile(*templateText, bundle->pathToTemplate()).value_or("") : "";
        lastHtmlSize_[*report.reportTemplate()] = html.size();
        return html;
    }
    // A template name with no matching bundle: a critical alert, then the report forgets the
    // template, so later renderings return the fixed text without the alert.
    Alert alert{formatWithObjects(text::missingTemplate, {*report.reportTemplate()}),
                text::missingTemplateInformative,
                {text::ok}};
    alert.style = Alert::Style::Critical;
    services_.records.ui.runAlert(alert);
    report.setReportTemplate(std::nullopt);
    return text::noTemplateSelected;
}

std::string ReportViewController::updateReportWebView() {
    // Empty when no report is selected.
    auto report = selectedReport();
    return report ? htmlRepresentation(*report) : std::string();
}

// ---- PDF ------------------------------------------------------------------------

std::vector<std::string> ReportViewController::readableFilesForReport(const DXReport& report) const {
    // The folders handed to the printer with the HTML: the template's bundle when it is known, and
    // the caches folder when one is set.
    std::vector<std::string> files;
    if (report.reportTemplate())
        if (const DXTemplateBundle* bundle = reportTemplatesWithName(*report.reportTemplate()); bundle && bundle->pathToBundle())
            files.push_back(*bundle->pathToBundle());
    if (!services_.records.context.cachesFolder.empty()) files.push_back(services_.records.context.cachesFolder);
    return files;
}

PageLayout ReportViewController::reportPageLayout() const {
    PageLayout layout = pageLayoutFromSettings(services_.settings, services_.records.context.userLocale().paper.localeName);
    // Paper comes from the settings and the paper locale, and every margin is forced to the report
    // margin.
    layout.topMargin = layout.bottomMargin = layout.leftMargin = layout.rightMargin = kReportMarginPoints;
    return layout;
}

PrintResult ReportViewController::pdfOfReport(DXReport& report, const PrintProgress& progress) {
    PrintResult result;
    // Without a printer, only the error is filled in.
    if (!htmlPrinter) {
        result.error = "no HTML printer";
        return result;
    }
    // Read the template list before rendering: a missing template is forgotten there.
    std::vector<std::string> readable = readableFilesForReport(report);
    return htmlPrinter->printToPDF({htmlRepresentation(report), std::move(readable)}, reportPageLayout(), progress);
}

bool ReportViewController::saveReportAsPDF(DXReport& report, const std::string& path, std::string& error,
                                           const PrintProgress& progress, bool* cancelled) {
    // Without file access, nothing is printed at all.
    FileOps* files = services_.records.context.fileOps;
    if (!files) {
        error = "no file access";
        return false;
    }
    PrintResult printed = pdfOfReport(report, progress);
    // Cancellation is passed on even when printing failed.
    if (cancelled) *cancelled = printed.cancelled;
    if (!printed.pdf) {
        error = printed.error;
        return false;
    }
    static constexpr std::string_view pdfMagic = "%PDF-";
    // Output that does not begin with "%PDF-" is refused, and no file is written.
    if (printed.pdf->size() < pdfMagic.size() || !std::equal(pdfMagic.begin(), pdfMagic.end(), printed.pdf->begin())) {
        error = "the printer gave no PDF document";
        return false;
    }
    // The cache keeps the last printing of each report, as for invoices.
    const std::string cache = report.pathToPDFCache();
    // The cache copy is written only when a caches folder is set. Failing to write it is logged
    // and does not stop the save.
    if (!services_.records.context.cachesFolder.empty() && !files->writeFileAtomically(cache, *printed.pdf, error))
        services_.records.logger.log(error);
    // Cleared so that only the final write's error reaches the caller.
    error.clear();
    return files->writeFileAtomically(path, *printed.pdf, error);
}

}  // namespace vantalo
