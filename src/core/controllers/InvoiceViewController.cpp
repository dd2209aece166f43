/*
 * Runs the invoice screen. It keeps invoices and line item blueprints in undoable RecordLists and
 * follows edits to every invoice's rows through one shared tracker. It carries out the person's
 * commands to create, duplicate, publish, pay, delete and mail invoices. Commands read the
 * selection and sheet state held on the controller, put their changes in one UndoGroup, and report
 * refusals through the logger and a beep. Every invoice or row change bumps invoiceChanges_ and
 * marks the PDF stale. generatePDFfileForInvoice later renders the selected invoice through its
 * template bundle and the HTML printer, then runs any publishing follow-up waiting for that
 * invoice. At load, invoices are installed first, then installLoadedLineItems splits the stored
 * rows between invoices and blueprints.
 */
#include "controllers/InvoiceViewController.h"

#include <algorithm>
#include <limits>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "formats/CalendarDate.h"
#include "model/DXWordPair.h"
#include "platform/HtmlPrinter.h"
#include "controllers/PageSetup.h"
#include "store/RemovedRecords.h"
#include "platform/RandomSource.h"
#include "templates/InvoiceRendering.h"
#include "templates/TemplateErrorLogger.h"

#include "controllers/AlertSuppression.h"
#include "controllers/InvoiceMailing.h"
#include "controllers/TransactionViewController.h"
#include "formats/strings.h"
#include "formats/FormatterLocale.h"
#include "model/DXCompany.h"
#include "model/EInvoiceFields.h"
#include "model/DXTransaction.h"
#include "numbering/InvoiceNumbering.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/Logger.h"
#include "platform/MailHandoff.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"

namespace vantalo {

namespace text = invoicecontrollertext;

namespace {

// One user command is one undo group, whether or not the caller groups too.
class UndoGroup {
public:
    // Grouping ends in the destructor, so every return path of a command, early ones included,
    // closes the group it opened.
    explicit UndoGroup(UndoManager& undo) : undo_(undo) { undo_.beginUndoGrouping(); }
    ~UndoGroup() { undo_.endUndoGrouping(); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

private:
    UndoManager& undo_;
};

// A missing number becomes the empty string, so the messages built from it always get a value to
// format.
std::string numberOf(const DXInvoice& invoice) { return invoice.invoiceNumber().value_or(""); }

}  // namespace

// None maps to null, so only a real follow-up may be formatted into text; dropPublishAction
// returns before formatting when the action is None.
const char* publishFollowUpName(PublishFollowUp followUp) {
    switch (followUp) {
        case PublishFollowUp::None: return nullptr;
        case PublishFollowUp::Print: return text::print;
        case PublishFollowUp::Preview: return text::preview;
        case PublishFollowUp::Email: return text::email;
        case PublishFollowUp::Save: return text::save;
    }
    return nullptr;
}

// The invoice list's hooks give each adopted invoice the shared context and attach its row list to
// lineItemTracker_, so an edit to any invoice's row reaches lineItemDidChange. The blueprint list
// only sets the context, so blueprint edits raise no follow-up here.
InvoiceViewController::InvoiceViewController(Services services)
    : services_(services),
      lineItemTracker_(services.undoManager, services.finishedLoading, DXInvoiceLineItem::mapping()),
      invoices_(services.undoManager, services.finishedLoading, services.context.removedRecords, DXInvoice::mapping(),
                {.insertAction = text::createInvoice,
                 .removeAction = text::deleteInvoice,
                 .adopt =
                     [this](DXInvoice& invoice) {
                         // The context is what lets the invoice find its client, business and
                         // other records through the shared lookups.
                         invoice.setContext(&services_.context);
                         invoice.lineItemList().attach(&lineItemTracker_);
                     },
                 // Its rows leave the save with it; re-inserting brings them back.
                 .release = [](DXInvoice& invoice) { invoice.lineItemList().attach(nullptr); },
                 .didInsert = [this](const std::shared_ptr<DXInvoice>&) { notify("invoices"); },
                 .didRemove =
                     [this](const std::shared_ptr<DXInvoice>& invoice) {
                         // Undoing a creation takes the invoice out of the view and its sheets too.
                         if (std::erase(selectedInvoices_, invoice) && selectedInvoices_.empty())
                             editSheetIsOpen_ = false;
                         // A sheet still holding the removed invoice is emptied, so a later OK
                         // cannot publish or pay for an invoice that left the list.
                         if (publishSheet.invoice == invoice) publishSheet = {};
                         if (paymentSheet.paymentRelatedToInvoice == invoice) paymentSheet = {};
                         notify("invoices");
                     },
                 .didChange = [this](DXInvoice& invoice, std::string_view key,
                                     const Value& old) { invoiceDidChange(invoice, key, old); }}),
      blueprints_(services.undoManager, services.finishedLoading, services.context.removedRecords,
                  DXInvoiceLineItem::mapping(),
                  {.insertAction = text::createLineItemBlueprint,
                   .removeAction = text::deleteLineItemBlueprint,
                   .adopt = [this](DXInvoiceLineItem& row) { row.setContext(&services_.context); },
                   .release = {},
                   .didInsert = [this](const std::shared_ptr<DXInvoiceLineItem>&) { notify("blueprints"); },
                   .didRemove =
                       [this](const std::shared_ptr<DXInvoiceLineItem>& row) {
                           // A removed blueprint also leaves the selection, so copying selected
                           // blueprints cannot pick it up after an undo.
                           std::erase(selectedBlueprints, row);
                           notify("blueprints");
                       },
                   .didChange = {}}) {
    // Rows reach the tracker through the invoices' line item lists, which is why the observed
    // record is treated as a line item.
    lineItemTracker_.setFollowUp([this](DXBaseObject& r, std::string_view key, const Value&) {
        lineItemDidChange(static_cast<DXInvoiceLineItem&>(r), key);
    });
}

// Detaches the tracker and clears every record's context, so invoices and blueprints held
// elsewhere stop pointing into this controller once it is gone.
InvoiceViewController::~InvoiceViewController() {
    for (auto& invoice : invoices_) {
        invoice->lineItemList().attach(nullptr);
        invoice->setContext(nullptr);
    }
    for (auto& row : blueprints_) row->setContext(nullptr);
}

// ---- the list -----------------------------------------------------------------

void InvoiceViewController::setInvoices(std::vector<std::shared_ptr<DXInvoice>> invoices) {
    // Loaded invoices replace the list in one step rather than as undoable inserts.
    invoices_.replace(std::move(invoices));
    notify("invoices");
}

// ---- lookups ------------------------------------------------------------------

std::shared_ptr<DXInvoice> InvoiceViewController::invoiceWithUUID(std::string_view uuid) const {
    return invoices_.recordWithUUID(uuid);
}

// `hint` carries the position of the previous match so the next search can start near it;
// installLoadedLineItems passes one hint across all rows, which are stored in invoice order.
std::shared_ptr<DXInvoice> InvoiceViewController::invoiceWithUUIDNear(std::string_view uuid, size_t& hint) const {
    return invoices_.recordWithUUIDNear(uuid, hint);
}

std::optional<std::vector<std::shared_ptr<DXInvoice>>> InvoiceViewController::invoicesOfClientWithUUID(
    std::string_view uuid) const {
    // Without a company lookup, or for an unknown uuid, the answer is nullopt, which is different
    // from an empty list for a known client with no invoices.
    const CompanyLookup* companies = services_.context.companies;
    auto client = companies ? companies->companyWithUUID(uuid) : nullptr;
    // A business uuid also gives nullopt; the method answers only for clients.
    if (!client || client->isBusiness()) return std::nullopt;
    std::vector<std::shared_ptr<DXInvoice>> list;
    for (const auto& invoice : invoices_)
        if (invoice->invoiceOfClientUUID() == uuid && !invoice->isDeleted()) list.push_back(invoice);
    return list;
}

std::optional<std::vector<std::shared_ptr<DXInvoice>>> InvoiceViewController::invoicesOfBusinessWithUUID(
    std::string_view uuid) const {
    const CompanyLookup* companies = services_.context.companies;
    auto business = companies ? companies->companyWithUUID(uuid) : nullptr;
    if (!business || !business->isBusiness()) return std::nullopt;
    // The client uuids are gathered once into a set, so each invoice costs one set lookup instead
    // of a scan over the clients. The transparent comparator allows lookups without building a new
    // string.
    std::set<std::string, std::less<>> clients;
    for (const auto& c : companies->clientsOfBusinessWithUUID(uuid)) clients.insert(c->uuid());
    std::vector<std::shared_ptr<DXInvoice>> list;
    for (const auto& invoice : invoices_) {
        const auto& client = invoice->invoiceOfClientUUID();
        if (client && clients.count(*client) && !invoice->isDeleted()) list.push_back(invoice);
    }
    return list;
}

// Walks every invoice and every row without looking at deletion marks, so deleted invoices and
// deleted rows still count as using the category.
bool InvoiceViewController::areInvoiceLineItemsUsingExpenseCategory(std::string_view categoryUUID) const {
    for (const auto& invoice : invoices_)
        for (const auto& row : invoice->lineItemArray())
            if (row->expenseCategoryUUID() == categoryUUID) return true;
    return false;
}

// ---- blueprints and loaded rows ----------------------------------------------

void InvoiceViewController::setLineItemBlueprintArray(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows) {
    blueprints_.replace(std::move(rows));
    notify("blueprints");
}

// Deleted blueprints count too, as no deletion mark is checked.
bool InvoiceViewController::areLineItemBlueprintsUsingExpenseCategory(std::string_view categoryUUID) const {
    return std::any_of(blueprints_.begin(), blueprints_.end(),
                       [&](const auto& row) { return row->expenseCategoryUUID() == categoryUUID; });
}

void InvoiceViewController::installLoadedLineItems(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows) {
    // Blueprints already in the list stay first. Loaded blueprints, and rows whose invoice cannot
    // be found, are appended after them by the second pass.
    std::vector<std::shared_ptr<DXInvoiceLineItem>> blueprints = blueprints_.records();
    // Each invoice's rows are gathered first and installed in one go, in their
    // stored order: at launch that is one list per invoice instead of an undoable
    // insert per row.
    // Each list is sized to its rows first: a hundred thousand rows in lists grown
    // by doubling would leave megabytes of unused capacity for the whole session.
    std::vector<std::pair<DXInvoice*, std::vector<std::shared_ptr<DXInvoiceLineItem>>>> gathered;
    std::unordered_map<const DXInvoice*, size_t> slot;
    // UINT32_MAX marks a row with no invoice slot: a blueprint, a row naming no invoice, or a row
    // whose invoice is unknown. Such rows go to the blueprint list.
    std::vector<uint32_t> slotOfRow(rows.size(), UINT32_MAX);
    std::vector<size_t> rowCount;
    // An invoice's rows are stored one after another: the row before names the
    // same invoice, and its slot is reused without a lookup.
    const std::string* previousUUID = nullptr;
    uint32_t previousSlot = UINT32_MAX;
    size_t invoiceHint = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        row->setContext(&services_.context);
        if (row->isBlueprint()) continue;
        const auto& uuid = row->lineItemOfInvoiceUUID();
        // For stored invoice uuids A, A, B, A: the first A is looked up and gets slot 0, the
        // second reuses slot 0 without a lookup, B gets slot 1, and the last A is looked up again
        // and try_emplace finds slot 0. All three A rows end up in one list, in stored order.
        if (uuid && previousUUID && *uuid == *previousUUID) {
            slotOfRow[i] = previousSlot;
            ++rowCount[previousSlot];
            continue;
        }
        // As row->invoice() asks, with the list walked alongside the rows.
        const InvoiceLookup* lookup = services_.context.invoices;
        auto invoice = uuid && lookup ? lookup->invoiceWithUUIDNear(*uuid, invoiceHint) : nullptr;
        // Cleared before the lookup, so after a row whose invoice is missing, the next row with
        // the same uuid cannot reuse a stale slot; it is looked up again.
        previousUUID = nullptr;
        if (!invoice) continue;
        // Keyed by the invoice's address. gathered.size() becomes the slot only when the invoice
        // is new here.
        auto [it, added] = slot.try_emplace(invoice.get(), gathered.size());
        if (added) {
            gathered.emplace_back(invoice.get(), std::vector<std::shared_ptr<DXInvoiceLineItem>>{});
            rowCount.push_back(0);
        }
        slotOfRow[i] = uint32_t(it->second);
        ++rowCount[it->second];
        // The pointer is into this row's own uuid string. It stays valid because no row is moved
        // until the second pass.
        previousUUID = &*uuid;
        previousSlot = slotOfRow[i];
    }
    // Reserving from the counts makes each list's capacity exactly its row count.
    for (size_t g = 0; g < gathered.size(); ++g) gathered[g].second.reserve(rowCount[g]);
    // Each row is moved exactly once: into its invoice's gathered list, or onto the end of the
    // blueprint list.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (slotOfRow[i] == UINT32_MAX)
            blueprints.push_back(std::move(rows[i]));
        else
            gathered[slotOfRow[i]].second.push_back(std::move(rows[i]));
    }
    for (auto& [invoice, own] : gathered) {
        // An invoice with no rows takes its list whole in one set. One that already has rows gets
        // the new ones appended one by one.
        if (invoice->lineItemArray().empty()) {
            invoice->setLineItemArray(std::move(own));
            continue;
        }
        for (auto& row : own) invoice->addLineItem(std::move(row));  // rows it already had stay first
    }
    // Installs existing and new blueprints together as one replacement and redraws the panel.
    setLineItemBlueprintArray(std::move(blueprints));
}

// ---- what companies ask ---------------------------------------------------------

void InvoiceViewController::invalidateInvoiceCachesOfClient(const DXCompany& client) const {
    // Every invoice of the client is marked stale, deleted ones included, because no deletion mark
    // is checked.
    for (const auto& invoice : invoices_)
        if (invoice->invoiceOfClientUUID() == client.uuid()) markPDFStale(*invoice);
}

bool InvoiceViewController::clientHasOverdueInvoice(const DXCompany& client) const {
    // While updateOverdueInvoicesFlags runs, the prepared set answers at once. Otherwise the
    // client's live, non-deleted invoices are checked one by one.
    if (overdueClients_) return overdueClients_->count(client.uuid()) > 0;
    auto list = invoicesOfClientWithUUID(client.uuid());
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [](const auto& i) { return i->isOverdue(); });
}

// Computes the overdue set once for all clients, then points overdueClients_ at it while each
// client updates its flag. Any clientHasOverdueInvoice asked during that loop reads the set. The
// pointer is cleared before the local set goes out of scope.
void InvoiceViewController::updateOverdueInvoicesFlags(const std::vector<std::shared_ptr<DXCompany>>& companies) {
    std::set<std::string, std::less<>> overdue;
    // A client already known to have one overdue invoice needs no more figures.
    // Deletion is asked last: it looks the client up, and few invoices are overdue.
    for (const auto& invoice : invoices_)
        if (invoice->invoiceOfClientUUID() && !overdue.count(*invoice->invoiceOfClientUUID()) &&
            invoice->isOverdue() && !invoice->isDeleted())
            overdue.insert(*invoice->invoiceOfClientUUID());
    // The set is a local; the pointer must be cleared before return, as is done after the loop.
    overdueClients_ = &overdue;
    for (const auto& company : companies)
        if (company->isClient()) company->updateOverdueInvoicesFlag();
    overdueClients_ = nullptr;
}

bool InvoiceViewController::regenerateInvoiceNumbers(DXCompany& business, int64_t startingValue) {
    const CompanyLookup* companies = services_.context.companies;
    if (!companies) return false;
    // A negative start is refused with an alert before anything is asked or changed.
    if (startingValue < 0) {
        services_.ui.runAlert({text::cannotRenumber, text::negativeStartingValue, {text::ok}});
        return false;
    }
    // The business's non-deleted invoices; an unknown uuid or a non-business gives an empty list.
    auto invoices = invoicesOfBusinessWithUUID(business.uuid()).value_or(std::vector<std::shared_ptr<DXInvoice>>{});
    auto published = std::count_if(invoices.begin(), invoices.end(),
                                   [](const auto& invoice) { return !invoice->isDeleted() && invoice->isPublished(); });
    if (published > 0) {
        AlertResponse answer = services_.ui.runAlert(
            {text::renumberPublishedQuestion,
             formatWithObjects(text::renumberPublishedInformative, {std::to_string(published)}),
             {text::renumber, text::cancel}});
        // Button 0 is Renumber; any other answer, including a closed alert, leaves the numbers
        // alone.
        if (answer.buttonIndex != 0) return false;
    }
    // Every renumbered invoice advances the counters once: they must not pass the largest value.
    if (startingValue > std::numeric_limits<int64_t>::max() - int64_t(invoices.size()) - 1) {
        services_.ui.runAlert({text::cannotRenumber, text::startingValueTooLarge, {text::ok}});
        return false;
    }
    // The renumbering itself is done by the numbering module's free function, given the business's
    // clients and the invoices gathered above.
    return vantalo::regenerateInvoiceNumbers(business, startingValue,
                                             companies->clientsOfBusinessWithUUID(business.uuid()), std::move(invoices));
}

// ---- what the invoice view shows ------------------------------------------------

std::vector<std::shared_ptr<DXInvoice>> InvoiceViewController::shownInvoices() const {
    // Only the selected client's invoices without a deletion date are shown. No client selected
    // gives an empty list.
    std::vector<std::shared_ptr<DXInvoice>> list;
    auto client = selectedClient ? selectedClient() : nullptr;
    if (!client) return list;
    for (const auto& invoice : invoices_)
        if (invoice->invoiceOfClientUUID() == client->uuid() && !invoice->deletedOn()) list.push_back(invoice);
    // Highest number first; stable, so invoices with equal numbers keep list order. Numbers 3, 10,
    // 7 show as 10, 7, 3.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->invoiceNumberAsNumber() > b->invoiceNumberAsNumber();
    });
    return list;
}

void InvoiceViewController::setSelectedInvoices(std::vector<std::shared_ptr<DXInvoice>> invoices) {
    selectedInvoices_ = std::move(invoices);
    // Row selection belongs to the previous invoice, so it is dropped with every selection change.
    selectedLineItems.clear();
    // The person moved on: a follow-up of publishing never runs on another invoice, nor later.
    if (publishActionInvoice && selectedInvoice() != publishActionInvoice) {
        publishActionInvoice = nullptr;
        publishActionToPerformAfterPDFGeneration = PublishFollowUp::None;
    }
    // A new selection re-enables rendering, so the preview is generated for the invoice now shown
    // if its PDF is stale.
    shouldAllowPDFGeneration = true;
    suppressPDFWarning = true;
    notify("preview");
}

std::shared_ptr<DXInvoice> InvoiceViewController::selectedInvoice() const {
    // With several invoices selected, the last one is the one commands act on.
    return selectedInvoices_.empty() ? nullptr : selectedInvoices_.back();
}

std::shared_ptr<DXInvoice> InvoiceViewController::invoiceBeingEdited() const {
    // Null whenever the edit sheet is closed, even if an invoice is selected.
    return editSheetIsOpen_ ? selectedInvoice() : nullptr;
}

std::vector<std::shared_ptr<DXInvoiceLineItem>> InvoiceViewController::shownLineItems() const {
    std::vector<std::shared_ptr<DXInvoiceLineItem>> rows;
    if (auto invoice = selectedInvoice())
        for (const auto& row : invoice->lineItemArray())
            if (!row->deletedOn()) rows.push_back(row);
    return rows;
}

bool InvoiceViewController::lineItemTableShowsTaxColumn(int slot) const {
    auto invoice = selectedInvoice();
    if (!invoice) return false;
    // Slot 1 means the first tax; any other value reads the second tax's label.
    const auto& label = slot == 1 ? invoice->tax1Label() : invoice->tax2Label();
    return label && !label->empty();
}

bool InvoiceViewController::showsLineItemNotes() const {
    return services_.settings.boolForKey(settingkey::showLineItemNotes);
}

// ---- commands -----------------------------------------------------------------------

bool InvoiceViewController::refuse(std::string_view line) {
    // Always returns false, so callers can write `return refuse(...)`.
    services_.logger.log(line);
    services_.ui.beep();
    return false;
}

std::shared_ptr<DXInvoice> InvoiceViewController::selectedInvoiceFor(std::string_view command) {
    auto invoice = selectedInvoice();
    // A null result means the refusal has already been logged and beeped; callers only need to
    // return.
    if (!invoice) refuse(formatWithObjects(text::noInvoiceSelected, {command}));
    return invoice;
}

std::shared_ptr<DXInvoice> InvoiceViewController::createNewInvoiceInstanceForClient(DXCompany& client,
                                                                                   std::optional<Date> numberDate) {
    // Builds the invoice without adding it to the list; callers add it inside their own undo
    // group.
    auto invoice = std::make_shared<DXInvoice>(services_.context.newUUID(), services_.clock.now());
    invoice->setContext(&services_.context);
    invoice->setInvoiceOfClientUUID(client.uuid());
    invoice->takeDefaultsFromClient(client);
    if (services_.settings.boolForKey(settingkey::makeNewInvoicesBeEstimates))
        invoice->setStatus(invoicetext::estimate);
    // The number is drawn against every number in use for the client's business, or for the client
    // alone when it has no business. Null means the counter cannot advance, and the new invoice is
    // discarded.
    auto number = drawInvoiceNumber(client, numberDate, invoiceNumbersInUse(client, nullptr));
    if (!number) {
        refuseCounterAtLargest(client);
        return nullptr;
    }
    invoice->setInvoiceNumber(*number);
    return invoice;
}

InvoiceNumbersInUse InvoiceViewController::invoiceNumbersInUse(const DXCompany& client, const DXInvoice* except) const {
    // With no business, only the client's own non-deleted, numbered invoices count. With one,
    // every invoice of all the business's clients does. `except` leaves out the invoice being
    // renumbered, so its own number is not counted as taken.
    InvoiceNumbersInUse inUse;
    auto business = client.business();
    if (!business) {
        for (const auto& invoice : invoices_)
            if (invoice.get() != except && invoice->invoiceOfClientUUID() == client.uuid() && !invoice->isDeleted() &&
                invoice->invoiceNumber())
                inUse.insert(*invoice->invoiceNumber());
        return inUse;
    }
    for (const auto& invoice : invoicesOfBusinessWithUUID(business->uuid()).value_or(std::vector<std::shared_ptr<DXInvoice>>{}))
        if (invoice.get() != except && invoice->invoiceNumber()) inUse.insert(*invoice->invoiceNumber());
    return inUse;
}

void InvoiceViewController::refuseCounterAtLargest(const DXCompany& client) {
    // Logs, then tells the person which client's counter has reached its largest value.
    services_.logger.log(text::counterAtLargest);
    services_.ui.runAlert({text::cannotCreateNewInvoice,
                           formatWithObjects(text::counterAtLargestInformative, {client.displayName().value_or("")}),
                           {text::ok}});
}

std::shared_ptr<DXInvoice> InvoiceViewController::createNewInvoice() {
    auto client = selectedClient ? selectedClient() : nullptr;
    // Refused before any undo group is opened, so nothing empty is left on the undo stack.
    if (!client) {
        refuse(text::noClientSelected);
        return nullptr;
    }
    // The group covers the addition, so one undo removes the new invoice, and the didRemove hook
    // then closes its edit sheet.
    UndoGroup group(services_.undoManager);
    auto invoice = createNewInvoiceInstanceForClient(*client);
    if (!invoice) return nullptr;
    addInvoice(invoice);
    setSelectedInvoices({invoice});
    editSheetIsOpen_ = true;
    notify("editSheet");
    return invoice;
}

std::shared_ptr<DXInvoiceLineItem> InvoiceViewController::createNewInvoiceLineItem() {
    // A pending field edit is committed first, so it lands on the row it was typed into before the
    // new row is added.
    if (!services_.ui.endEditing()) {
        refuse(text::unableToEndEditing);
        return nullptr;
    }
    auto invoice = selectedInvoiceFor("make new line item");
    if (!invoice) return nullptr;
    UndoGroup group(services_.undoManager);
    auto row = std::make_shared<DXInvoiceLineItem>(services_.context.newUUID(), services_.clock.now());
    row->setLineItemOfInvoiceUUID(invoice->uuid());
    // The client's default rates are copied once; later changes to the client's defaults do not
    // reach this row.
    if (auto client = invoice->client()) {
        row->setHourlyRate(client->defaultHourlyRate());
        row->setMileageCost(client->defaultMileageCost());
    }
    invoice->addLineItem(row);
    selectedLineItems = {row};
    notify("editLineItemDescription");
    return row;
}

bool InvoiceViewController::editSelectedInvoice() {
    if (!selectedInvoiceFor("edit invoice")) return false;
    editSheetIsOpen_ = true;
    notify("editSheet");
    return true;
}

bool InvoiceViewController::endEditInvoiceSheet() {
    // Already closed counts as success, so callers can end the sheet without checking first.
    if (!editSheetIsOpen_) return true;
    // The line-item table's edit may be dropped; the invoice's own fields may not.
    if (!services_.ui.endEditing()) services_.ui.beep();
    if (!services_.ui.endEditing()) return false;
    // The PDF is marked stale after the sheet's edits, so the preview shows them.
    if (selectedInvoice()) makeFreshPDFRepForSelectedInvoice();
    editSheetIsOpen_ = false;
    notify("editSheet");
    return true;
}

std::shared_ptr<DXInvoice> InvoiceViewController::duplicateSelectedInvoice() {
    auto original = selectedInvoiceFor("duplicate invoice");
    if (!original) return nullptr;
    auto client = original->client();
    if (!client) {
        refuse(formatWithObjects(text::clientMissing, {"duplicate invoice", numberOf(*original)}));
        return nullptr;
    }
    const Date now = services_.clock.now();
    // The number is drawn before the undo group opens, so a full counter leaves nothing to undo.
    auto number = drawInvoiceNumber(*client, now, invoiceNumbersInUse(*client, nullptr));
    if (!number) {
        refuseCounterAtLargest(*client);
        return nullptr;
    }
    UndoGroup group(services_.undoManager);
    auto copy = original->duplicate(now);
    // The copy starts over as an open invoice with no sent or due date and a fresh number dated
    // now.
    copy->setStatus(invoicetext::open);
    copy->setSentDate(std::nullopt);
    copy->setDueDate(std::nullopt);
    copy->setInvoiceNumber(*number);
    addInvoice(copy);
    setSelectedInvoices({copy});
    return copy;
}

InvoiceViewController::PublishStep InvoiceViewController::publishSelectedInvoice() {
    auto invoice = selectedInvoiceFor("publish invoice");
    if (!invoice) return PublishStep::Refused;
    // A published invoice is not published again; its follow-up actions are offered instead.
    if (invoice->isPublished()) {
        notify("publishActions");
        return PublishStep::FollowUpActionsOffered;
    }
    if (!invoice->canBePublished()) {
        refuse(formatWithObjects(text::cannotBePublished, {numberOf(*invoice), invoice->status()}));
        return PublishStep::Refused;
    }
    auto client = invoice->client();
    if (!client) {
        refuse(formatWithObjects(text::clientMissing, {"publish invoice", numberOf(*invoice)}));
        return PublishStep::Refused;
    }
    // A charge of NaN or of a rounded total would go into the client's balance.
    if (auto problem = invoice->figuresRangeProblem()) {
        refuse(formatWithObjects(text::figuresNotExact, {numberOf(*invoice), *problem}));
        return PublishStep::Refused;
    }
    publishSheet = {};
    publishSheet.invoice = invoice;
    // The sent date defaults to the one already set, else now; setting it also proposes a due
    // date.
    setSentDateForPublish(invoice->sentDate().value_or(services_.clock.now()));
    publishSheet.dueOnReceiptForPublish = invoice->dueOnReceipt();
    notify("publishSheet");
    return PublishStep::SheetOpened;
}

void InvoiceViewController::setSentDateForPublish(Date sent) {
    publishSheet.sentDateForPublish = sent;
    const auto& invoice = publishSheet.invoice;
    auto client = invoice ? invoice->client() : nullptr;
    // Without an invoice or client, the due date already on the sheet is left as it is.
    if (!invoice || !client) return;
    publishSheet.dueDateForPublish = proposedDueDate(*invoice, sent);
}

std::optional<Date> InvoiceViewController::proposedDueDate(const DXInvoice& invoice, Date sent) const {
    auto client = invoice.client();
    // Due on receipt, or no client, means no due date. A due date already set is kept as it is.
    if (invoice.dueOnReceipt() || !client) return std::nullopt;
    if (invoice.dueDate()) return invoice.dueDate();
    // Calendar days in the user's zone: an evening before the clocks change is still due in the evening.
    return addingCalendarDays(sent, client->defaultDueDateIncrement(), userLocaleOf(&services_.context).time.timeZoneId);
}

// Every check is repeated because the invoice may have changed while the sheet was open. The sheet
// is emptied after publishing, so a second OK finds no invoice and is refused.
bool InvoiceViewController::publishSelectedInvoiceOKButtonClicked() {
    // The sheet's invoice, not whatever is selected now, and only once: a second
    // confirmation would book a second charge.
    auto invoice = publishSheet.invoice;
    if (!invoice) return refuse(formatWithObjects(text::sheetNotOpen, {"publish"}));
    if (!services_.ui.endEditing()) return refuse(text::unableToEndEditing);
    auto client = invoice->client();
    if (!invoice->canBePublished() || !client) {
        // An invoice that can no longer be published, or has lost its client, closes the sheet
        // before the refusal.
        publishSelectedInvoiceCancelButtonClicked();
        if (!client) return refuse(formatWithObjects(text::clientMissing, {"publish invoice", numberOf(*invoice)}));
        return refuse(formatWithObjects(text::cannotBePublished, {numberOf(*invoice), invoice->status()}));
    }
    // A figures problem keeps the sheet open, so the person can fix the invoice and confirm again.
    if (auto problem = invoice->figuresRangeProblem())
        return refuse(formatWithObjects(text::figuresNotExact, {numberOf(*invoice), *problem}));
    UndoGroup group(services_.undoManager);
    // A copy, because publishSheet is emptied below and the chosen follow-up is still needed
    // afterwards.
    const PublishSheetValues values = publishSheet;
    publishInvoice(invoice, values.sentDateForPublish, values.dueDateForPublish, values.dueOnReceiptForPublish);
    shouldAllowPDFGeneration = true;
    suppressPDFWarning = true;
    notify("preview");
    publishSheet = {};
    notify("publishSheet");
    publishActionToPerformAfterPDFGeneration = values.followUp;
    // The follow-up is tied to this invoice, so generatePDFfileForInvoice runs it only when it
    // renders this same invoice.
    publishActionInvoice = values.followUp != PublishFollowUp::None ? invoice : nullptr;
    return true;
}

void InvoiceViewController::publishInvoice(const std::shared_ptr<DXInvoice>& invoice, Date sent,
                                           std::optional<Date> due, bool dueOnReceipt) {
    auto client = invoice->client();
    // The invoice keeps the currency it went out in, whatever its business bills in
    // later. Set before the status, which fixes it, so undo frees it again.
    if (!invoice->sideField(einvoicefield::currencyCode)) {
        auto business = client ? client->business() : nullptr;
        auto currency = business ? business->sideField(einvoicefield::currencyCode) : std::nullopt;
        // With no currency on the business, the user locale's currency is used; if that also
        // yields none, the invoice stays without one.
        if (!currency) currency = currencyCodeOfLocale(services_.context.userLocale().monetary.localeName);
        if (currency) invoice->setSideField(einvoicefield::currencyCode, currency);
    }
    invoice->setStatus(invoicetext::published);
    // The dates first: a dated scheme gives the invoice its final number here, and
    // the charge cites that one.
    invoice->setSentDate(sent);
    invoice->setDueDate(due);
    invoice->setDueOnReceipt(dueOnReceipt);

    auto charge = std::make_shared<DXTransaction>(services_.context.newUUID(), services_.clock.now());
    charge->setTransactionOfClientUUID(invoice->invoiceOfClientUUID());
    charge->setTransactionType(transactiontext::charge);
    // The charge is the invoice's total cost, dated on the sent date, and linked to the invoice by
    // uuid.
    charge->setTransactionValue(invoice->totalCost());
    charge->setTransactionDate(sent);
    charge->setTransactionRelatedToInvoiceUUID(invoice->uuid());
    charge->setTransactionNote(formatWithObjects(text::transactionNote, {numberOf(*invoice)}));
    services_.transactions.addTransaction(charge);

    // Expenses are booked only when the hook is set and a client exists. A client without a
    // business passes an empty business uuid.
    if (bookExpenseForLineItem && client) {
        auto business = client->business();
        const std::string businessUUID = business ? business->uuid() : std::string();
        for (const auto& row : invoice->lineItems())
            if (row->isExpense()) bookExpenseForLineItem(*row, businessUUID, sent);
    }
    // Publishing changes what the PDF shows, so it is marked for rendering again.
    markPDFStale(*invoice);
}

void InvoiceViewController::publishSelectedInvoiceCancelButtonClicked() {
    publishSheet = {};
    notify("publishSheet");
}

bool InvoiceViewController::addPayment() {
    auto invoice = selectedInvoiceFor("add payment");
    if (!invoice) return false;
    if (!invoice->canAddPayment())
        return refuse(formatWithObjects(text::cannotAddPayment, {numberOf(*invoice), invoice->status()}));
    // The sheet is prefilled with today, the amount still due, and the same note format as the
    // charge.
    paymentSheet = {invoice, services_.clock.now(), invoice->totalDue(),
                    formatWithObjects(text::transactionNote, {numberOf(*invoice)})};
    notify("paymentSheet");
    return true;
}

std::shared_ptr<DXTransaction> InvoiceViewController::addPaymentOKButtonClicked() {
    auto invoice = paymentSheet.paymentRelatedToInvoice;
    if (!invoice) {
        refuse(formatWithObjects(text::sheetNotOpen, {"payment"}));
        return nullptr;
    }
    if (!services_.ui.endEditing()) {
        refuse(text::unableToEndEditing);
        return nullptr;
    }
    // The sheet stays open so the amount can be corrected.
    const PaymentSheetValues values = paymentSheet;
    // A NaN amount is refused while the sheet stays open for correction.
    if (values.paymentAmount.isNaN()) {
        refuse(text::paymentAmountNotANumber);
        return nullptr;
    }
    UndoGroup group(services_.undoManager);
    auto payment = std::make_shared<DXTransaction>(services_.context.newUUID(), services_.clock.now());
    payment->setTransactionOfClientUUID(invoice->invoiceOfClientUUID());
    payment->setTransactionType(transactiontext::payment);
    payment->setTransactionValue(values.paymentAmount);
    payment->setTransactionDate(values.paymentDate);
    payment->setTransactionNote(values.paymentNote);
    payment->setTransactionRelatedToInvoiceUUID(invoice->uuid());
    services_.transactions.addTransaction(payment);
    markPDFStale(*invoice);
    shouldAllowPDFGeneration = true;
    suppressPDFWarning = true;
    notify("preview");
    // Reuses the cancel handler to close the sheet after the payment is booked.
    addPaymentCancelButtonClicked();
    return payment;
}

void InvoiceViewController::addPaymentCancelButtonClicked() {
    paymentSheet = {};
    notify("paymentSheet");
}

// Forces a new rendering of the selected invoice; false when none is selected.
bool InvoiceViewController::makeFreshPDFRepForSelectedInvoice() {
    auto invoice = selectedInvoice();
    if (!invoice) return false;
    markPDFStale(*invoice);
    suppressPDFWarning = true;
    shouldAllowPDFGeneration = true;
    notify("preview");
    return true;
}

std::shared_ptr<DXInvoice> InvoiceViewController::deletedCurrentlySelectedInvoices() {
    // Asked about nothing, the question would be answered for nothing.
    auto invoice = selectedInvoiceFor("delete invoice");
    if (!invoice) return nullptr;
    const std::string number = numberOf(*invoice);
    // One question holds the choice of lowering the counters; a second question after
    // the first made its "Cancel" look like it would cancel the deletion.
    bool decrement = false;
    // When the delete warning is suppressed, only the counter question is asked.
    if (!services_.alerts.alertSuppressionStateOfAlert(alertkey::deleteWarningForInvoices)) {
        Alert question{formatWithObjects(text::deleteInvoiceQuestion, {number}),
                       formatWithObjects(text::deleteInvoiceInformative, {number}) + "\n\n" + text::decrementInformative,
                       {text::deleteButton, text::deleteAndDecrement, text::cancel}};
        question.identifier = invoicequestion::deleteInvoice;
        question.showsSuppressionButton = true;
        const AlertResponse answer = services_.ui.runAlert(question);
        // The suppression box is stored whatever button was chosen, Cancel included.
        services_.alerts.setAlertSuppressionStateOfAlert(answer.suppressionChecked, alertkey::deleteWarningForInvoices);
        const std::string chosen = chosenButton(question, answer);
        // Cancel, or any answer that is not a delete button, leaves everything unchanged.
        if (chosen != text::deleteButton && chosen != text::deleteAndDecrement) return nullptr;
        decrement = chosen == text::deleteAndDecrement;
    } else {
        // Deleting is no longer asked about; the counters still are.
        Alert decrementQuestion{text::decrementQuestion, text::decrementInformative, {text::decrement, text::keepNumbers}};
        decrementQuestion.identifier = invoicequestion::decrementInvoiceNumbers;
        decrement = chosenButton(decrementQuestion, services_.ui.runAlert(decrementQuestion)) == text::decrement;
    }

    // The next selection is worked out before deletion, since a deleted invoice leaves
    // shownInvoices. With shown [10, 7, 3]: deleting 10 selects 7, deleting 3 selects 7, and with
    // fewer than two shown nothing is selected.
    std::shared_ptr<DXInvoice> selectAfter;
    auto shown = shownInvoices();
    if (shown.size() >= 2) {
        auto it = std::find(shown.begin(), shown.end(), invoice);
        if (it == shown.begin())
            selectAfter = shown[1];
        else if (it != shown.end())
            selectAfter = *(it - 1);
    }

    UndoGroup group(services_.undoManager);
    if (decrement) {
        auto client = invoice->client();
        auto business = client ? client->business() : nullptr;
        // Lowered counters must not give the next invoice a number already in use.
        std::optional<std::string> taken;
        if (client && business)
            taken = numberTakenAfterDecrement(
                *client, invoicesOfBusinessWithUUID(business->uuid()).value_or(std::vector<std::shared_ptr<DXInvoice>>{}),
                *invoice);
        // When a number is already taken, the counters stay as they are and the person is told,
        // but the deletion still goes ahead.
        if (taken) {
            services_.ui.runAlert(
                {text::notDecremented, formatWithObjects(text::notDecrementedInformative, {*taken}), {text::ok}});
        } else {
            // Both the business's and the client's counters drop by one, inside the same undo
            // group as the deletion.
            if (business) business->setNextInvoiceNumber(business->nextInvoiceNumber() - 1);
            if (client) client->setNextInvoiceNumber(client->nextInvoiceNumber() - 1);
        }
    }
    // A soft delete: the invoice stays in the list with a deletion date, so one undo restores it.
    invoice->setDeletedOn(services_.clock.now());
    // The to-dos this invoice billed become free to be invoiced again.
    if (unmarkToDosAsNotBeingInvoicedForInvoiceUUID) unmarkToDosAsNotBeingInvoicedForInvoiceUUID(invoice->uuid());
    editSheetIsOpen_ = false;
    setSelectedInvoices(selectAfter ? std::vector{selectAfter} : std::vector<std::shared_ptr<DXInvoice>>{});
    return invoice;
}

std::vector<std::shared_ptr<DXInvoiceLineItem>> InvoiceViewController::deletedCurrentlySelectedInvoiceLineItems() {
    // Selected rows that are no longer shown, such as ones already deleted or from another
    // invoice, are left out.
    auto rows = shownLineItems();
    std::vector<std::shared_ptr<DXInvoiceLineItem>> selected;
    for (const auto& row : selectedLineItems)
        if (std::find(rows.begin(), rows.end(), row) != rows.end()) selected.push_back(row);
    std::shared_ptr<DXInvoiceLineItem> selectAfter;
    // A row is remembered only if some row will remain. The one above the first selected row is
    // chosen, or the second row when the selection starts at the top.
    if (!selected.empty() && rows.size() > selected.size()) {
        auto first = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
            return std::find(selected.begin(), selected.end(), row) != selected.end();
        });
        selectAfter = first == rows.begin() ? rows[1] : *(first - 1);
    }
    std::vector<std::shared_ptr<DXInvoiceLineItem>> confirmed;
    // Each row is confirmed on its own under the line item suppression key, so a refused row is
    // simply kept.
    for (const auto& row : selected) {
        const std::string description = row->lineItemDescription().value_or("");
        Alert question{formatWithObjects(text::deleteLineItemQuestion, {description}),
                       formatWithObjects(text::deleteLineItemInformative, {description}),
                       {text::deleteButton, text::cancel}};
        question.identifier = invoicequestion::deleteLineItem;
        if (confirmSuppressible(services_.ui, services_.alerts, question, alertkey::deleteWarningForInvoiceLineItems))
            confirmed.push_back(row);
    }
    {
        // Every confirmed deletion goes into one undo group, so one undo brings them all back.
        UndoGroup group(services_.undoManager);
        for (const auto& row : confirmed) row->setDeletedOn(services_.clock.now());
    }
    selectedLineItems.clear();
    // The remembered row may have gone with the others: then none.
    if (selectAfter && !selectAfter->deletedOn()) selectedLineItems.push_back(selectAfter);
    return confirmed;
}

std::optional<std::string> InvoiceViewController::writePDFToTemporaryPath(const DXInvoice& invoice) {
    // Without a rendered PDF there is nothing to write; the refusal names the path the file would
    // have had.
    if (!invoice.pdfRepresentation()) {
        const std::string path = services_.paths.temporaryFolder() + "/" + recommendedFilenameForPDF(invoice);
        refuse(formatWithObjects(text::noPDFToMail, {numberOf(invoice), path}));
        return std::nullopt;
    }
    return writeTemporaryFile(invoice, recommendedFilenameForPDF(invoice), *invoice.pdfRepresentation());
}

std::optional<std::string> InvoiceViewController::writeTemporaryFile(const DXInvoice& invoice, const std::string& name,
                                                                     const Bytes& bytes) {
    const std::string path = services_.paths.temporaryFolder() + "/" + name;
    // The temporary folder is shared: the file goes there only as a new file of our own.
    std::string error;
    FileOps* files = services_.context.fileOps;
    // Missing file access and a failed write get the same refusal and no path.
    if (!files || !files->writePrivateFile(path, bytes, error)) {
        refuse(formatWithObjects(text::noPDFToMail, {numberOf(invoice), path}));
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> InvoiceViewController::openInPreview() {
    auto invoice = selectedInvoice();
    // Returns the written path for the shell to open; no selection gives nullopt without a beep.
    if (!invoice) return std::nullopt;
    return writePDFToTemporaryPath(*invoice);
}

std::optional<std::string> InvoiceViewController::openInPreview(const DXInvoice& invoice) {
    return writePDFToTemporaryPath(invoice);
}

bool InvoiceViewController::emailClient() {
    // The invoice to mail is looked up here; with none, the refusal is already reported and the
    // overload returns false.
    return emailClient(selectedInvoiceFor("mail invoice"));
}

bool InvoiceViewController::emailClient(const std::shared_ptr<DXInvoice>& invoice) {
    if (!invoice) return false;
    MailFiles mailFiles;
    // The hook lets the person pick attachments. nullopt means they cancelled, which counts as
    // success and sends nothing.
    if (mailFilesFor) {
        auto chosen = mailFilesFor(*invoice);
        if (!chosen) return true;
        mailFiles = std::move(*chosen);
    }
    // A PDF chosen by the hook is written in place of the cached rendering.
    auto written = mailFiles.pdf ? writeTemporaryFile(*invoice, recommendedFilenameForPDF(*invoice), *mailFiles.pdf)
                                 : writePDFToTemporaryPath(*invoice);
    if (!written) return false;
    const std::string& path = *written;
    std::vector<std::string> more;
    for (const auto& [name, bytes] : mailFiles.more) {
        auto morePath = writeTemporaryFile(*invoice, name, bytes);
        // One extra attachment that cannot be written stops the whole mail.
        if (!morePath) return false;
        more.push_back(*morePath);
    }
    std::string error;
    MailHandoff* handoff = services_.mailHandoff;
    if (!handoff) {
        services_.logger.log(formatWithObjects(mailtext::scriptError, {text::noMailHandoff}));
        return false;
    }
    // The script is chosen on each call, so a newly installed user script is used from the next
    // mail on.
    const std::string script =
        mailScriptForMailProgram(handoff->defaultMailProgramLocation(), userMailScriptIsInstalled(services_.paths));
    auto client = invoice->client();
    auto business = invoice->business();
    // The subject switches to the receipt wording for a paid invoice. Missing names or address
    // become empty strings.
    MailRequest request{
        mailSubject(invoice->isPaid(), business ? business->displayName().value_or("") : "", numberOf(*invoice)),
        client ? client->displayName().value_or("") : "",
        client ? client->emailAddress().value_or("") : "",
        path,
        std::move(more),
    };
    if (!handoff->mailInvoice(script, request, error)) {
        services_.logger.log(formatWithObjects(mailtext::scriptError, {error}));
        return false;
    }
    return true;
}

// ---- invoice themes and rendering --------------------------------------------------------

void InvoiceViewController::loadInvoiceTemplates() {
    std::vector<DXTemplateBundle> bundles =
        templateBundlesForType(bundletext::invoiceExtension, services_.paths, &services_.logger);
    std::vector<std::shared_ptr<DXCompany>> businesses = allBusinesses ? allBusinesses() : std::vector<std::shared_ptr<DXCompany>>{};
    // Each bundle's default word pairs are added to every business that lacks a label of that
    // name, appended at the end of its word pair list.
    for (const auto& bundle : bundles)
        for (const auto& [name, value] : bundle.defaultWordPairs())
            for (const auto& business : businesses) {
                if (business->labels().count(name)) continue;
                auto pair = std::make_shared<DXWordPair>(services_.context.newUUID(), services_.clock.now());
                pair->setWordPairOfBusinessUUID(business->uuid());
                pair->setWordPairName(name);
                pair->setWordPairValue(value);
                business->insertObjectInWordPairArrayAtIndex(pair, business->wordPairArray().size());
            }
    // The bundles are installed only after the word pairs were added, then the shell is told.
    invoiceTemplates = std::move(bundles);
    notify("invoiceTemplates");
}

const DXTemplateBundle* InvoiceViewController::invoiceTemplatesWithName(std::string_view name) const {
    return templateBundleWithName(invoiceTemplates, name);
}

std::optional<std::string> InvoiceViewController::htmlRepresentation(DXInvoice& invoice,
                                                                     TemplateEngineDelegate* errors) {
    // Nothing renders before loading has finished.
    if (!services_.finishedLoading) return std::nullopt;
    const std::string name = invoice.currentTemplate().value_or("");
    const DXTemplateBundle* theme = invoiceTemplatesWithName(name);
    // A missing theme is reported, the invoice is switched to the default template, and rendering
    // falls back to it. If that is missing too, nullopt.
    if (!theme) {
        Alert alert;
        alert.messageText = formatWithObjects(text::missingTemplate, {name});
        alert.informativeText = text::missingTemplateInformative;
        alert.buttons = {text::ok};
        alert.style = Alert::Style::Critical;
        services_.ui.runAlert(alert);
        invoice.setCurrentTemplate(std::string(text::defaultTemplate));
        theme = invoiceTemplatesWithName(text::defaultTemplate);
        if (!theme) return std::nullopt;
    }
    TemplateErrorLogger logged(services_.logger);
    InvoiceRendering rendering;
    rendering.randomNumber = randomNumberForRendering;
    // An explicit random source wins; else the context's generator is used, if one exists.
    if (!rendering.randomNumber && services_.context.random)
        rendering.randomNumber = [random = services_.context.random] { return long(random->next()); };
    rendering.clock = &services_.clock;
    // Template errors go to the caller's delegate, or else to the log.
    rendering.delegate = errors ? errors : &logged;
    return rendering.render(invoice, *theme);
}

std::vector<std::string> InvoiceViewController::readableFilesForInvoice(const DXInvoice& invoice) const {
    // The files the printer may read while rendering: the theme's bundle, the business logo's
    // cache and the caches folder, each only when present.
    std::vector<std::string> files;
    if (const DXTemplateBundle* theme = invoiceTemplatesWithName(invoice.currentTemplate().value_or("")))
        if (theme->pathToBundle()) files.push_back(*theme->pathToBundle());
    if (auto business = invoice.business(); business && business->hasLogo()) files.push_back(business->logoCachePath());
    if (!services_.context.cachesFolder.empty()) files.push_back(services_.context.cachesFolder);
    return files;
}

// Failures come back as text in result.error, not as alerts, so callers decide how to report them.
PrintResult InvoiceViewController::pdfOfInvoice(DXInvoice& invoice, TemplateEngineDelegate* errors) {
    PrintResult result;
    if (!htmlPrinter) {
        result.error = "no HTML printer";
        return result;
    }
    auto html = htmlRepresentation(invoice, errors);
    if (!html) {
        result.error = "the invoice could not be rendered";
        return result;
    }
    return htmlPrinter->printToPDF({*html, readableFilesForInvoice(invoice)},
                                   pageLayoutFromSettings(services_.settings, services_.context.userLocale().paper.localeName));
}

bool InvoiceViewController::generatePDFfileForInvoice() {
    auto invoice = selectedInvoice();
    bool made = false;
    // Renders only with an invoice selected, rendering allowed and the PDF stale.
    if (invoice && shouldAllowPDFGeneration && invoice->pdfRepresentationIsOld()) {
        // The printer may run the event loop: an edit made meanwhile is not in this PDF.
        const uint64_t changesBefore = invoiceChanges_;
        PrintResult printed = pdfOfInvoice(*invoice);
        std::string error;
        FileOps* files = services_.context.fileOps;
        const std::string path = invoice->pathToPDFCache();
        if (!printed.pdf) {
            services_.logger.log(formatWithObjects(text::noPDF, {numberOf(*invoice), printed.error}));
            dropPublishAction(*invoice, printed.error);
        } else if (!files || !files->writeFileAtomically(path, *printed.pdf, error)) {
            services_.logger.log(formatWithObjects(text::noPDF, {numberOf(*invoice), error}));
            dropPublishAction(*invoice, error);
        } else if (invoiceChanges_ != changesBefore) {
            // Newer than the one shown, but already out of date: shown, and made again.
            invoice->setPdfRepresentation(std::move(printed.pdf));
            made = true;
        } else {
            invoice->setPdfRepresentation(std::move(printed.pdf));
            invoice->setPdfRepresentationIsOld(false);
            shouldAllowPDFGeneration = false;
            suppressPDFWarning = false;
            made = true;
            // The follow-up and its invoice are taken and cleared together, so each runs at most
            // once.
            const PublishFollowUp action = std::exchange(publishActionToPerformAfterPDFGeneration, PublishFollowUp::None);
            auto target = std::exchange(publishActionInvoice, nullptr);
            // A follow-up meant for another invoice is dropped without running.
            if (target != invoice) {
                // Not this invoice's follow-up: nothing runs.
            } else if (action == PublishFollowUp::Email) {
                // Mail is handled here; the other follow-ups go through the performPublishAction
                // hook when it is set.
                emailClient(invoice);
            } else if (action != PublishFollowUp::None && performPublishAction) {
                performPublishAction(action, invoice);
            }
        }
        // A failed rendering keeps the last PDF, shown as out of date, until the
        // person asks again (no retry loop on a theme that cannot print).
        if (!made) {
            // On failure, rendering is turned off until something re-enables it, so a theme that
            // cannot print is not retried in a loop.
            shouldAllowPDFGeneration = false;
            suppressPDFWarning = false;
        }
    }
    // Told after every call, whether or not a PDF was made.
    notify("pdf");
    return made;
}

bool InvoiceViewController::saveToDisk(const std::string& path, std::string* error) {
    auto invoice = selectedInvoiceFor("save invoice");
    if (!invoice) return false;
    return saveToDisk(*invoice, path, error);
}

bool InvoiceViewController::saveToDisk(const DXInvoice& invoice, const std::string& path, std::string* error) {
    std::string why;
    FileOps* files = services_.context.fileOps;
    // The first reason found is passed to the caller through `error`, when one is given.
    if (!invoice.pdfRepresentation())
        why = "the invoice has no PDF yet";
    else if (!files)
        why = "no file access";
    else if (files->writeFileAtomically(path, *invoice.pdfRepresentation(), why))
        return true;
    if (error) *error = why;
    return false;
}

void InvoiceViewController::markPDFStale(DXInvoice& invoice) const {
    // Bumping the counter is what lets an in-flight rendering see that the invoice changed under
    // it.
    ++invoiceChanges_;
    invoice.setPdfRepresentationIsOld(true);
}

void InvoiceViewController::dropPublishAction(const DXInvoice& invoice, const std::string& why) {
    // Only when the failed invoice owns a pending follow-up; the person is warned once, and the
    // follow-up is cleared.
    if (publishActionInvoice.get() != &invoice || publishActionToPerformAfterPDFGeneration == PublishFollowUp::None)
        return;
    const PublishFollowUp action = std::exchange(publishActionToPerformAfterPDFGeneration, PublishFollowUp::None);
    publishActionInvoice = nullptr;
    Alert alert;
    alert.messageText = formatWithObjects(text::followUpNotRun, {numberOf(invoice)});
    alert.informativeText = formatWithObjects(text::followUpNotRunInformative, {publishFollowUpName(action), why});
    alert.buttons = {text::ok};
    alert.style = Alert::Style::Warning;
    services_.ui.runAlert(alert);
}

// ---- blueprint panel ------------------------------------------------------------------

std::vector<std::shared_ptr<DXInvoiceLineItem>> InvoiceViewController::shownLineItemBlueprints() const {
    std::vector<std::shared_ptr<DXInvoiceLineItem>> rows;
    auto business = activeBusiness ? activeBusiness() : nullptr;
    // No active business means an empty panel.
    if (!business) return rows;
    for (const auto& row : blueprints_)
        if (row->blueprintOfBusinessUUID() == business->uuid() && !row->deletedOn()) rows.push_back(row);
    return rows;
}

std::shared_ptr<DXInvoiceLineItem> InvoiceViewController::createLineItemBlueprint() {
    if (!services_.ui.endEditing()) {
        refuse(text::unableToEndEditing);
        return nullptr;
    }
    auto business = activeBusiness ? activeBusiness() : nullptr;
    if (!business) {
        refuse(text::noActiveBusiness);
        return nullptr;
    }
    UndoGroup group(services_.undoManager);
    auto row = std::make_shared<DXInvoiceLineItem>(services_.context.newUUID(), services_.clock.now());
    row->setBlueprintOfBusinessUUID(business->uuid());
    // A new blueprint takes the active business's default rates.
    row->setHourlyRate(business->defaultHourlyRate());
    row->setMileageCost(business->defaultMileageCost());
    addLineItemBlueprint(row);
    selectedBlueprints = {row};
    notify("editBlueprintDescription");
    return row;
}

std::shared_ptr<DXInvoiceLineItem> InvoiceViewController::createLineItemBlueprintFromLineItem(
    const DXInvoiceLineItem& source) {
    if (!services_.ui.endEditing()) {
        refuse(text::unableToEndEditing);
        return nullptr;
    }
    auto business = activeBusiness ? activeBusiness() : nullptr;
    if (!business) {
        refuse(text::noActiveBusiness);
        return nullptr;
    }
    UndoGroup group(services_.undoManager);
    auto row = source.duplicate(services_.clock.now());
    // The copy leaves its invoice and loses its performed date, then is filed under the active
    // business.
    row->setLineItemOfInvoiceUUID(std::nullopt);
    row->setDatePerformed(std::nullopt);
    row->setBlueprintOfBusinessUUID(business->uuid());
    addLineItemBlueprint(row);
    selectedBlueprints = {row};
    notify("editBlueprintDescription");
    return row;
}

void InvoiceViewController::markLineItemBlueprintAsDeleted(const std::shared_ptr<DXInvoiceLineItem>& row) {
    row->setDeletedOn(services_.clock.now());
}

void InvoiceViewController::deletedCurrentlySelectedLineItemBlueprints() {
    {
        UndoGroup group(services_.undoManager);
        // One undo group covers the whole batch; blueprints already deleted are skipped.
        for (const auto& row : selectedBlueprints)
            if (!row->deletedOn()) markLineItemBlueprintAsDeleted(row);
    }
    auto shown = shownLineItemBlueprints();
    selectedBlueprints.clear();
    // After deletion, the last blueprint still shown becomes the selection, or none.
    if (!shown.empty()) selectedBlueprints.push_back(shown.back());
    notify("blueprints");
}

void InvoiceViewController::appendCopiesOfSelectedBlueprints(DXInvoice& invoice) {
    const Date now = services_.clock.now();
    // Copies follow the shown order, not the selection order, and each is appended at the end of
    // the invoice.
    for (const auto& blueprint : shownLineItemBlueprints()) {
        if (std::find(selectedBlueprints.begin(), selectedBlueprints.end(), blueprint) == selectedBlueprints.end())
            continue;
        auto copy = blueprint->duplicate(now);
        copy->setLineItemOfInvoiceUUID(invoice.uuid());
        invoice.insertObjectInLineItemArrayAtIndex(copy, invoice.countOfLineItemArray());
    }
}

std::shared_ptr<DXInvoice> InvoiceViewController::addSelectedBlueprintsToInvoice() {
    auto shown = shownLineItemBlueprints();
    bool anySelected = std::any_of(shown.begin(), shown.end(), [&](const auto& row) {
        return std::find(selectedBlueprints.begin(), selectedBlueprints.end(), row) != selectedBlueprints.end();
    });
    // Nothing selected among the shown blueprints means nothing is done.
    if (!anySelected) return nullptr;
    // An open edit sheet takes the copies. Otherwise a new invoice is made for the selected client
    // when the invoice view is shown; failing both, the person gets an alert.
    if (auto edited = invoiceBeingEdited()) {
        UndoGroup group(services_.undoManager);
        appendCopiesOfSelectedBlueprints(*edited);
        return edited;
    }
    auto client = selectedClient ? selectedClient() : nullptr;
    if (client && invoiceViewIsShown && invoiceViewIsShown()) {
        UndoGroup group(services_.undoManager);
        notify("invoiceView");
        auto invoice = createNewInvoiceInstanceForClient(*client);
        if (!invoice) return nullptr;
        addInvoice(invoice);
        setSelectedInvoices({invoice});
        appendCopiesOfSelectedBlueprints(*invoice);
        editSheetIsOpen_ = true;
        notify("editSheet");
        return invoice;
    }
    services_.ui.runAlert({text::cannotCreateNewInvoice, text::cannotCreateNewInvoiceInformative, {text::ok}});
    return nullptr;
}

// ---- follow-ups -----------------------------------------------------------------

void InvoiceViewController::invoiceDidChange(DXInvoice& invoice, std::string_view key, const Value& old) {
    // Counted even during loading, so a rendering in progress always sees the change.
    ++invoiceChanges_;
    // Whether or not loading has finished: the number follows the sent date.
    if (key == "sentDate") {
        auto client = invoice.client();
        auto business = client ? client->business() : nullptr;
        // The counters it was drawn with, now with the date's parts (never another
        // invoice's number); a number typed by hand stays.
        if (business && business->invoiceNumberSchemeContainsDateElement() && invoice.invoiceNumber())
            if (auto number = redatedInvoiceNumber(
                    *client, *invoice.invoiceNumber(), old.dateValue() ? std::optional(*old.dateValue()) : std::nullopt,
                    invoice.sentDate(), invoiceNumbersInUse(*client, &invoice)))
                invoice.setInvoiceNumber(*number);
    }
    // During loading only the counter and the number follow the change; flags, the PDF and redraws
    // wait.
    if (!services_.finishedLoading) return;
    if (auto client = invoice.client()) client->updateOverdueInvoicesFlag();
    if (key == "tax1Label" || key == "tax2Label") notify("taxColumns");
    markPDFStale(invoice);
    notify("preview");
    // A deletion date changes which invoices are shown, so the list is redrawn.
    if (key == "deletedOn") notify("invoices");
}

void InvoiceViewController::lineItemDidChange(DXInvoiceLineItem& row, std::string_view key) {
    ++invoiceChanges_;
    if (!services_.finishedLoading) return;
    auto invoice = row.invoice();
    // A row with no invoice, such as a blueprint, needs no follow-up.
    if (!invoice) return;
    // A cost change alters the totals, so the row table is redrawn.
    bool costChanged = DXCost::isCostKey(key);
    if (costChanged) notify("lineItems");
    if (auto client = invoice->client()) client->updateOverdueInvoicesFlag();
    markPDFStale(*invoice);
    notify("preview");
    if (costChanged || key == "deletedOn") {
        // The invoice's total is announced as changed, so whatever shows it updates after a row's
        // cost changes or the row is deleted.
        if (services_.context.didChangeValueForKey) services_.context.didChangeValueForKey(*invoice, "totalCost");
        notify("lineItemOrder");
    }
}

}  // namespace vantalo
