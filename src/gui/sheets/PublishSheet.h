#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;

namespace vantalo {

class FormattedLineEdit;
class InvoiceViewController;
struct Formatters;

// Publishing an invoice: the sent date, the due date or due on receipt, and what
// to do with the PDF once it is made. Confirming books the charge.
class PublishSheet : public QDialog {
    Q_OBJECT
public:
    PublishSheet(InvoiceViewController& controller, const Formatters& formatters, QWidget* parent = nullptr);

    // Shows the controller's proposals.
    void open() override;
    void accept() override;
    void reject() override;

    FormattedLineEdit* sentDate() const { return sent_; }
    FormattedLineEdit* dueDate() const { return due_; }
    QCheckBox* dueOnReceipt() const { return dueOnReceipt_; }
    QComboBox* followUp() const { return followUp_; }
    QLabel* einvoiceProblems() const { return einvoiceProblems_; }

private:
    void sentDateEdited();
    void showValues();

    InvoiceViewController& controller_;
    const Formatters& formatters_;
    QLabel* summary_;
    QLabel* einvoiceProblems_;
    FormattedLineEdit* sent_;
    FormattedLineEdit* due_;
    QCheckBox* dueOnReceipt_;
    QComboBox* followUp_;
};

}  // namespace vantalo
