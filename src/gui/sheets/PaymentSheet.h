#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace vantalo {

class FormattedLineEdit;
class InvoiceViewController;
struct Formatters;

// Recording a payment against the selected invoice: its date, amount (the amount
// due, proposed) and note.
class PaymentSheet : public QDialog {
    Q_OBJECT
public:
    PaymentSheet(InvoiceViewController& controller, const Formatters& formatters, QWidget* parent = nullptr);

    void open() override;
    void accept() override;
    void reject() override;

    FormattedLineEdit* paymentDate() const { return date_; }
    FormattedLineEdit* paymentAmount() const { return amount_; }
    QLineEdit* paymentNote() const { return note_; }

private:
    InvoiceViewController& controller_;
    const Formatters& formatters_;
    QLabel* summary_;
    FormattedLineEdit* date_;
    FormattedLineEdit* amount_;
    QLineEdit* note_;
};

}  // namespace vantalo
