#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace vantalo {

class AppController;
class DXInvoice;

// Making an invoice the template of a recurring schedule: every N weeks, months
// or years from a start day, until a day, for a number of copies or without end;
// whether each copy is published and mailed. A rule that cannot be used keeps the
// sheet open with the reason under the fields.
class RecurringSheet : public QDialog {
    Q_OBJECT
public:
    RecurringSheet(AppController& app, QWidget* parent = nullptr);

    // Filled for the invoice: every month from today, without end.
    void openFor(std::shared_ptr<DXInvoice> invoice);
    void accept() override;

    QSpinBox* interval() const { return interval_; }
    QComboBox* unit() const { return unit_; }
    QDateEdit* start() const { return start_; }
    QRadioButton* endsNever() const { return never_; }
    QRadioButton* endsOnDay() const { return onDay_; }
    QDateEdit* until() const { return until_; }
    QRadioButton* endsAfterCount() const { return afterCount_; }
    QSpinBox* count() const { return count_; }
    QCheckBox* publish() const { return publish_; }
    QCheckBox* mail() const { return mail_; }
    QLabel* problem() const { return problem_; }

private:
    void updateEnabled();

    AppController& app_;
    std::shared_ptr<DXInvoice> invoice_;
    QLabel* summary_;
    QSpinBox* interval_;
    QComboBox* unit_;
    QDateEdit* start_;
    QRadioButton* never_;
    QRadioButton* onDay_;
    QDateEdit* until_;
    QRadioButton* afterCount_;
    QSpinBox* count_;
    QCheckBox* publish_;
    QCheckBox* mail_;
    QLabel* problem_;
};

}  // namespace vantalo
