/*
 * Records a payment through a window-modal sheet that reads its proposals from
 * `controller_.paymentSheet` when opened. On confirm it writes the date, amount and note back to
 * those values and calls the controller's OK handler. Cancel goes to the controller's cancel
 * handler. Neither path calls `QDialog::accept` or `QDialog::reject`.
 */
#include "sheets/PaymentSheet.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/InvoiceViewController.h"
#include "widgets/FormattedLineEdit.h"

namespace vantalo {

PaymentSheet::PaymentSheet(InvoiceViewController& controller, const Formatters& formatters, QWidget* parent)
    : QDialog(parent), controller_(controller), formatters_(formatters) {
    setObjectName("paymentSheet");
    setWindowTitle(tr("Add Payment"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    auto* form = new QFormLayout;
    date_ = new FormattedLineEdit(formatters, FieldKind::Date, this);
    date_->setObjectName("paymentDate");
    date_->setAccessibleName(tr("Date"));
    amount_ = new FormattedLineEdit(formatters, FieldKind::Currency, this);
    amount_->setObjectName("paymentAmount");
    amount_->setAccessibleName(tr("Amount"));
    note_ = new QLineEdit(this);
    note_->setObjectName("paymentNote");
    note_->setAccessibleName(tr("Note"));
    form->addRow(tr("Date:"), date_);
    form->addRow(tr("Amount:"), amount_);
    form->addRow(tr("Note:"), note_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* add = buttons->addButton(tr("Add Payment"), QDialogButtonBox::AcceptRole);
    add->setObjectName("addPaymentButton");
    add->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancelButton");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PaymentSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PaymentSheet::reject);
    // About 60 average characters wide, so the summary sentence wraps less.
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

void PaymentSheet::open() {
    const PaymentSheetValues& v = controller_.paymentSheet;
    // The summary is only rewritten when the controller names an invoice. Its text is the invoice
    // number and its total due.
    if (v.paymentRelatedToInvoice)
        summary_->setText(tr("A payment for invoice %1, of which %2 is due.")
                              .arg(toQString(v.paymentRelatedToInvoice->invoiceNumber()),
                                   formatters_.display(FieldKind::Currency, Value(v.paymentRelatedToInvoice->totalDue()))));
    date_->setValue(Value(v.paymentDate));
    amount_->setValue(Value(v.paymentAmount));
    note_->setText(toQString(v.paymentNote));
    show();
    raise();
    activateWindow();
    // Focus and select-all on the amount let typing replace the proposed amount directly.
    amount_->setFocus();
    amount_->selectAll();
}

void PaymentSheet::accept() {
    auto date = date_->value();
    auto amount = amount_->value();
    // Refused text keeps the sheet open; nothing is booked.
    if (!date || !date->dateValue() || !amount || !amount->toDecimal()) {
        (!date || !date->dateValue() ? date_ : amount_)->setFocus();
        QApplication::beep();
        return;
    }
    PaymentSheetValues& v = controller_.paymentSheet;
    v.paymentDate = *date->dateValue();
    v.paymentAmount = *amount->toDecimal();
    // An empty note is stored as no note (`nullopt`), not as an empty string.
    v.paymentNote = note_->text().isEmpty() ? std::nullopt : std::optional(toStdString(note_->text()));
    // The values must be written before this call, because the handler works from
    // `controller_.paymentSheet`.
    controller_.addPaymentOKButtonClicked();
}

// Cancel, Escape and the close button all come here. The sheet does not hide itself in this
// method.
void PaymentSheet::reject() { controller_.addPaymentCancelButtonClicked(); }

}  // namespace vantalo
