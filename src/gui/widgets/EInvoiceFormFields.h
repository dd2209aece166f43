#pragma once

#include <QString>
#include <QStringList>

#include "einvoice/EInvoice.h"

class QFormLayout;
class QLabel;
class QWidget;

namespace vantalo {

class DXInvoice;
class RecordForm;

// The electronic-invoice fields as the business editor, the client inspector and
// the invoice sheet show them. Each writes its record's property, so an edit is
// tracked and undone like any other; text a field's rule refuses (an IBAN whose
// check digits are wrong) stays marked in the field instead of being stored.
void addBusinessEInvoiceFields(RecordForm& form, QFormLayout* layout);
void addClientEInvoiceFields(RecordForm& form, QFormLayout* layout);
void addInvoiceEInvoiceFields(RecordForm& form, QFormLayout* left, QFormLayout* right);

// "XRechnung", "Peppol BIS (UBL)", …
QString eInvoiceFormatTitle(einvoice::Format format);
// What the format the client chose still needs of the invoice, a line a finding
// ("Needed: …", "Note: …"); none when the client chose no e-invoices.
QStringList eInvoiceProblemLines(const DXInvoice& invoice);
// The framed note that shows those lines, hidden until there are some; in the
// tool tip's colours, which read well on light and dark desktops alike.
QLabel* makeEInvoiceNotice(QWidget* parent, const char* objectName);

}  // namespace vantalo
