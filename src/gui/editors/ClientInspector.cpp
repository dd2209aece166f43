/*
 * Shows and edits the client that the company controller reports as selected, in a tool window
 * built around one RecordForm whose fields are spread over Contact, Defaults and E-Invoicing tabs.
 * refresh is the one place that reads the selection. When the selected client object differs from
 * the one shown, it rebinds the form; otherwise it only redraws it. It then sets the title, the
 * active box, the balance and whether the tabs can be used. Form edits report a change to the
 * controller and refresh again, while the active box and scheme button only emit signals for
 * whoever listens.
 */
#include "editors/ClientInspector.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "editors/AddressBookLink.h"
#include "model/DXCompany.h"
#include "widgets/CompanyFields.h"
#include "widgets/EInvoiceFormFields.h"
#include "widgets/Formatters.h"
#include "widgets/RecordForm.h"
#include "widgets/ViewHeader.h"
#include "widgets/CloseKeys.h"

namespace vantalo {

ClientInspector::ClientInspector(AppController& app, const Formatters& formatters, DesktopChooser& chooser,
                                 QWidget* parent)
    : QWidget(parent, Qt::Tool), app_(app), formatters_(formatters) {
    closeWithEscapeAndCloseKey(this);
    setObjectName("clientInspector");
    setWindowTitle(tr("Client Inspector"));
    // The form must exist before any page is built, because the field helpers below add their rows
    // to it and refresh binds the selected client to it.
    form_ = new RecordForm(formatters, this);
    auto* layout = new QVBoxLayout(this);
    title_ = makeViewHeader(this);
    layout->addWidget(title_);
    auto* status = new QHBoxLayout;
    active_ = new QCheckBox(tr("Active client"), this);
    active_->setObjectName("activeClient");
    balance_ = new QLabel(this);
    balance_->setObjectName("inspectorBalance");
    status->addWidget(active_);
    status->addStretch();
    status->addWidget(balance_);
    layout->addLayout(status);

    tabs_ = new QTabWidget(this);
    auto* contactScroll = new QScrollArea(tabs_);
    contactScroll->setWidgetResizable(true);
    auto* contact = new QWidget(contactScroll);
    auto* contactForm = new QFormLayout(contact);
    addContactFields(*form_, contactForm);
    auto* cardRow = new QHBoxLayout;
    auto* link = new QPushButton(tr("Address Book Card\u2026"), contact);
    auto* open = new QPushButton(tr("Open Address Book"), contact);
    cardRow->addWidget(link);
    cardRow->addWidget(open);
    cardRow->addStretch();
    contactForm->addRow(tr("Address book:"), cardRow);
    contactScroll->setWidget(contact);
    tabs_->addTab(contactScroll, tr("Contact"));

    auto* defaults = new QWidget(tabs_);
    auto* defaultsForm = new QFormLayout(defaults);
    addDefaultFields(*form_, defaultsForm);
    // Stored under the record key nextInvoiceNumber; the range lets the counter go as low as
    // -999999999 and as high as 999999999.
    form_->addInteger(defaultsForm, tr("Next Client Number"), "nextInvoiceNumber", -999999999, 999999999);
    auto* scheme = new QPushButton(tr("Edit Invoice Number Scheme\u2026"), defaults);
    defaultsForm->addRow(QString(), scheme);
    tabs_->addTab(defaults, tr("Defaults"));

    auto* einvoiceScroll = new QScrollArea(tabs_);
    einvoiceScroll->setWidgetResizable(true);
    auto* einvoice = new QWidget(einvoiceScroll);
    auto* einvoiceForm = new QFormLayout(einvoice);
    auto* einvoiceIntro = new QLabel(tr("The format this client's accounts take invoices in, and what its invoices "
                                        "must name. Publishing and e-mail then include the e-invoice."),
                                     einvoice);
    einvoiceIntro->setWordWrap(true);
    einvoiceForm->addRow(einvoiceIntro);
    addClientEInvoiceFields(*form_, einvoiceForm);
    einvoiceScroll->setWidget(einvoice);
    tabs_->addTab(einvoiceScroll, tr("E-Invoicing"));
    layout->addWidget(tabs_);

    connect(active_, &QCheckBox::clicked, this, [this] { emit activeStatusToggled(); });
    connect(scheme, &QPushButton::clicked, this, [this] { emit showSchemeEditor(); });
    connect(link, &QPushButton::clicked, this, [this] {
        auto client = app_.companyController().selectedClient();
        // With no selected client the button beeps and does nothing else; the return only ends the
        // lambda after the beep.
        if (!client) return app_.services().ui.beep();
        // Refreshes only when linking reports success, so the linked card's values appear in the
        // form.
        if (linkCompanyToAddressBookCard(this, app_, *client)) refresh();
    });
    connect(open, &QPushButton::clicked, this, [this, &chooser] { openAddressBook(app_, chooser); });
    // Runs after any field edit: the controller's onChange hook is optional and, when set, is
    // passed "clientList" before the window redraws.
    form_->didEdit = [this](const std::string&) {
        if (app_.companyController().onChange) app_.companyController().onChange("clientList");
        refresh();
    };
    // Sized in font units, 90 average characters wide and 44 lines high, so the window scales with
    // the system font.
    const int em = fontMetrics().averageCharWidth();
    resize(em * 90, fontMetrics().height() * 44);
    // Fills every control from the current selection before the window is first shown.
    refresh();
}

void ClientInspector::showAndRaise() {
    // Refreshes first because the selection may have changed while the window was hidden.
    refresh();
    show();
    raise();
    activateWindow();
}

void ClientInspector::focusName() {
    // Index 0 is the Contact tab, the first one added; if no child carries the object name
    // "companyName", focus stays where it was.
    tabs_->setCurrentIndex(0);
    if (auto* name = findChild<QLineEdit*>("companyName")) {
        name->setFocus(Qt::OtherFocusReason);
        name->selectAll();
    }
}

void ClientInspector::refresh() {
    auto client = app_.companyController().selectedClient();
    // Compares raw pointers: a different client, or none, is bound anew with setRecord; the same
    // client only has its values redrawn.
    if (form_->record().get() != client.get())
        form_->setRecord(client);
    else
        form_->refresh();
    title_->setText(client ? toQString(client->sourceListDescription()) : tr("No Client Selected"));
    active_->setEnabled(client != nullptr);
    active_->setChecked(client && client->isActiveClient());
    // No client, or a client with no balance, leaves the label empty rather than showing a zero
    // amount.
    auto balance = client ? client->clientBalance() : std::nullopt;
    balance_->setText(balance ? tr("Balance: %1").arg(formatters_.display(FieldKind::Currency, Value(*balance)))
                              : QString());
    // With no client the tabs are disabled, so no field can be edited without a record behind it.
    tabs_->setEnabled(client != nullptr);
}

}  // namespace vantalo
