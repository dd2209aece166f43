/*
 * Adds the electronic-invoice rows to the RecordForms of the business editor, the client inspector
 * and the invoice sheet. Each row is bound to an einvoicefield key. Rows whose text must follow a
 * rule get a normalizer-based acceptance check, so refused text is marked instead of stored. It
 * also gives the titles of the e-invoice formats, turns an invoice's e-invoice problems into
 * display lines, and builds the framed label those lines are shown in.
 */
#include "widgets/EInvoiceFormFields.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>

#include "einvoice/EInvoiceFile.h"
#include "einvoice/InvoiceMapping.h"
#include "model/EInvoiceFields.h"
#include "widgets/FormattedLineEdit.h"
#include "widgets/Formatters.h"
#include "widgets/RecordForm.h"

namespace vantalo {

namespace {

// Translates every string of this file within the one "EInvoiceFields" context.
QString tr(const char* text) { return QCoreApplication::translate("EInvoiceFields", text); }

using Normalizer = einvoicefield::Normalizer;

// Adds a line whose text is accepted only when the normalizer returns a value for it; otherwise
// the field shows the refusal text. The normalizer is captured by value, so the check stays valid
// after this call returns.
FormattedLineEdit* addChecked(RecordForm& form, QFormLayout* layout, const QString& label, const char* key,
                              Normalizer normalize, const QString& refusal, const QString& placeholder = {}) {
    FormattedLineEdit* line = form.addLine(layout, label, key);
    line->setAcceptance([normalize](const QString& text) { return normalize(text.toStdString()).has_value(); },
                        refusal);
    if (!placeholder.isEmpty()) line->setPlaceholderText(placeholder);
    return line;
}

// The empty key stands for "Not set". The same list serves the business's default format and the
// client's format.
std::vector<RecordForm::Choice> formatChoices() {
    return {{"", tr("Not set")},
            {"none", tr("None (PDF only)")},
            {"facturx", tr("Factur-X / ZUGFeRD (PDF with XML)")},
            {"xrechnung", tr("XRechnung (XML)")},
            {"ubl", tr("Peppol BIS (UBL XML)")}};
}

void addCurrency(RecordForm& form, QFormLayout* layout) {
    // The placeholder shows in the field while it is empty.
    addChecked(form, layout, tr("Currency"), einvoicefield::currencyCode, einvoicefield::currencyText,
               tr("Not a three-letter currency code like EUR"), tr("From your region's settings"));
}

void addElectronicAddress(RecordForm& form, QFormLayout* layout) {
    form.addLine(layout, tr("Electronic Address"), einvoicefield::electronicAddress)
        ->setPlaceholderText(tr("Where e-invoices are delivered, usually an e-mail address"));
    // Both the business and the client get these same two address rows.
    form.addLine(layout, tr("Address Scheme"), einvoicefield::electronicAddressScheme)->setPlaceholderText("EM");
}

}  // namespace

void addBusinessEInvoiceFields(RecordForm& form, QFormLayout* layout) {
    using namespace einvoicefield;
    // The VAT ID is checked against the VAT-identifier rule, and the IBAN and BIC further down
    // against their own rules.
    addChecked(form, layout, tr("VAT ID"), vatID, vatIdentifier,
               tr("Not a VAT identifier: its country code first, like DE123456789"));
    form.addLine(layout, tr("Tax Number"), taxNumber);
    // The empty key leaves the VAT regime not set; its label reads as charged.
    form.addChoice(layout, tr("VAT"), vatRegime,
                   {{"", tr("Not set (charged)")},
                    {"standard", tr("Charged")},
                    {"smallBusiness", tr("Small business, exempt")}});
    form.addLine(layout, tr("Exemption Text"), vatExemptionText)
        ->setPlaceholderText(tr("Why no VAT is charged, printed on exempt invoices"));
    addChecked(form, layout, tr("IBAN"), iban, ibanText, tr("Not an IBAN: its check digits are wrong"));
    addChecked(form, layout, tr("BIC"), bic, bicText, tr("Not a BIC: 8 or 11 letters and digits"));
    form.addLine(layout, tr("Account Holder"), accountHolder);
    addElectronicAddress(form, layout);
    form.addLine(layout, tr("Contact Name"), contactName);
    form.addLine(layout, tr("Contact Phone"), contactPhone);
    form.addLine(layout, tr("Contact E-mail"), contactEmail);
    addCurrency(form, layout);
    form.addChoice(layout, tr("Default Format"), einvoiceFormat, formatChoices());
}

void addClientEInvoiceFields(RecordForm& form, QFormLayout* layout) {
    using namespace einvoicefield;
    // For the client, the format choice comes first, ahead of its VAT ID and references.
    form.addChoice(layout, tr("E-Invoice Format"), einvoiceFormat, formatChoices());
    addChecked(form, layout, tr("VAT ID"), buyerVatID, vatIdentifier,
               tr("Not a VAT identifier: its country code first, like FR12345678901"));
    form.addLine(layout, tr("Buyer Reference"), buyerReference)
        ->setPlaceholderText(tr("The Leitweg-ID for German public clients"));
    addElectronicAddress(form, layout);
}

void addInvoiceEInvoiceFields(RecordForm& form, QFormLayout* left, QFormLayout* right) {
    using namespace einvoicefield;
    // Invoice rows are split over two layouts: the type, the references and the service dates on
    // the left, the tax categories and the currency on the right.
    form.addChoice(left, tr("Type"), invoiceTypeCode, {{"380", tr("Invoice")}, {"381", tr("Credit Note")}});
    form.addLine(left, tr("Credits Invoice"), precedingInvoiceNumber)
        ->setPlaceholderText(tr("The number a credit note corrects"));
    form.addLine(left, tr("Buyer Reference"), buyerReference)->setPlaceholderText(tr("The client's, when empty"));
    form.addLine(left, tr("Order Reference"), orderReference);
    // The three date rows share one refusal text and the placeholder "YYYY-MM-DD".
    const QString notADate = tr("Not a date: type it as YYYY-MM-DD");
    addChecked(form, left, tr("Service Date"), serviceDate, calendarDateText, notADate, "YYYY-MM-DD");
    addChecked(form, left, tr("Service From"), servicePeriodStart, calendarDateText, notADate, "YYYY-MM-DD");
    addChecked(form, left, tr("Service Until"), servicePeriodEnd, calendarDateText, notADate, "YYYY-MM-DD");
    // One category list serves both tax lines. Its empty key is labelled as the standard rate.
    const std::vector<RecordForm::Choice> categories{
        {"", tr("Not set (standard rate)")}, {"S", tr("S \u2013 standard rate")}, {"Z", tr("Z \u2013 zero rated")},
        {"E", tr("E \u2013 exempt")},       {"AE", tr("AE \u2013 reverse charge")},
        {"K", tr("K \u2013 intra-community supply")}, {"G", tr("G \u2013 export outside the EU")},
        {"O", tr("O \u2013 outside the scope of VAT")}};
    form.addChoice(right, tr("Tax 1 Category"), tax1Category, categories);
    form.addLine(right, tr("Tax 1 Exemption"), tax1ExemptionReason);
    form.addChoice(right, tr("Tax 2 Category"), tax2Category, categories);
    form.addLine(right, tr("Tax 2 Exemption"), tax2ExemptionReason);
    addCurrency(form, right);
}

QString eInvoiceFormatTitle(einvoice::Format format) {
    // Covers each enumerator; a value outside them yields an empty string.
    switch (format) {
    case einvoice::Format::FacturX: return tr("Factur-X");
    case einvoice::Format::XRechnung: return tr("XRechnung");
    case einvoice::Format::UBL: return tr("Peppol BIS (UBL)");
    case einvoice::Format::XRechnungUBL: return tr("XRechnung (UBL)");
    }
    return {};
}

QStringList eInvoiceProblemLines(const DXInvoice& invoice) {
    QStringList lines;
    auto format = einvoice::requestedFormat(invoice);
    // An invoice without a requested format yields no lines.
    if (!format) return lines;
    for (const auto& p : einvoice::problems(invoice, *format))
        lines << (p.isError() ? tr("Needed: %1") : tr("Note: %1")).arg(toQString(p.text));
    return lines;
}

QLabel* makeEInvoiceNotice(QWidget* parent, const char* objectName) {
    auto* notice = new QLabel(parent);
    notice->setObjectName(objectName);
    notice->setWordWrap(true);
    // Plain text keeps problem texts from being read as rich text, and the text stays selectable
    // so it can be copied.
    notice->setTextFormat(Qt::PlainText);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->setFrameShape(QFrame::StyledPanel);
    // The margin is a third of a line's height, using integer division: a 15-pixel font gives 5
    // pixels.
    notice->setMargin(notice->fontMetrics().height() / 3);
    notice->setBackgroundRole(QPalette::ToolTipBase);
    notice->setForegroundRole(QPalette::ToolTipText);
    notice->setAutoFillBackground(true);
    // The label starts hidden; the caller shows it once there are lines to display.
    notice->hide();
    return notice;
}

}  // namespace vantalo
