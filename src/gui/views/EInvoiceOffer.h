#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "QpdfArchiver.h"
#include "controllers/InvoiceViewController.h"

class QAction;
class QLabel;
class QWidget;

namespace vantalo {

class AppController;
class DesktopChooser;
class DXInvoice;
class UserInterface;

// The e-invoice side of the Invoices view: a line over the PDF telling what the
// client's format still needs, the command that saves the e-invoice, and the
// e-invoice a mail to the client carries (a Factur-X PDF instead of the plain
// one, or the XML beside it).
class EInvoiceOffer : public QObject {
    Q_OBJECT
public:
    EInvoiceOffer(AppController& app, DesktopChooser& chooser, UserInterface& ui, QWidget* view);
    ~EInvoiceOffer() override;

    QLabel* problemLine() const { return problems_; }
    QAction* saveAction() const { return save_; }
    // Shows what the invoice's e-invoice still needs and names its format in the command.
    void showFor(const DXInvoice* invoice);
    // Asks where, then writes the e-invoice in the client's format (Factur-X when it chose none).
    void save(DXInvoice& invoice);

private:
    std::optional<InvoiceViewController::MailFiles> mailFilesFor(DXInvoice& invoice);

    AppController& app_;
    DesktopChooser& chooser_;
    UserInterface& ui_;
    QWidget* view_;
    QLabel* problems_;
    QAction* save_;
    QpdfArchiver archiver_;
};

}  // namespace vantalo
