#pragma once

#include <QDialog>

class QLineEdit;

namespace vantalo {

class AppController;

// Renumbers every invoice of the business selected in the business editor from
// a starting value (1001 when left empty).
class RenumberSheet : public QDialog {
    Q_OBJECT
public:
    RenumberSheet(AppController& app, QWidget* parent);
    QLineEdit* startingValueField() const { return start_; }
    void accept() override;

private:
    AppController& app_;
    QLineEdit* start_;
};

}  // namespace vantalo
