/*
 * Publishes an invoice through a window-modal sheet that mirrors `controller_.publishSheet`.
 * `open` copies the controller's proposals into the fields and shows a notice when the invoice's
 * e-invoice data is incomplete. Editing the sent date asks the controller for a new proposed due
 * date. `accept` checks the fields, writes them back and calls the controller's OK handler.
 * `reject` calls its cancel handler.
 */
#include "sheets/PublishSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/InvoiceViewController.h"
#include "einvoice/EInvoiceFile.h"
#include "model/DXInvoice.h"
#include "widgets/EInvoiceFormFields.h"
#include "widgets/FormattedLineEdit.h"

namespace vantalo {

PublishSheet::PublishSheet(InvoiceViewController& controller, const Formatters& formatters, QWidget* parent)
    : QDialog(parent), controller_(controller), formatters_(formatters) {
    setObjectName("publishSheet");
    setWindowTitle(tr("Publish Invoice"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    einvoiceProblems_ = makeEInvoiceNotice(this, "publishEInvoiceProblems");
    layout->addWidget(einvoiceProblems_);

    auto* form = new QFormLayout;
    sent_ = new FormattedLineEdit(formatters, FieldKind::Date, this);
    sent_->setObjectName("sentDateForPublish");
    sent_->setAccessibleName(tr("Sent date"));
    due_ = new FormattedLineEdit(formatters, FieldKind::Date, this);
    due_->setObjectName("dueDateForPublish");
    due_->setAccessibleName(tr("Due date"));
    due_->setPlaceholderText(tr("No due date"));
    dueOnReceipt_ = new QCheckBox(tr("Due on receipt"), this);
    dueOnReceipt_->setObjectName("dueOnReceiptForPublish");
    followUp_ = new QComboBox(this);
    followUp_->setObjectName("publishFollowUp");
    followUp_->setAccessibleName(tr("Then"));
    // Each follow-up entry carries its `PublishFollowUp` value as item data. `showValues` selects
    // an entry by that data, and `accept` reads the value back, so the labels and their order can
    // change freely.
    followUp_->addItem(tr("Only publish"), int(PublishFollowUp::None));
    followUp_->addItem(tr("Print it"), int(PublishFollowUp::Print));
    followUp_->addItem(tr("Open it in the PDF viewer"), int(PublishFollowUp::Preview));
    followUp_->addItem(tr("E-mail it to the client"), int(PublishFollowUp::Email));
    followUp_->addItem(tr("Save it as a PDF file"), int(PublishFollowUp::Save));
    form->addRow(tr("Sent:"), sent_);
    form->addRow(tr("Due:"), due_);
    form->addRow(QString(), dueOnReceipt_);
    form->addRow(tr("Then:"), followUp_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* publish = buttons->addButton(tr("Publish"), QDialogButtonBox::AcceptRole);
    publish->setObjectName("publishButton");
    publish->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancelButton");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PublishSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PublishSheet::reject);
    // `editingFinished` also fires when focus merely leaves the field, which is why
    // `sentDateEdited` checks `isModified` first.
    connect(sent_, &QLineEdit::editingFinished, this, &PublishSheet::sentDateEdited);
    // Due on receipt and an explicit due date exclude each other, so the date field is greyed
    // while the box is checked.
    connect(dueOnReceipt_, &QCheckBox::toggled, this, [this](bool on) { due_->setEnabled(!on); });
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

void PublishSheet::showValues() {
    const PublishSheetValues& v = controller_.publishSheet;
    if (v.invoice)
        summary_->setText(tr("Publishing books a charge of %1 for invoice %2 on the client's balance.")
                              .arg(formatters_.display(FieldKind::Currency, Value(v.invoice->totalCost())),
                                   toQString(v.invoice->invoiceNumber())));
    // Told before the invoice goes out, while it can still be mended.
    const QStringList problems = v.invoice ? eInvoiceProblemLines(*v.invoice) : QStringList();
    // The notice text is only set when the client asks for an e-invoice format and problems exist.
    // The line below shows or hides the notice by problems alone.
    if (auto format = v.invoice ? einvoice::requestedFormat(*v.invoice) : std::nullopt; format && !problems.isEmpty())
        einvoiceProblems_->setText(tr("The client takes %1 e-invoices; this one is not complete:")
                                       .arg(eInvoiceFormatTitle(*format)) + "\n" + problems.join("\n"));
    einvoiceProblems_->setVisible(!problems.isEmpty());
    sent_->setValue(Value(v.sentDateForPublish));
    due_->setValue(Value(v.dueDateForPublish));
    dueOnReceipt_->setChecked(v.dueOnReceiptForPublish);
    // This is set directly as well, because `setChecked` emits `toggled` only when the state
    // changes.
    due_->setEnabled(!v.dueOnReceiptForPublish);
    followUp_->setCurrentIndex(followUp_->findData(int(v.followUp)));
}

void PublishSheet::open() {
    showValues();
    show();
    raise();
    activateWindow();
    sent_->setFocus();
}

void PublishSheet::sentDateEdited() {
    // Clearing the modified flag makes a second `editingFinished` with no new typing do nothing.
    if (!sent_->isModified()) return;
    sent_->setModified(false);
    auto value = sent_->value();
    const Date* date = value ? value->dateValue() : nullptr;
    // Text that does not read as a date leaves the controller and the due field untouched.
    if (!date) return;
    // The proposed due date follows the sent date, as when the sheet opened.
    const bool dueTyped = due_->isModified();
    std::optional<Value> typedDue = due_->value();
    controller_.setSentDateForPublish(*date);
    // An untouched due field shows the controller's new proposal. A due date the person typed is
    // put back, so their entry wins over the proposal. Typed text that does not parse yields no
    // value and is left as it is.
    if (!dueTyped) due_->setValue(Value(controller_.publishSheet.dueDateForPublish));
    else if (typedDue) due_->setValue(*typedDue);
}

void PublishSheet::accept() {
    // A field holding text its formatter refuses keeps the sheet open.
    for (FormattedLineEdit* field : {sent_, due_})
        if (field->isEnabled() && field->isRefused()) {
            field->setFocus();
            QApplication::beep();
            return;
        }
    PublishSheetValues& v = controller_.publishSheet;
    auto sent = sent_->value();
    // The sent date is required. The due date below is optional, and any non-date there becomes no
    // due date.
    if (!sent || !sent->dateValue()) {
        sent_->setFocus();
        QApplication::beep();
        return;
    }
    v.sentDateForPublish = *sent->dateValue();
    auto due = due_->value();
    v.dueDateForPublish = due && due->dateValue() ? std::optional(*due->dateValue()) : std::nullopt;
    v.dueOnReceiptForPublish = dueOnReceipt_->isChecked();
    // Due on receipt always wins: a due date read from the field is dropped. For example, with the
    // box checked and a date typed earlier, `dueDateForPublish` ends up empty.
    if (v.dueOnReceiptForPublish) v.dueDateForPublish.reset();
    v.followUp = static_cast<PublishFollowUp>(followUp_->currentData().toInt());
    // The handler reads the values just written.
    controller_.publishSelectedInvoiceOKButtonClicked();
}

void PublishSheet::reject() { controller_.publishSelectedInvoiceCancelButtonClicked(); }

}  // namespace vantalo
