#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "formats/Date.h"

class QCheckBox;
class QComboBox;
class QDate;
class QDateEdit;
class QLabel;

namespace vantalo {

class DXReport;
class ReportViewController;

// The report edit sheet: the report template, whether a date range is used, the
// start and end dates (an open end runs to the present) and whether the report
// is named after them. Accepting commits the edit as one undo step.
class ReportEditSheet : public QDialog {
    Q_OBJECT
public:
    ReportEditSheet(ReportViewController& controller, QWidget* parent);

    void editReport(std::shared_ptr<DXReport> report);
    void accept() override;

    QComboBox* templatePopup() const { return template_; }
    QCheckBox* useDateRangeCheck() const { return useRange_; }
    QDateEdit* startDateEdit() const { return start_; }
    QDateEdit* endDateEdit() const { return end_; }
    QCheckBox* openEndCheck() const { return openEnd_; }
    QCheckBox* deriveNameCheck() const { return deriveName_; }
    QLabel* derivedNameLabel() const { return name_; }

    // A day in the sheet as the instant it stands for: 00:00 in the user's zone.
    static Date instantOfDay(const QDate& day);
    static QDate dayOfInstant(Date instant);

signals:
    void committed();

private:
    void updateEnabling();
    void updatePreview();
    std::optional<std::string> chosenTemplate() const;

    ReportViewController& controller_;
    std::shared_ptr<DXReport> report_;
    QComboBox* template_;
    QLabel* description_;
    QCheckBox* useRange_;
    QDateEdit* start_;
    QDateEdit* end_;
    QCheckBox* openEnd_;
    QCheckBox* deriveName_;
    QLabel* name_;
};

}  // namespace vantalo
