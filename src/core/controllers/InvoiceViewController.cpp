#include "controllers/InvoiceViewController.h"

#include <algorithm>

#include "model/DXCompany.h"
#include "numbering/InvoiceNumbering.h"
#include "platform/UndoManager.h"

namespace vantalo {

namespace text = invoicecontrollertext;

InvoiceViewController::InvoiceViewController(Services services)
    : services_(services),
      invoiceTracker_(services.undoManager, services.finishedLoading),
      lineItemTracker_(services.undoManager, services.finishedLoading),
      blueprintTracker_(services.undoManager, services.finishedLoading) {
    invoiceTracker_.setFollowUp([this](DXBaseObject& r, std::string_view key, const Value&) {
        invoiceDidChange(static_cast<DXInvoice&>(r), key);
    });
    lineItemTracker_.setFollowUp([this](DXBaseObject& r, std::string_view key, const Value&) {
        lineItemDidChange(static_cast<DXInvoiceLineItem&>(r), key);
    });
}

InvoiceViewController::~InvoiceViewController() {
    for (auto& invoice : invoices_) {
        for (auto& row : invoice->lineItemArray()) row->setObserver(nullptr);
        invoice->setObserver(nullptr);
        invoice->setContext(nullptr);
    }
    for (auto& row : blueprints_) {
        row->setObserver(nullptr);
        row->setContext(nullptr);
    }
}

// ---- the list -----------------------------------------------------------------

void InvoiceViewController::adopt(DXInvoice& invoice) {
    invoice.setContext(&services_.context);
    invoice.setObserver(&invoiceTracker_);
    for (auto& row : invoice.lineItemArray()) row->setObserver(&lineItemTracker_);
}

void InvoiceViewController::insertObjectInInvoicesAtIndex(std::shared_ptr<DXInvoice> invoice, size_t index) {
    index = std::min(index, invoices_.size());
    UndoManager& undo = services_.undoManager;
    undo.registerUndo([this, index] { removeObjectFromInvoicesAtIndex(index); });
    if (!undo.isUndoing()) undo.setActionName(text::createInvoice);
    adopt(*invoice);
    invoiceUUIDDictionary_[invoice->uuid()] = invoice;
    invoices_.insert(invoices_.begin() + long(index), std::move(invoice));
    notify("invoices");
}

void InvoiceViewController::removeObjectFromInvoicesAtIndex(size_t index) {
    if (index >= invoices_.size()) return;
    auto invoice = invoices_[index];
    UndoManager& undo = services_.undoManager;
    undo.registerUndo([this, invoice, index] { insertObjectInInvoicesAtIndex(invoice, index); });
    if (!undo.isUndoing()) undo.setActionName(text::deleteInvoice);
    invoice->setObserver(nullptr);
    // Its rows leave the save with it; re-inserting brings them back.
    for (auto& row : invoice->lineItemArray()) row->setObserver(nullptr);
    invoiceUUIDDictionary_.erase(invoice->uuid());
    invoices_.erase(invoices_.begin() + long(index));
    notify("invoices");
}

void InvoiceViewController::addInvoice(std::shared_ptr<DXInvoice> invoice) {
    insertObjectInInvoicesAtIndex(std::move(invoice), invoices_.size());
}

void InvoiceViewController::setInvoices(std::vector<std::shared_ptr<DXInvoice>> invoices) {
    for (auto& invoice : invoices_) invoice->setObserver(nullptr);
    invoices_ = std::move(invoices);
    invoiceUUIDDictionary_.clear();
    for (auto& invoice : invoices_) {
        invoiceUUIDDictionary_[invoice->uuid()] = invoice;
        adopt(*invoice);
    }
    notify("invoices");
}

// ---- lookups ------------------------------------------------------------------

std::shared_ptr<DXInvoice> InvoiceViewController::invoiceWithUUID(std::string_view uuid) const {
    auto it = invoiceUUIDDictionary_.find(uuid);
    return it == invoiceUUIDDictionary_.end() ? nullptr : it->second;
}

std::optional<std::vector<std::shared_ptr<DXInvoice>>> InvoiceViewController::invoicesOfClientWithUUID(
    std::string_view uuid) const {
    const CompanyLookup* companies = services_.context.companies;
    auto client = companies ? companies->companyWithUUID(uuid) : nullptr;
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
    std::set<std::string, std::less<>> clients;
    for (const auto& c : companies->clientsOfBusinessWithUUID(uuid)) clients.insert(c->uuid());
    std::vector<std::shared_ptr<DXInvoice>> list;
    for (const auto& invoice : invoices_) {
        const auto& client = invoice->invoiceOfClientUUID();
        if (client && clients.count(*client) && !invoice->isDeleted()) list.push_back(invoice);
    }
    return list;
}

bool InvoiceViewController::areInvoiceLineItemsUsingExpenseCategory(std::string_view categoryUUID) const {
    for (const auto& invoice : invoices_)
        for (const auto& row : invoice->lineItemArray())
            if (row->expenseCategoryUUID() == categoryUUID) return true;
    return false;
}

// ---- blueprints and loaded rows ----------------------------------------------

void InvoiceViewController::setLineItemBlueprintArray(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows) {
    for (auto& row : blueprints_) row->setObserver(nullptr);
    blueprints_ = std::move(rows);
    for (auto& row : blueprints_) {
        row->setContext(&services_.context);
        row->setObserver(&blueprintTracker_);
    }
    notify("blueprints");
}

void InvoiceViewController::addLineItemBlueprint(std::shared_ptr<DXInvoiceLineItem> row) {
    row->setContext(&services_.context);
    row->setObserver(&blueprintTracker_);
    blueprints_.push_back(std::move(row));
    notify("blueprints");
}

void InvoiceViewController::installLoadedLineItems(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows) {
    std::vector<std::shared_ptr<DXInvoiceLineItem>> blueprints = blueprints_;
    for (auto& row : rows) {
        row->setContext(&services_.context);
        auto invoice = row->isBlueprint() ? nullptr : row->invoice();
        if (invoice)
            invoice->addLineItem(std::move(row));
        else
            blueprints.push_back(std::move(row));
    }
    setLineItemBlueprintArray(std::move(blueprints));
}

// ---- what companies ask ---------------------------------------------------------

void InvoiceViewController::invalidateInvoiceCachesOfClient(const DXCompany& client) const {
    for (const auto& invoice : invoices_)
        if (invoice->invoiceOfClientUUID() == client.uuid()) invoice->setPdfRepresentationIsOld(true);
}

bool InvoiceViewController::clientHasOverdueInvoice(const DXCompany& client) const {
    if (overdueClients_) return overdueClients_->count(client.uuid()) > 0;
    auto list = invoicesOfClientWithUUID(client.uuid());
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [](const auto& i) { return i->isOverdue(); });
}

void InvoiceViewController::updateOverdueInvoicesFlags(const std::vector<std::shared_ptr<DXCompany>>& companies) {
    std::set<std::string, std::less<>> overdue;
    for (const auto& invoice : invoices_)
        if (invoice->invoiceOfClientUUID() && !invoice->isDeleted() && invoice->isOverdue())
            overdue.insert(*invoice->invoiceOfClientUUID());
    overdueClients_ = &overdue;
    for (const auto& company : companies)
        if (company->isClient()) company->updateOverdueInvoicesFlag();
    overdueClients_ = nullptr;
}

void InvoiceViewController::regenerateInvoiceNumbers(DXCompany& business, int64_t startingValue) {
    const CompanyLookup* companies = services_.context.companies;
    if (!companies) return;
    vantalo::regenerateInvoiceNumbers(business, startingValue, companies->clientsOfBusinessWithUUID(business.uuid()),
                                      invoicesOfBusinessWithUUID(business.uuid()).value_or(
                                          std::vector<std::shared_ptr<DXInvoice>>{}));
}

// ---- follow-ups -----------------------------------------------------------------

void InvoiceViewController::invoiceDidChange(DXInvoice& invoice, std::string_view key) {
    // Whether or not loading has finished: the number follows the sent date.
    if (key == "sentDate") {
        auto client = invoice.client();
        auto business = client ? client->business() : nullptr;
        if (business && business->invoiceNumberSchemeContainsDateElement())
            invoice.setInvoiceNumber(newInvoiceNumberBasedOnClient(*client, invoice.sentDate(), false));
    }
    if (!services_.finishedLoading) return;
    if (auto client = invoice.client()) client->updateOverdueInvoicesFlag();
    if (key == "tax1Label" || key == "tax2Label") notify("taxColumns");
    invoice.setPdfRepresentationIsOld(true);
    notify("preview");
    if (key == "deletedOn") notify("invoices");
}

void InvoiceViewController::lineItemDidChange(DXInvoiceLineItem& row, std::string_view key) {
    if (!services_.finishedLoading) return;
    auto invoice = row.invoice();
    if (!invoice) return;
    bool costChanged = DXCost::isCostKey(key);
    if (costChanged) notify("lineItems");
    if (auto client = invoice->client()) client->updateOverdueInvoicesFlag();
    invoice->setPdfRepresentationIsOld(true);
    notify("preview");
    if (costChanged || key == "deletedOn") {
        if (services_.context.didChangeValueForKey) services_.context.didChangeValueForKey(*invoice, "totalCost");
        notify("lineItemOrder");
    }
}

}  // namespace vantalo
