#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/RecordContext.h"
#include "numbering/InvoiceNumbering.h"
#include "store/ChangeTracker.h"
#include "store/RecordList.h"
#include "templates/DXTemplateBundle.h"
#include "controllers/SettingKeys.h"

namespace vantalo {

class AlertSuppression;
class HtmlPrinter;
class TemplateEngineDelegate;
struct PrintResult;
class Clock;
class DXCompany;
class DXTransaction;
class Logger;
class MailHandoff;
class Paths;
class Settings;
class TransactionViewController;
class UndoManager;
class UserInterface;

namespace invoicecontrollertext {
inline constexpr const char* createInvoice = "Create Invoice";
inline constexpr const char* deleteInvoice = "Delete Invoice";
inline constexpr const char* createLineItemBlueprint = "Create Line Item Blueprint";
inline constexpr const char* deleteLineItemBlueprint = "Delete Line Item Blueprint";
inline constexpr const char* noClientSelected = "Can not make new invoice when no client is selected";
inline constexpr const char* unableToEndEditing = "Unable to end editing";
inline constexpr const char* transactionNote = "Re: Invoice Number: %@";
inline constexpr const char* deleteInvoiceQuestion = "Delete invoice %@?";
inline constexpr const char* deleteInvoiceInformative = "Are you sure you want to delete the invoice %@?";
inline constexpr const char* decrementQuestion = "Decrement the next client and business invoice numbers?";
inline constexpr const char* decrementInformative =
    "When this invoice was created it incremented the 'next invoice numbers'. To keep your invoice number series "
    "intact you may want to decrement the numbers with this deletion.";
inline constexpr const char* decrement = "Decrement";
inline constexpr const char* deleteAndDecrement = "Delete and Decrement";
inline constexpr const char* keepNumbers = "Keep Numbers";
inline constexpr const char* notDecremented = "The next invoice numbers were not lowered.";
inline constexpr const char* notDecrementedInformative =
    "Lowering them would make the next invoice number %@, a number an invoice of this business already has.";
inline constexpr const char* cannotRenumber = "Can not renumber invoices.";
inline constexpr const char* negativeStartingValue = "The starting number must be 0 or more.";
inline constexpr const char* startingValueTooLarge =
    "The starting number is so large that the invoice numbers would pass the largest number there is.";
inline constexpr const char* counterAtLargest = "Can not draw an invoice number: a next invoice number is at its largest value";
inline constexpr const char* counterAtLargestInformative =
    "The next invoice number of %@ or of its business is at the largest number there is. Lower it (or renumber the "
    "business's invoices) to make new invoices.";
inline constexpr const char* renumberPublishedQuestion = "Renumber published invoices?";
inline constexpr const char* renumberPublishedInformative =
    "%@ invoices of this business were already published, so their numbers were sent to clients. Renumbering "
    "gives them new numbers.";
inline constexpr const char* renumber = "Renumber";
inline constexpr const char* deleteLineItemQuestion = "Delete Line Item %@?";
inline constexpr const char* deleteLineItemInformative = "Are you sure you want to delete the invoice line item %@?";
inline constexpr const char* deleteButton = "Delete";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* ok = "OK";
inline constexpr const char* cannotCreateNewInvoice = "Can not create new invoice.";
inline constexpr const char* cannotCreateNewInvoiceInformative =
    "Please make sure you are in the Invoice view with a client selected in the source list. Alternatively, use "
    "this tool while editing an existing invoice.";
// The names of the follow-up actions of publishing.
inline constexpr const char* print = "Print";
inline constexpr const char* preview = "Preview";
inline constexpr const char* email = "Email";
inline constexpr const char* save = "Save";
inline constexpr const char* invoiceView = "Invoices";
// Our own log lines for commands the menus would not have offered.
inline constexpr const char* noInvoiceSelected = "Can not %@ when no invoice is selected";
inline constexpr const char* cannotBePublished = "Can not publish invoice %@ with the status %@";
inline constexpr const char* figuresNotExact = "Can not publish invoice %@: %@";
inline constexpr const char* cannotAddPayment = "Can not add a payment to invoice %@ with the status %@";
inline constexpr const char* sheetNotOpen = "The %@ sheet is not open";
inline constexpr const char* clientMissing = "Can not %@: the client of invoice %@ is missing";
inline constexpr const char* paymentAmountNotANumber = "Can not add a payment whose amount is not a number";
inline constexpr const char* noActiveBusiness = "Can not make new line item blueprint when no business is active";
inline constexpr const char* noPDFToMail = "Can not mail invoice %@: its PDF could not be written to %@";
inline constexpr const char* noMailHandoff = "No mail program hand-off is available";
inline constexpr const char* missingTemplate = "Could not find an Invoice Template named '%@'.";
inline constexpr const char* missingTemplateInformative =
    "The template for this invoice could not be found. The default template will now be used instead.";
inline constexpr const char* defaultTemplate = "Redur Odiz";
// Our own log line for a PDF that could not be made or cached.
inline constexpr const char* noPDF = "Could not make the PDF of invoice %@: %@";
inline constexpr const char* followUpNotRun = "The PDF of invoice %@ could not be made.";
inline constexpr const char* followUpNotRunInformative =
    "The invoice was published, but \"%@\" was not done: %@. Choose it again from the publish actions once the "
    "PDF is shown.";
}  // namespace invoicecontrollertext

// The settings the invoice view reads.
// What runs once a published invoice's fresh PDF exists.
enum class PublishFollowUp { None, Print, Preview, Email, Save };
// The follow-up's own name ("Print", "Preview", "Email", "Save"); none for None.
const char* publishFollowUpName(PublishFollowUp followUp);

// The publish sheet's values, the person's from opening until confirmed or cancelled.
struct PublishSheetValues {
    std::shared_ptr<DXInvoice> invoice;      // the invoice the sheet was filled for; none: closed
    Date sentDateForPublish{};
    std::optional<Date> dueDateForPublish;   // none: no due date
    bool dueOnReceiptForPublish = true;
    PublishFollowUp followUp = PublishFollowUp::None;
};

// The payment sheet's values, likewise.
struct PaymentSheetValues {
    std::shared_ptr<DXInvoice> paymentRelatedToInvoice;  // none: closed
    Date paymentDate{};
    Decimal paymentAmount;                                // not a number: refused at confirmation
    std::optional<std::string> paymentNote;
};

// The questions of the invoice commands, by a name that never changes with their
// wording (the command-line tool answers them by it).
namespace invoicequestion {
inline constexpr const char* deleteInvoice = "deleteInvoice";
inline constexpr const char* decrementInvoiceNumbers = "decrementInvoiceNumbers";
inline constexpr const char* deleteLineItem = "deleteLineItem";
}  // namespace invoicequestion

// The invoice registry: owns every invoice (deleted ones too) and the line item
// blueprints, answers lookups by uuid, client and business, and runs the
// follow-ups of every change of an invoice or of one of its rows.
class InvoiceViewController : public InvoiceLookup {
public:
    using PublishFollowUp = vantalo::PublishFollowUp;
    struct Services {
        UndoManager& undoManager;
        const bool& finishedLoading;  // the application's flag
        const RecordContext& context;
        Logger& logger;
        const Clock& clock;
        UserInterface& ui;
        AlertSuppression& alerts;
        const Settings& settings;
        const Paths& paths;
        // Publishing books its charge and the payment sheet its payment here.
        TransactionViewController& transactions;
        MailHandoff* mailHandoff = nullptr;  // none: mailing logs that no script can run
    };
    explicit InvoiceViewController(Services services);
    ~InvoiceViewController() override;
    InvoiceViewController(const InvoiceViewController&) = delete;
    InvoiceViewController& operator=(const InvoiceViewController&) = delete;

    // The list.
    RecordList<DXInvoice>& invoiceList() { return invoices_; }
    const std::vector<std::shared_ptr<DXInvoice>>& invoices() const { return invoices_.records(); }
    size_t countOfInvoices() const { return invoices_.size(); }
    void insertObjectInInvoicesAtIndex(std::shared_ptr<DXInvoice> invoice, size_t index) {
        invoices_.insert(std::move(invoice), index);
    }
    void removeObjectFromInvoicesAtIndex(size_t index) { invoices_.remove(index); }
    void addInvoice(std::shared_ptr<DXInvoice> invoice) { invoices_.append(std::move(invoice)); }
    // Installs the loaded list and indexes it by uuid.
    void setInvoices(std::vector<std::shared_ptr<DXInvoice>> invoices);

    // Lookups.
    std::shared_ptr<DXInvoice> invoiceWithUUID(std::string_view uuid) const override;
    std::shared_ptr<DXInvoice> invoiceWithUUIDNear(std::string_view uuid, size_t& hint) const override;
    std::optional<uint64_t> invoiceMembershipChanges() const override { return invoices_.membershipChanges(); }
    // The non-deleted invoices of a client, in list order; none when the uuid
    // names no company or a business.
    std::optional<std::vector<std::shared_ptr<DXInvoice>>> invoicesOfClientWithUUID(std::string_view uuid) const;
    // The non-deleted invoices of the clients of a business; none when the uuid
    // does not name a business.
    std::optional<std::vector<std::shared_ptr<DXInvoice>>> invoicesOfBusinessWithUUID(std::string_view uuid) const;
    // Whether any row of any invoice (deleted ones included) re-bills the category.
    bool areInvoiceLineItemsUsingExpenseCategory(std::string_view categoryUUID) const;

    // The line item blueprints of every business, deleted ones too.
    RecordList<DXInvoiceLineItem>& lineItemBlueprintList() { return blueprints_; }
    const std::vector<std::shared_ptr<DXInvoiceLineItem>>& lineItemBlueprintArray() const {
        return blueprints_.records();
    }
    size_t countOfLineItemBlueprintArray() const { return blueprints_.size(); }
    // Those that are not deleted, in list order.
    std::vector<std::shared_ptr<DXInvoiceLineItem>> lineItemBlueprints() const { return blueprints_.liveRecords(); }
    void setLineItemBlueprintArray(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows);
    void insertObjectInLineItemBlueprintArrayAtIndex(std::shared_ptr<DXInvoiceLineItem> row, size_t index) {
        blueprints_.insert(std::move(row), index);
    }
    void removeObjectFromLineItemBlueprintArrayAtIndex(size_t index) { blueprints_.remove(index); }
    void addLineItemBlueprint(std::shared_ptr<DXInvoiceLineItem> row) { blueprints_.append(std::move(row)); }
    // Whether any blueprint (deleted ones included) re-bills the category.
    bool areLineItemBlueprintsUsingExpenseCategory(std::string_view categoryUUID) const;

    // Puts loaded rows where they belong: into their invoice's list, or, for a
    // blueprint or a row whose invoice is missing, into the blueprint list.
    void installLoadedLineItems(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows);

    // What companies ask through the record context.
    void invalidateInvoiceCachesOfClient(const DXCompany& client) const;
    bool clientHasOverdueInvoice(const DXCompany& client) const;
    // Recomputes the overdue flag of every client in one pass over the invoices.
    void updateOverdueInvoicesFlags(const std::vector<std::shared_ptr<DXCompany>>& companies);

    // Renumbering a business's invoices (the business editor's sheet): counters
    // to the starting value, then every live invoice numbered oldest first.
    // Refuses a negative start, and asks first when published invoices (whose
    // numbers clients already have) would be renumbered. True when renumbered.
    bool regenerateInvoiceNumbers(DXCompany& business, int64_t startingValue);

    // ---- what the invoice view shows and has selected ----------------------------

    // The selected client's invoices without their own deletion mark, highest
    // number first (equal numbers keep list order).
    std::vector<std::shared_ptr<DXInvoice>> shownInvoices() const;
    const std::vector<std::shared_ptr<DXInvoice>>& selectedInvoices() const { return selectedInvoices_; }
    // A new selection allows PDF generation again and refreshes the preview.
    void setSelectedInvoices(std::vector<std::shared_ptr<DXInvoice>> invoices);
    // The last of a multiple selection.
    std::shared_ptr<DXInvoice> selectedInvoice() const;
    // The selected invoice while its edit sheet is open.
    std::shared_ptr<DXInvoice> invoiceBeingEdited() const;
    bool editSheetIsOpen() const { return editSheetIsOpen_; }
    // The edit sheet's rows: the selected invoice's rows without a deletion mark.
    std::vector<std::shared_ptr<DXInvoiceLineItem>> shownLineItems() const;
    std::vector<std::shared_ptr<DXInvoiceLineItem>> selectedLineItems;
    // The tax columns of the line-item table show for slots with a label.
    bool lineItemTableShowsTaxColumn(int slot) const;
    bool showsLineItemNotes() const;

    // Set by the application: the client selected in the source list, whether the
    // invoice view is the one shown, and the active business.
    std::function<std::shared_ptr<DXCompany>()> selectedClient;
    std::function<bool()> invoiceViewIsShown;
    std::function<std::shared_ptr<DXCompany>()> activeBusiness;
    // Publishing books one expense per re-billed row through this, in row order:
    // the row, the uuid of the invoice client's business and the sent date (the
    // date of rows performed on no particular day).
    std::function<void(const DXInvoiceLineItem& row, const std::string& businessUUID, Date sentDate)>
        bookExpenseForLineItem;
    // Deleting an invoice releases the to-dos that were invoiced on it.
    std::function<void(const std::string& invoiceUUID)> unmarkToDosAsNotBeingInvoicedForInvoiceUUID;

    // The preview's state: whether a fresh PDF may be made now, whether the
    // out-of-date notice is hidden, and the follow-up to run once it exists.
    bool shouldAllowPDFGeneration = true;
    bool suppressPDFWarning = true;
    PublishFollowUp publishActionToPerformAfterPDFGeneration = PublishFollowUp::None;
    // The invoice that follow-up belongs to: it runs on that invoice's PDF only,
    // and is dropped when another invoice is selected or that PDF cannot be made.
    std::shared_ptr<DXInvoice> publishActionInvoice;

    // ---- commands ------------------------------------------------------------------
    // Each user command is one undo group. A failed precondition logs and beeps and
    // changes nothing.

    // A new invoice, not yet in the registry: the client's defaults, an estimate
    // when the setting asks for one, a number drawn with the counters advanced (for
    // `numberDate` when the scheme has a date element). The one recipe of every
    // new invoice: the command, blueprints and to-dos.
    std::shared_ptr<DXInvoice> createNewInvoiceInstanceForClient(DXCompany& client,
                                                                 std::optional<Date> numberDate = std::nullopt);
    std::shared_ptr<DXInvoice> createNewInvoice();
    std::shared_ptr<DXInvoiceLineItem> createNewInvoiceLineItem();
    bool editSelectedInvoice();
    // Closes the edit sheet unless the pending edits cannot be committed.
    bool endEditInvoiceSheet();
    std::shared_ptr<DXInvoice> duplicateSelectedInvoice();

    // Publishing, first step. An already published invoice only offers its
    // follow-up actions; otherwise the sheet opens with its proposals.
    enum class PublishStep { SheetOpened, FollowUpActionsOffered, Refused };
    PublishStep publishSelectedInvoice();
    // The publish sheet; its values are the user's until confirmed or cancelled.
    bool publishSheetIsOpen() const { return publishSheet.invoice != nullptr; }
    PublishSheetValues publishSheet;
    // A new sent date on the open sheet; the proposed due date follows it by the
    // same rule as when the sheet opened (kept when the invoice has its own).
    void setSentDateForPublish(Date sent);
    // The charge, the re-billed expenses, the dates (and the number of a dated
    // scheme), a fresh PDF and the follow-up action.
    bool publishSelectedInvoiceOKButtonClicked();
    void publishSelectedInvoiceCancelButtonClicked();
    // What confirming the sheet does to an invoice that can be published, with
    // its client and exact figures (the caller checks): status, dates, the
    // charge, the re-billed expenses, a stale PDF. No sheet, selection or
    // follow-up is touched (recurring invoices publish their copies this way).
    void publishInvoice(const std::shared_ptr<DXInvoice>& invoice, Date sent, std::optional<Date> due,
                        bool dueOnReceipt);
    // The due date the sheet proposes for a sent date: none when due on receipt,
    // else the invoice's own, else the client's default days later.
    std::optional<Date> proposedDueDate(const DXInvoice& invoice, Date sent) const;

    // Recording a payment, first step: proposes the amount due.
    bool addPayment();
    bool paymentSheetIsOpen() const { return paymentSheet.paymentRelatedToInvoice != nullptr; }
    PaymentSheetValues paymentSheet;
    std::shared_ptr<DXTransaction> addPaymentOKButtonClicked();
    void addPaymentCancelButtonClicked();

    bool makeFreshPDFRepForSelectedInvoice();
    // Deletes the selected invoice after the questions; what was deleted, or none.
    std::shared_ptr<DXInvoice> deletedCurrentlySelectedInvoices();
    std::vector<std::shared_ptr<DXInvoiceLineItem>> deletedCurrentlySelectedInvoiceLineItems();
    // Hands the selected invoice's PDF to the user's mail program. False when it
    // could not be handed over; a mail the person called off is no failure.
    bool emailClient();
    bool emailClient(const std::shared_ptr<DXInvoice>& invoice);
    // What a mail carries instead of or beside the invoice's PDF: the e-invoice in
    // the client's format. Set by the window, which may ask the person; unset, the
    // PDF alone. The call answering none calls the mail off.
    struct MailFiles {
        std::optional<Bytes> pdf;                          // instead of the PDF (a Factur-X PDF)
        std::vector<std::pair<std::string, Bytes>> more;   // file name and contents, after the PDF
    };
    std::function<std::optional<MailFiles>(DXInvoice& invoice)> mailFilesFor;
    // Writes the selected invoice's PDF to the temporary folder for the desktop's
    // viewer; the path written, none when there is nothing to show or it failed.
    std::optional<std::string> openInPreview();
    std::optional<std::string> openInPreview(const DXInvoice& invoice);

    // ---- invoice themes and rendering ------------------------------------------------

    // The invoice themes, built-in ones first; rebuilt by loadInvoiceTemplates.
    std::vector<DXTemplateBundle> invoiceTemplates;
    // Rebuilds the list and gives every business the themes' default word pairs it
    // lacks (appended at the end of its pairs; existing pairs are never touched).
    void loadInvoiceTemplates();
    const DXTemplateBundle* invoiceTemplatesWithName(std::string_view name) const;
    // Every business of the data set, for the default word pairs; set by the application.
    std::function<std::vector<std::shared_ptr<DXCompany>>()> allBusinesses;
    // The invoice through its theme; a missing theme alerts and switches the invoice
    // to "Redur Odiz". None before the data set is loaded or when the theme cannot
    // be read. Template errors are logged, or go to `errors` when given.
    std::optional<std::string> htmlRepresentation(DXInvoice& invoice, TemplateEngineDelegate* errors = nullptr);
    // Where rendering takes its random number (tests fix it); none: the records' random source.
    std::function<long()> randomNumberForRendering;

    // The printer that turns the HTML into PDF; set by the application (none: no PDFs).
    HtmlPrinter* htmlPrinter = nullptr;
    // What the printer may read for this invoice: its theme's folder, its business's
    // logo cache file and the cache folder.
    std::vector<std::string> readableFilesForInvoice(const DXInvoice& invoice) const;
    // A fresh PDF of the invoice, touching neither its cached PDF nor its flag.
    PrintResult pdfOfInvoice(DXInvoice& invoice, TemplateEngineDelegate* errors = nullptr);
    // Once the preview's HTML is ready: with a selected invoice whose PDF is stale and
    // generation allowed, prints it into pathToPDFCache, makes that its PDF, clears
    // the flag, runs the pending publish action. True when a PDF was made.
    bool generatePDFfileForInvoice();
    // Runs the follow-ups of publishing other than e-mail (print, preview, save),
    // which belong to the window; set by the shell.
    std::function<void(PublishFollowUp action, const std::shared_ptr<DXInvoice>& invoice)> performPublishAction;
    // Writes the selected invoice's PDF (or the given one's) to the chosen file (the
    // save dialog's answer); why it failed goes to `error` when given.
    bool saveToDisk(const std::string& path, std::string* error = nullptr);
    bool saveToDisk(const DXInvoice& invoice, const std::string& path, std::string* error = nullptr);

    // ---- blueprint panel -------------------------------------------------------------

    // The active business's blueprints without a deletion mark, in list order.
    std::vector<std::shared_ptr<DXInvoiceLineItem>> shownLineItemBlueprints() const;
    std::vector<std::shared_ptr<DXInvoiceLineItem>> selectedBlueprints;
    std::shared_ptr<DXInvoiceLineItem> createLineItemBlueprint();
    // A blueprint copied from an invoice's row (its date stays with the invoice).
    std::shared_ptr<DXInvoiceLineItem> createLineItemBlueprintFromLineItem(const DXInvoiceLineItem& row);
    void deletedCurrentlySelectedLineItemBlueprints();
    void markLineItemBlueprintAsDeleted(const std::shared_ptr<DXInvoiceLineItem>& row);
    // Copies of the selected blueprints into the invoice being edited, else into a
    // new invoice of the selected client; the invoice they went to, or none.
    std::shared_ptr<DXInvoice> addSelectedBlueprintsToInvoice();

    // The rows of every invoice in the list report here; the save writes them from here.
    SharedChangeTracker<DXInvoiceLineItem>& lineItemTracker() { return lineItemTracker_; }
    // Records the next save must write, by kind.
    size_t invoicesNeedingSave() const { return invoices_.recordsNeedingSave(); }
    size_t lineItemsNeedingSave() const { return lineItemTracker_.recordsNeedingSave(); }
    size_t blueprintsNeedingSave() const { return blueprints_.recordsNeedingSave(); }

    // Tells the shell what to redraw or show: "invoices", "lineItems",
    // "lineItemOrder", "preview", "taxColumns", "blueprints", "editSheet",
    // "publishSheet", "publishActions", "paymentSheet", "invoiceView",
    // "editLineItemDescription", "editBlueprintDescription".
    std::function<void(std::string_view what)> onChange;

    // The numbers of the live invoices of the client's business, `except` left out.
    InvoiceNumbersInUse invoiceNumbersInUse(const DXCompany& client, const DXInvoice* except) const;

private:
    bool refuse(std::string_view line);
    void refuseCounterAtLargest(const DXCompany& client);
    std::shared_ptr<DXInvoice> selectedInvoiceFor(std::string_view command);
    void appendCopiesOfSelectedBlueprints(DXInvoice& invoice);
    std::optional<std::string> writePDFToTemporaryPath(const DXInvoice& invoice);
    // `bytes` under `name` in the temporary folder, as a new file of our own.
    std::optional<std::string> writeTemporaryFile(const DXInvoice& invoice, const std::string& name, const Bytes& bytes);
    void invoiceDidChange(DXInvoice& invoice, std::string_view key, const Value& old);
    void lineItemDidChange(DXInvoiceLineItem& row, std::string_view key);
    // Every path that outdates a PDF goes through here, so a PDF printed meanwhile is
    // not taken for current.
    void markPDFStale(DXInvoice& invoice) const;
    void dropPublishAction(const DXInvoice& invoice, const std::string& why);
    void notify(std::string_view what) {
        if (onChange) onChange(what);
    }

    Services services_;
    // The rows of every invoice report to one tracker; their lists belong to the invoices.
    SharedChangeTracker<DXInvoiceLineItem> lineItemTracker_;
    RecordList<DXInvoice> invoices_;
    RecordList<DXInvoiceLineItem> blueprints_;
    std::vector<std::shared_ptr<DXInvoice>> selectedInvoices_;
    bool editSheetIsOpen_ = false;
    mutable uint64_t invoiceChanges_ = 0;  // PDF-outdating changes, to tell a PDF made during one
    const std::set<std::string, std::less<>>* overdueClients_ = nullptr;  // during a bulk refresh
};

}  // namespace vantalo
