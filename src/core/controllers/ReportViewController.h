#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/RecordListServices.h"
#include "controllers/ReportDataSets.h"
#include "model/DXReport.h"
#include "platform/HtmlPrinter.h"
#include "store/RecordList.h"
#include "templates/DXTemplateBundle.h"
#include "controllers/SettingKeys.h"

namespace vantalo {

class DXCompany;
class Paths;
class Settings;
class TemplateEngineDelegate;

namespace reportcontrollertext {
inline constexpr const char* createReport = "Create Report";
inline constexpr const char* deleteReport = "Delete Report";
inline constexpr const char* unableToEndEditing = "Unable to end editing";
inline constexpr const char* noActiveBusiness = "Can not make new report when there is no active business";
inline constexpr const char* noTemplateSelected = "<h1>No Template Selected</h1>";
inline constexpr const char* missingTemplate = "Could not find an Report Template named '%@'.";
inline constexpr const char* missingTemplateInformative = "The template for this invoice could not be found.";
inline constexpr const char* ok = "OK";
inline constexpr const char* unableToDelete = "Unable to Delete Report %@";
inline constexpr const char* defaultCanNotBeRemoved = "Default report %@ can not be removed.";
inline constexpr const char* okDefault = "Ok";
inline constexpr const char* deleteQuestion = "Delete Report %@?";
inline constexpr const char* deleteInformative = "Are you sure you want to delete the report %@?";
inline constexpr const char* deleteButton = "Delete";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* couldNotTrash = "Could not move %@/%@ to the trash";
inline constexpr const char* couldNotMoveToBackup = "Could not move %@/%@ to the backupFolder";
inline constexpr const char* alreadyExists = "Report %@/%@ already Exists. Not overwriting.";
inline constexpr const char* couldNotMoveBack = "Could not move %@/%@ to the reportFolder";
inline constexpr const char* missing = "Report %@/%@ missing.  Nothing to copy in place.";
}  // namespace reportcontrollertext

// The report registry and the report view's commands: owns every report (deleted
// ones too), the list of report templates, the data sets, and renders a report
// to HTML.
class ReportViewController : public ReportTemplateLookup {
public:
    struct Services {
        RecordListServices records;
        const Paths& paths;
        Settings& settings;
        ReportSources sources;
    };
    // The reports no business may lose.
    static const std::vector<std::string>& defaultReports();
    static bool isDefaultReport(const std::optional<std::string>& name);

    explicit ReportViewController(Services services);
    ~ReportViewController() override;
    ReportViewController(const ReportViewController&) = delete;
    ReportViewController& operator=(const ReportViewController&) = delete;

    // The list; inserting and removing are undoable.
    RecordList<DXReport>& reportList() { return list_; }
    const std::vector<std::shared_ptr<DXReport>>& reportArray() const { return list_.records(); }
    void insertObjectInReportArrayAtIndex(std::shared_ptr<DXReport> report, size_t index) {
        list_.insert(std::move(report), index);
    }
    void removeObjectFromReportArrayAtIndex(size_t index) { list_.remove(index); }
    void addReport(std::shared_ptr<DXReport> report) { list_.append(std::move(report)); }
    // Installs the loaded list.
    void setReportArray(std::vector<std::shared_ptr<DXReport>> reports);
    size_t recordsNeedingSave() const { return list_.recordsNeedingSave(); }

    // The business's reports that are not deleted, in list order; none when the
    // uuid does not name a business.
    std::optional<std::vector<std::shared_ptr<DXReport>>> reportsOfBusinessWithUUID(std::string_view uuid) const;

    // The templates: built-in ones first; rebuilt by loadReportTemplates, which also
    // gives every business a report of each template it lacks.
    const std::vector<DXTemplateBundle>& reportTemplates() const { return reportTemplates_; }
    void loadReportTemplates();
    const DXTemplateBundle* reportTemplatesWithName(std::string_view name) const;
    std::optional<std::string> shortDescriptionOfReportTemplate(const std::string& templateName) const override;
    // A new report of the business running the bundle's template, appended.
    std::shared_ptr<DXReport> createReportFromTemplateBundle(const DXTemplateBundle& bundle, const DXCompany& business);

    // Commands.
    std::shared_ptr<DXReport> createNewReport();
    // Deletes the selected reports (and the same report of every business),
    // refusing the default ones and asking first. What was deleted.
    std::vector<std::shared_ptr<DXReport>> deletedCurrentlySelectedReportInSourceList();
    void markReportAsDeleted(const std::shared_ptr<DXReport>& report);
    void markReportAsNotDeleted(const std::shared_ptr<DXReport>& report);

    // The source list: the active business's reports without a deletion mark, by name.
    std::vector<std::shared_ptr<DXReport>> shownReports() const;
    std::vector<std::shared_ptr<DXReport>> selectedReports;
    std::shared_ptr<DXReport> selectedReport() const { return selectedReports.empty() ? nullptr : selectedReports.front(); }

    // The report through its template, with the data sets the template names, for
    // the active business. "<h1>No Template Selected</h1>" without a template; a
    // template that is gone is alerted and forgotten. Template errors are logged,
    // or go to `errors` when given.
    std::string htmlRepresentation(DXReport& report, TemplateEngineDelegate* errors = nullptr);
    // The HTML of the selected report, the empty text without one.
    std::string updateReportWebView();

    // What a report's page may load: its template's folder and the cache folder.
    std::vector<std::string> readableFilesForReport(const DXReport& report) const;
    // The page a report prints on: the paper of the print settings and 15 mm on
    // every side, the margins the report templates were drawn for. They are the
    // printer's, not the page's: a wrapping table repeating its head and foot on
    // every page made long reports many times slower to lay out.
    PageLayout reportPageLayout() const;
    static constexpr double kReportMarginPoints = 15.0 / 25.4 * 72.0;
    // The report as PDF through `htmlPrinter`; `progress` is told how far it has
    // come and may cancel it.
    PrintResult pdfOfReport(DXReport& report, const PrintProgress& progress = {});
    // `saveToDisk` after the save dialog: prints the report into its PDF cache
    // file, checks that a PDF came out and writes it to `path`. False with the
    // reason in `error` (nothing written when cancelled through `progress`).
    bool saveReportAsPDF(DXReport& report, const std::string& path, std::string& error,
                         const PrintProgress& progress = {}, bool* cancelled = nullptr);
    // Lays HTML out and prints it to PDF; none: reports cannot be saved as PDF.
    HtmlPrinter* htmlPrinter = nullptr;

    const ReportDataSets& dataSets() const { return dataSets_; }
    ReportDataSets& dataSets() { return dataSets_; }

    std::function<std::shared_ptr<DXCompany>()> activeBusiness;                  // set by the application
    std::function<std::vector<std::shared_ptr<DXCompany>>()> allBusinesses;      // set by the application
    // Moves a file or folder to the desktop's trash; false when it could not.
    std::function<bool(const std::string& path)> moveToTrash;
    // Where the random number of a rendering comes from; none: the records' random source.
    std::function<long()> randomNumberForRendering;
    // The locale and zone templates' filters format in; empty: the user's.
    std::string localeIdentifier, timeZoneIdentifier;
    // Tells the shell what to redraw: "reports".
    std::function<void(std::string_view what)> onChange;

private:
    void reportDidChange(std::string_view key);
    bool isBuiltIn(const DXTemplateBundle& bundle) const;
    std::vector<std::string> hiddenBuiltInTemplates() const;
    void setTemplateHidden(const std::string& name, bool hidden);
    std::string templateFolderName(const DXReport& report) const;
    std::shared_ptr<DXCompany> currentBusiness() const { return activeBusiness ? activeBusiness() : nullptr; }
    void notify(std::string_view what) {
        if (onChange) onChange(what);
    }

    Services services_;
    RecordList<DXReport> list_;
    ReportDataSets dataSets_;
    std::vector<DXTemplateBundle> reportTemplates_;
    // The length of each template's last page: the next run of a long report
    // reserves its output at once (see TemplateEngine::setExpectedOutputSize).
    std::map<std::string, size_t, std::less<>> lastHtmlSize_;
};

}  // namespace vantalo
