/*
 * Asks for a starting number and hands it to the company controller's invoice renumbering. The
 * sheet closes only when that call reports success.
 */
#include "sheets/RenumberSheet.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "numbering/InvoiceNumbering.h"

namespace vantalo {

RenumberSheet::RenumberSheet(AppController& app, QWidget* parent) : QDialog(parent), app_(app) {
    setObjectName("renumberSheet");
    setWindowTitle(tr("Renumber Invoices"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Every invoice of this business gets a new number, oldest first, and the business "
                               "and client counters start again from this value."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    // The field starts filled with `numberingtext::defaultStartingValue`. The validator accepts
    // whole numbers from 0 to 999999999.
    start_ = new QLineEdit(QString::number(numberingtext::defaultStartingValue), this);
    start_->setObjectName("startingValue");
    start_->setValidator(new QIntValidator(0, 999999999, start_));
    start_->setAccessibleName(tr("Starting number"));
    form->addRow(tr("Starting number:"), start_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Renumber"));
    layout->addWidget(buttons);
    // `accept` is virtual, so this connection runs `RenumberSheet::accept`, not the base version.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RenumberSheet::accept() {
    // Empty text is allowed and means no starting value. Only non-empty text the validator rejects
    // stops here.
    if (!start_->hasAcceptableInput() && !start_->text().isEmpty()) {
        app_.companyController().endEditing();  // logs and beeps: the field holds no number
        return;
    }
    std::optional<int64_t> start;
    // For example, "1200" passes 1200, and an empty field passes `nullopt`, leaving the choice of
    // start to `regenerateInvoiceNumbers`.
    if (!start_->text().isEmpty()) start = start_->text().toLongLong();
    // Refused or declined: the sheet stays open for another number or Cancel.
    if (!app_.companyController().regenerateInvoiceNumbers(start)) return;
    QDialog::accept();
}

}  // namespace vantalo
