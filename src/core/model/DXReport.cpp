/*
 * Handles stored reports in schema::reports, each belonging to a business that is found through
 * the RecordContext. A report's name is its template's name. The derived values add formatted
 * dates, a name with the date range, a PDF cache path and a file name for export. The template's
 * short description comes from a ReportTemplateLookup set separately with setTemplateLookup. The
 * row mapping writes the template name into the reportName column and ignores that column when
 * reading.
 */
#include "model/DXReport.h"

#include "formats/DXDateFormatter.h"
#include "formats/UserFormatters.h"
#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "store/Schema.h"

namespace vantalo {

DXReport::DXReport(std::string_view uuid, Date now) : DXBaseObject(uuid, now) {}

std::shared_ptr<DXCompany> DXReport::business() const {
    // This returns null when there is no business uuid, no context, or a context without a company
    // store.
    if (!reportOfBusinessUUID_ || !context_ || !context_->companies) return nullptr;
    return context_->companies->companyWithUUID(*reportOfBusinessUUID_);
}

bool DXReport::isDeleted() const {
    if (deletedOn_) return true;
    auto owner = business();
    // A report whose business cannot be found is not treated as deleted.
    return owner && owner->isDeleted();
}

std::string DXReport::startDateUsingFormatter() const { return userDateFormatter(userLocaleOf(context_)).stringFromDate(startDate_); }
std::string DXReport::endDateUsingFormatter() const { return userDateFormatter(userLocaleOf(context_)).stringFromDate(endDate_); }

std::string DXReport::derivedName() const {
    // This uses a default DXDateFormatter, not the user's locale formatter, and ignores
    // shouldUseDateRange. With no start date only the name is returned, even when an end date is
    // set. Template "Monthly Income" with a start and no end gives "Monthly Income <start> -
    // Present".
    std::string name = reportTemplate_.value_or(reporttext::noTemplate);
    if (startDate_) {
        DXDateFormatter dates;
        name += " " + dates.stringFromDate(startDate_) + " - " +
                (endDate_ ? dates.stringFromDate(endDate_) : std::string(reporttext::present));
    }
    return name;
}

std::optional<std::string> DXReport::reportTemplateShortDescription() const {
    // This gives none without a template name or without a lookup set.
    if (!reportTemplate_ || !templates_) return std::nullopt;
    return templates_->shortDescriptionOfReportTemplate(*reportTemplate_);
}

std::string DXReport::pathToPDFCache() const {
    // Without a context the folder is empty, so the path comes out as "/<uuid>.pdf".
    std::string folder = context_ ? context_->cachesFolder : std::string();
    return folder + "/" + uuid_ + ".pdf";
}

std::string DXReport::recommendedFilenameForPDF() const {
    if (!reportTemplate_ || reportTemplate_->empty()) return uuid_ + ".pdf";
    std::string name = *reportTemplate_;
    // Only "/" and ":" are replaced. For example, "Q1/Q2: Sales" becomes "Q1_Q2_ Sales.pdf"; any
    // other character passes through unchanged.
    for (char& c : name)
        if (c == '/' || c == ':') c = '_';
    return name + ".pdf";
}

const PropertyTable& DXReport::propertyTable() const {
    static const PropertyTable table = [] {
        using R = DXReport;
        PropertyTable t;
        t.inherit(basePropertyTable());
        t.property<R>("reportOfBusinessUUID", &R::reportOfBusinessUUID, &R::setReportOfBusinessUUID);
        t.property<R>("shouldUseDateRange", &R::shouldUseDateRange, &R::setShouldUseDateRange);
        t.property<R>("startDate", &R::startDate, &R::setStartDate);
        t.property<R>("endDate", &R::endDate, &R::setEndDate);
        t.property<R>("reportTemplate", &R::reportTemplate, &R::setReportTemplate);
        t.property<R>("shouldDeriveName", &R::shouldDeriveName, &R::setShouldDeriveName);
        t.derived<R>("reportName", &R::reportName);
        t.derived<R>("sourceListDescription", &R::sourceListDescription);
        t.derived<R>("business", [](const R& r) { return Value(ObjectRef(r.business())); });
        t.derived<R>("startDateUsingFormatter", &R::startDateUsingFormatter);
        t.derived<R>("endDateUsingFormatter", &R::endDateUsingFormatter);
        t.derived<R>("derivedName", &R::derivedName);
        t.derived<R>("reportTemplateShortDescription", &R::reportTemplateShortDescription);
        t.derived<R>("pathToPDFCache", &R::pathToPDFCache);
        t.derived<R>("recommendedFilenameForPDF", &R::recommendedFilenameForPDF);
        return t;
    }();
    return table;
}

const RecordMapping<DXReport>& DXReport::mapping() {
    using R = DXReport;
    using M = RecordMapping<DXReport>;
    // The reportName column repeats the template's name; it is written, never read.
    M::Field reportName{"reportName", [](const R& r) { return Value(r.reportTemplate_); },
                        [](R&, const SqlResultSet&, int) {}};
    static const M m(schema::reports,
                     {M::column("uuid", &R::uuid_), M::column("deletedOn", &R::deletedOn_),
                      M::column("hasChangedSinceSync", &R::hasChangedSinceSync_),
                      M::column("reportOfBusinessUUID", &R::reportOfBusinessUUID_), std::move(reportName),
                      M::column("shouldUseDateRange", &R::shouldUseDateRange_),
                      M::column("startDate", &R::startDate_), M::column("endDate", &R::endDate_),
                      M::column("reportTemplate", &R::reportTemplate_),
                      M::column("shouldDeriveName", &R::shouldDeriveName_), M::column("createdOn", &R::createdOn_),
                      M::column("updatedOn", &R::updatedOn_)});
    return m;
}

// The statement is returned as it stands, without the "if not exists" that the reminder and
// schedule tables add.
std::string DXReport::newTableSQLiteCommand() { return schema::reports.createStatement(); }

std::vector<std::shared_ptr<DXReport>> DXReport::loadFromDB(DXDatabase& db, Date now, const RecordContext* context) {
    // Unlike schedules, this does not check that the table exists before loading. The context's
    // random source is passed on, or null without a context.
    return mapping().loadFromDB(db, now, [context](DXReport& r) { r.setContext(context); },
                                     context ? context->random : nullptr);
}

}  // namespace vantalo
