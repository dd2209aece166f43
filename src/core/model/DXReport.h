#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"

namespace vantalo {

class DXCompany;
struct RecordContext;

namespace reporttext {
inline constexpr const char* noTemplate = "No Template";
inline constexpr const char* present = "Present";
}  // namespace reporttext

// How a report finds the short description of its template by name; answered
// by the report registry.
class ReportTemplateLookup {
public:
    virtual ~ReportTemplateLookup() = default;
    virtual std::optional<std::string> shortDescriptionOfReportTemplate(const std::string& templateName) const = 0;
};

// A stored report: the template it runs and an optional date range, belonging
// to one business. Its name is its template's name.
class DXReport : public DXBaseObject {
public:
    explicit DXReport(std::string_view uuid, Date now = Date{});

    const std::optional<std::string>& reportOfBusinessUUID() const { return reportOfBusinessUUID_.get(); }
    void setReportOfBusinessUUID(std::optional<std::string> v) {
        setObserved(reportOfBusinessUUID_, std::move(v), "reportOfBusinessUUID");
    }
    bool shouldUseDateRange() const { return shouldUseDateRange_; }
    void setShouldUseDateRange(bool v) { setObserved(shouldUseDateRange_, v, "shouldUseDateRange"); }
    std::optional<Date> startDate() const { return startDate_.get(); }
    void setStartDate(std::optional<Date> v) { setObserved(startDate_, v, "startDate"); }
    std::optional<Date> endDate() const { return endDate_.get(); }
    void setEndDate(std::optional<Date> v) { setObserved(endDate_, v, "endDate"); }
    const std::optional<std::string>& reportTemplate() const { return reportTemplate_; }
    void setReportTemplate(std::optional<std::string> v) { setObserved(reportTemplate_, std::move(v), "reportTemplate"); }
    bool shouldDeriveName() const { return shouldDeriveName_; }
    void setShouldDeriveName(bool v) { setObserved(shouldDeriveName_, v, "shouldDeriveName"); }

    // The name is the template's name; that is also what the reportName column holds.
    const std::optional<std::string>& reportName() const { return reportTemplate_; }
    const std::optional<std::string>& sourceListDescription() const { return reportTemplate_; }

    std::shared_ptr<DXCompany> business() const;
    // Deleted by its own mark or with its business.
    bool isDeleted() const override;
    std::string startDateUsingFormatter() const;
    std::string endDateUsingFormatter() const;
    // "Monthly Income", or with a range "Monthly Income 1/1/24 - 3/31/24" (an open
    // end reads "Present"); "No Template" without a template.
    std::string derivedName() const;
    std::optional<std::string> reportTemplateShortDescription() const;
    // The cache folder's "<uuid>.pdf".
    std::string pathToPDFCache() const;
    // The name made safe as a file name ("/" and ":" become "_") with ".pdf";
    // "<uuid>.pdf" for a report without a name.
    std::string recommendedFilenameForPDF() const;

    void setContext(const RecordContext* context) { context_ = context; }
    const RecordContext* context() const { return context_; }
    void setTemplateLookup(const ReportTemplateLookup* lookup) { templates_ = lookup; }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXReport"; }
    static const RecordMapping<DXReport>& mapping();
    static std::string newTableSQLiteCommand();
    // Every row, deleted ones too.
    static std::vector<std::shared_ptr<DXReport>> loadFromDB(DXDatabase& db, Date now, const RecordContext* context);

private:
    SparseText reportOfBusinessUUID_;
    bool shouldUseDateRange_ = true;
    OptionalDate startDate_;
    OptionalDate endDate_;
    std::optional<std::string> reportTemplate_;
    bool shouldDeriveName_ = true;
    const RecordContext* context_ = nullptr;
    const ReportTemplateLookup* templates_ = nullptr;
};

}  // namespace vantalo
