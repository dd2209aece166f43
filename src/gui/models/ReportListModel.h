#pragma once

#include <memory>

#include "model/DXReport.h"
#include "models/ListFollower.h"
#include "models/RecordTableModel.h"

namespace vantalo {

class ReportViewController;

// The reports of the active business, as the source list shows them.
class ReportListModel : public RecordTableModel {
    Q_OBJECT
public:
    explicit ReportListModel(ReportViewController& controller, QObject* parent = nullptr);
    std::shared_ptr<DXReport> reportAt(int row) const;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::unique_ptr<ListFollower<DXReport>> follower_;
};

}  // namespace vantalo
