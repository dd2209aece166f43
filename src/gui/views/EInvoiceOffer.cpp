/*
 * Adds the e-invoice parts to an invoice view: a notice label listing what blocks the client's
 * format, a Save action, and a hook the invoice controller calls when mailing. The constructor
 * installs mailFilesFor on the controller, and the destructor clears it again, so the controller
 * never calls into a destroyed object. The format is taken from the client's requested format,
 * then the invoice's preferred one; save alone falls back to Factur-X. Errors and user choices go
 * through the UserInterface alerts.
 */
#include "views/EInvoiceOffer.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "DesktopChooser.h"
#include "app/AppController.h"
#include "einvoice/EInvoiceFile.h"
#include "einvoice/InvoiceMapping.h"
#include "model/DXInvoice.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"
#include "widgets/EInvoiceFormFields.h"
#include "widgets/Formatters.h"

namespace vantalo {

namespace {

// Only problems flagged as errors are kept, one per line, and warnings are dropped. An empty
// result means nothing blocks the e-invoice.
QString joined(const std::vector<einvoice::Problem>& problems) {
    QStringList lines;
    for (const auto& p : problems)
        if (p.isError()) lines << toQString(p.text);
    return lines.join("\n");
}

}  // namespace

EInvoiceOffer::EInvoiceOffer(AppController& app, DesktopChooser& chooser, UserInterface& ui, QWidget* view)
    : QObject(view), app_(app), chooser_(chooser), ui_(ui), view_(view) {
    problems_ = makeEInvoiceNotice(view, "einvoiceProblems");

    save_ = new QAction(QIcon::fromTheme("document-save-as"), tr("Save E-Invoice\u2026"), view);
    save_->setObjectName("saveEInvoiceAction");
    connect(save_, &QAction::triggered, this, [this] {
        // Acts on whichever invoice the controller has selected when the action fires, and does
        // nothing when none is.
        if (auto invoice = app_.invoiceController().selectedInvoice()) save(*invoice);
    });
    app_.invoiceController().mailFilesFor = [this](DXInvoice& invoice) { return mailFilesFor(invoice); };
}

EInvoiceOffer::~EInvoiceOffer() { app_.invoiceController().mailFilesFor = nullptr; }

void EInvoiceOffer::showFor(const DXInvoice* invoice) {
    auto requested = invoice ? einvoice::requestedFormat(*invoice) : std::nullopt;
    // The action names the requested format, else the preferred one; with no invoice or no format
    // it keeps its generic title.
    auto format = requested ? requested : (invoice ? einvoice::preferredFormat(*invoice) : std::nullopt);
    save_->setText(format ? tr("Save as %1\u2026").arg(eInvoiceFormatTitle(*format)) : tr("Save E-Invoice\u2026"));
    const QStringList lines = invoice ? eInvoiceProblemLines(*invoice) : QStringList();
    // No problem lines means the notice is hidden and the label text is left as it was.
    if (lines.isEmpty()) {
        problems_->hide();
        return;
    }
    problems_->setText(tr("The client takes %1 e-invoices. For this invoice:").arg(eInvoiceFormatTitle(*requested)) + "\n" +
                       lines.join("\n"));
    problems_->show();
}

void EInvoiceOffer::save(DXInvoice& invoice) {
    auto format = einvoice::requestedFormat(invoice);
    if (!format) format = einvoice::preferredFormat(invoice);
    if (!format) format = einvoice::Format::FacturX;
    // Refused before the person chooses a place, with every reason at once.
    auto problems = einvoice::problems(invoice, *format);
    // Any single error problem stops the save, and all of them are listed together in one alert.
    if (QString missing = joined(problems); !missing.isEmpty()) {
        ui_.runAlert({toStdString(tr("Invoice %1 cannot be saved as %2 yet.")
                                      .arg(toQString(invoice.invoiceNumber()), eInvoiceFormatTitle(*format))),
                      toStdString(missing), {"OK"}, false, Alert::Style::Warning});
        return;
    }
    // The suggested file sits in the documents folder under the name einvoice builds for this
    // invoice and format.
    const std::string start = app_.services().paths.documentsFolder() + "/" +
                              einvoice::eInvoiceFileName(invoice, *format, *format == einvoice::Format::FacturX);
    auto path = chooser_.chooseFileToSave(toStdString(tr("Save E-Invoice")), start);
    if (!path) return;
    einvoice::EInvoiceFile file = einvoice::makeEInvoiceFile(app_.invoiceController(), invoice, *format, archiver_,
                                                             app_.services().settings);
    // Copied so the file writer can replace it with its own error, while a missing byte buffer
    // still reports the error from building the file.
    std::string error = file.error;
    // The write is attempted only when bytes exist; either failure ends in the same critical
    // alert.
    if (!file.bytes || !app_.services().files.writeFileAtomically(*path, *file.bytes, error)) {
        ui_.runAlert({toStdString(tr("The e-invoice could not be saved.")), error, {"OK"}, false,
                      Alert::Style::Critical});
        return;
    }
    // The confirmation appears only when the view sits in a QMainWindow, and it shows for eight
    // seconds.
    if (auto* main = qobject_cast<QMainWindow*>(view_->window()))
        main->statusBar()->showMessage(tr("Saved %1").arg(toQString(*path)), 8000);
}

// Returns empty MailFiles when the client asked for no format, so the mail goes out unchanged.
// nullopt means the send is cancelled. A built e-invoice either replaces the PDF, when it is a PDF
// itself, or is attached beside it under its own file name.
std::optional<InvoiceViewController::MailFiles> EInvoiceOffer::mailFilesFor(DXInvoice& invoice) {
    InvoiceViewController::MailFiles files;
    auto format = einvoice::requestedFormat(invoice);
    if (!format) return files;
    einvoice::EInvoiceFile file = einvoice::makeEInvoiceFile(app_.invoiceController(), invoice, *format, archiver_,
                                                             app_.services().settings);
    if (!file.bytes) {
        // The client asked for an e-invoice: a PDF alone goes only when the person says so.
        QString why = joined(file.problems);
        // When no error problems explain the failure, the builder's own error text is shown
        // instead.
        if (why.isEmpty()) why = toQString(file.error);
        const std::string pdfOnly = toStdString(tr("Send the PDF Only"));
        const std::string cancel = toStdString(tr("Cancel"));
        Alert alert{toStdString(tr("The %1 e-invoice for invoice %2 cannot be made.")
                                    .arg(eInvoiceFormatTitle(*format), toQString(invoice.invoiceNumber()))),
                    toStdString(why), {cancel, pdfOnly}, false, Alert::Style::Warning};
        // Any answer other than the PDF-only button, Cancel included, stops the mail; the PDF-only
        // answer sends with no e-invoice attached.
        if (chosenButton(alert, ui_.runAlert(alert)) != pdfOnly) return std::nullopt;
        return files;
    }
    if (file.isPdf)
        files.pdf = std::move(file.bytes);
    else
        files.more.emplace_back(file.fileName, std::move(*file.bytes));
    return files;
}

}  // namespace vantalo
