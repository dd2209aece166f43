#include "models/ReportListModel.h"

#include "controllers/ReportViewController.h"
#include "widgets/Formatters.h"

namespace vantalo {

ReportListModel::ReportListModel(ReportViewController& controller, QObject* parent) : RecordTableModel(parent) {
    source = [&controller] { return asRecords(controller.shownReports()); };
    // Listed by name (the template's, with its date range), without the deleted ones.
    follower_ = std::make_unique<ListFollower<DXReport>>(
        controller.reportList(), *this,
        std::set<std::string, std::less<>>{"deletedOn", "reportTemplate", "startDate", "endDate", "shouldUseDateRange"});
}

std::shared_ptr<DXReport> ReportListModel::reportAt(int row) const {
    return std::static_pointer_cast<DXReport>(recordAt(row));
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    auto report = reportAt(index.row());
    if (!report || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    // Named after its template and dates, or, with that switched off, after its template alone.
    if (!report->shouldDeriveName() && report->reportName()) return toQString(*report->reportName());
    return toQString(report->derivedName());
}

}  // namespace vantalo
