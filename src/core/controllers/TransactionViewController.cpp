/*
 * Keeps every transaction in an undoable record list and keeps two indexes in step with it:
 * per-invoice buckets in byInvoice_, and a by-client index that listens to the list. The list's
 * hooks set each transaction's context, index it and bring its invoice's status and its client's
 * balance along. They also drop it from the selection and notify the shell. The payment and
 * balance questions read those indexes. The commands create charges and payments for the selected
 * client and mark selected transactions as deleted after asking.
 */
#include "controllers/TransactionViewController.h"
#include "store/RemovedRecords.h"

#include <algorithm>

#include "controllers/AlertSuppression.h"
#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"

namespace vantalo {

namespace text = transactioncontrollertext;

// The hooks point each adopted transaction at this controller's own copy of the context. On
// release, a transaction leaves the bucket of the invoice uuid it still holds.
TransactionViewController::TransactionViewController(Services services)
    : services_(services),
      list_(services.undoManager, services.finishedLoading, services.context.removedRecords, DXTransaction::mapping(),
            {.insertAction = text::createTransaction,
             .removeAction = text::deleteTransaction,
             .adopt = [this](DXTransaction& t) { t.setContext(&services_.context); },
             .release = [this](DXTransaction& t) { unindexByInvoice(t, t.transactionRelatedToInvoiceUUID()); },
             .didInsert =
                 [this](const std::shared_ptr<DXTransaction>& t) {
                     // A transaction appended at the end joins its bucket's end; one inserted
                     // elsewhere has its bucket rebuilt, so every bucket stays in list order. E.g.
                     // inserting at index 0 when invoice A already has three payments rescans the
                     // list for A.
                     indexByInvoice(t, list_.records().back() == t);
                     followUp(*t);
                     notify("transactions");
                 },
             .didRemove =
                 [this](const std::shared_ptr<DXTransaction>& t) {
                     followUp(*t);
                     // A removed transaction must not stay selected.
                     std::erase(selectedTransactions, t);
                     notify("transactions");
                 },
             .didChange = [this](DXTransaction& t, std::string_view key,
                                 const Value& old) { transactionDidChange(t, key, old); }}) {
    // The client index hears every insert and removal, so balanceOfClient always sees the current
    // list.
    list_.addListener(&byClient_);
}

TransactionViewController::~TransactionViewController() {
    // Each transaction's context points into this controller's services_, which dies with it.
    for (auto& t : list_) t->setContext(nullptr);
}

// ---- the list -----------------------------------------------------------------

void TransactionViewController::setTransactionArray(std::vector<std::shared_ptr<DXTransaction>> list) {
    // After the list is replaced, the invoice index is built afresh from it.
    list_.replace(std::move(list));
    byInvoice_.clear();
    // An invoice's payments mostly follow each other: the bucket of the one before
    // is reused without a search.
    std::vector<std::shared_ptr<DXTransaction>>* bucket = nullptr;
    // Uuids are compared by text, not by pointer. For invoices A, A, B, A: A's bucket is found
    // once and reused, B's is found, then A's is found again through the map.
    const std::string* bucketUUID = nullptr;
    for (auto& t : list_) {
        const SparseText& uuid = t->sharedRelatedInvoiceUUID();
        // Transactions naming no invoice are never indexed.
        if (!uuid) continue;
        if (!bucketUUID || *uuid != *bucketUUID) {
            bucket = &bucketFor(uuid);
            bucketUUID = &*uuid;
        }
        bucket->push_back(t);
    }
    // Each transaction is followed up on its own: one whose client is missing
    // is reported and the others still bring their invoices and balances along.
    // An invoice's status and a client's balance depend on the whole list, so
    // each is brought along once however many transactions name it.
    // In list order, which is roughly the order of the records in memory: a walk
    // in hash order would be a cache miss per invoice. The payments of one invoice
    // mostly follow each other, and share its uuid's text.
    std::unordered_set<const DXInvoice*> invoices;
    std::unordered_set<const DXCompany*> clients;
    const std::string *previousInvoiceUUID = nullptr, *previousClientUUID = nullptr;
    size_t invoiceHint = 0;
    for (auto& t : list_) {
        const SparseText& uuid = t->sharedRelatedInvoiceUUID();
        if (uuid && (!previousInvoiceUUID || *uuid != *previousInvoiceUUID)) {
            previousInvoiceUUID = &*uuid;
            // As t->invoice() asks, with the invoice list walked alongside.
            const InvoiceLookup* lookup = services_.context.invoices;
            // The set admits each invoice once, so for A, B, A the second A is looked up but its
            // status is not updated again.
            if (auto invoice = lookup ? lookup->invoiceWithUUIDNear(*uuid, invoiceHint) : nullptr;
                invoice && invoices.insert(invoice.get()).second)
                invoice->updateStatus();
        }
        // A missing client is told for every transaction that names it.
        const auto& client = t->transactionOfClientUUID();
        // A run of transactions of one client follows up once. previousClientUUID is reset when
        // the client is missing, so the next transaction naming it is reported too.
        if (client && previousClientUUID && *client == *previousClientUUID) continue;
        previousClientUUID = followUpClient(*t, &clients) ? &*client : nullptr;
    }
    // The old selection may hold records that are no longer in the list.
    selectedTransactions.clear();
    notify("transactions");
}

void TransactionViewController::indexByInvoice(const std::shared_ptr<DXTransaction>& t, bool append) {
    const SparseText& uuid = t->sharedRelatedInvoiceUUID();
    if (!uuid) return;
    // Keeps the bucket in list order rather than appending out of place.
    if (!append) return rebuildBucket(*uuid);
    bucketFor(uuid).push_back(t);
}

// The map key is a view of the text the bucket itself holds, so the key lives exactly as long as
// its bucket.
std::vector<std::shared_ptr<DXTransaction>>& TransactionViewController::bucketFor(const SparseText& uuid) {
    auto it = byInvoice_.find(*uuid);
    if (it == byInvoice_.end()) it = byInvoice_.emplace(std::string_view(*uuid), InvoiceBucket{uuid, {}}).first;
    return it->second.transactions;
}

// The uuid is passed in because on a change the transaction already holds its new uuid. Matching
// is by identity, and an emptied bucket is erased.
void TransactionViewController::unindexByInvoice(const DXTransaction& t, const std::optional<std::string>& uuid) {
    if (!uuid) return;
    auto it = byInvoice_.find(*uuid);
    if (it == byInvoice_.end()) return;
    std::erase_if(it->second.transactions, [&](const auto& p) { return p.get() == &t; });
    if (it->second.transactions.empty()) byInvoice_.erase(it);
}

// Scans the whole list, so it costs one pass per call.
void TransactionViewController::rebuildBucket(std::string_view uuid) {
    InvoiceBucket bucket;
    for (const auto& t : list_)
        if (t->transactionRelatedToInvoiceUUID() == uuid) {
            // The bucket takes the shared text of its first transaction as its key's storage.
            if (bucket.transactions.empty()) bucket.invoiceUUID = t->sharedRelatedInvoiceUUID();
            bucket.transactions.push_back(t);
        }
    // `uuid` may be the old bucket's own text: the new bucket holds it first.
    SparseText keep = bucket.invoiceUUID;
    byInvoice_.erase(uuid);
    // No matching transaction leaves no bucket at all.
    if (!bucket.transactions.empty()) byInvoice_.emplace(std::string_view(*keep), std::move(bucket));
}

// ---- follow-ups -----------------------------------------------------------------

void TransactionViewController::followUp(const DXTransaction& t) {
    // The invoice's status follows its payments.
    if (auto invoice = t.invoice()) invoice->updateStatus();
    // Without a done set the client's balance is always recomputed.
    followUpClient(t);
}

// Returns false only when the transaction's client cannot be found, after logging it. With a done
// set, each client's balance is recomputed once.
bool TransactionViewController::followUpClient(const DXTransaction& t, std::unordered_set<const DXCompany*>* done) {
    auto client = t.client();
    if (!client) {
        services_.logger.log(text::clientOfTransactionIsNil);
        return false;
    }
    if (!done || done->insert(client.get()).second) client->clientBalanceDidChange();
    return true;
}

// Moving a payment from invoice A to B takes it out of A's bucket (erased if emptied) and rebuilds
// B's. This re-indexing happens even while loading.
void TransactionViewController::transactionDidChange(DXTransaction& t, std::string_view key, const Value& old) {
    if (key == "transactionRelatedToInvoiceUUID") {
        std::optional<std::string> previous;
        if (auto text = old.textValue()) previous = *text;
        unindexByInvoice(t, previous);
        if (t.transactionRelatedToInvoiceUUID()) rebuildBucket(*t.transactionRelatedToInvoiceUUID());
    }
    // Before loading finishes, follow-ups and redraws are skipped.
    if (!services_.finishedLoading) return;
    // Only the value and the deletion date change an invoice's status or a client's balance.
    if (key == "transactionValue" || key == "deletedOn") followUp(t);
    notify("transactions");
}

// ---- questions ------------------------------------------------------------------

std::optional<Decimal> TransactionViewController::balanceOfClient(const DXCompany& company) const {
    // A business has no balance. For a client with a payment of 100 and a charge of 40, the loop
    // gives 60; deleted transactions count for nothing.
    if (company.isBusiness()) return std::nullopt;
    Decimal balance;
    for (const DXTransaction* t : byClient_.transactionsOfClientWithUUID(company.uuid())) {
        if (t->isDeleted()) continue;
        if (t->isPayment())
            balance += t->transactionValue();
        else
            balance -= t->transactionValue();
    }
    return balance;
}

// Visits the bucket's non-deleted payments in list order; an unknown uuid visits nothing.
template <typename Visit>
void TransactionViewController::forEachPaymentAgainstInvoice(std::string_view uuid, Visit&& visit) const {
    auto it = byInvoice_.find(uuid);
    if (it == byInvoice_.end()) return;
    for (const auto& t : it->second.transactions)
        if (t->isPayment() && !t->isDeleted()) visit(t);
}

std::vector<std::shared_ptr<DXTransaction>> TransactionViewController::paymentsAgainstInvoiceWithUUID(
    std::string_view uuid) const {
    std::vector<std::shared_ptr<DXTransaction>> payments;
    forEachPaymentAgainstInvoice(uuid, [&](const auto& t) { payments.push_back(t); });
    return payments;
}

// The figures below visit the payments in place: every invoice asks for them at
// launch, and a list of shared pointers per question is work for nothing.
std::optional<Date> TransactionViewController::firstPaymentAgainstInvoiceWithUUID(std::string_view uuid) const {
    std::optional<Date> first;
    forEachPaymentAgainstInvoice(uuid, [&](const auto& t) {
        // The earliest payment date, or none when nothing was paid.
        if (!first || t->transactionDate() < *first) first = t->transactionDate();
    });
    return first;
}

Decimal TransactionViewController::depositAgainstInvoiceWithUUID(std::string_view uuid) const {
    Decimal sum;
    forEachPaymentAgainstInvoice(uuid, [&](const auto& t) {
        // Only deposits count; totalPaid below counts every payment.
        if (t->isDeposit()) sum += t->transactionValue();
    });
    return sum;
}

Decimal TransactionViewController::totalPaidAgainstInvoiceWithUUID(std::string_view uuid) const {
    Decimal sum;
    forEachPaymentAgainstInvoice(uuid, [&](const auto& t) { sum += t->transactionValue(); });
    return sum;
}

std::optional<std::vector<std::shared_ptr<DXTransaction>>> TransactionViewController::transactionsOfBusinessWithUUID(
    std::string_view uuid) const {
    // None when there is no company lookup or the uuid names no business. Otherwise the business's
    // non-deleted transactions in list order.
    const CompanyLookup* companies = services_.context.companies;
    if (!companies) return std::nullopt;
    auto business = companies->companyWithUUID(uuid);
    if (!business || !business->isBusiness()) return std::nullopt;
    std::vector<std::shared_ptr<DXTransaction>> list;
    for (const auto& t : list_) {
        if (t->isDeleted()) continue;
        if (t->transactionOfBusinessUUID() == uuid) list.push_back(t);
    }
    return list;
}

// ---- commands -------------------------------------------------------------------

std::shared_ptr<DXTransaction> TransactionViewController::createNewCharge() {
    Alert notice{text::workflowNotice, text::chargeNotice, {text::createCharge, text::cancel}};
    // A declined notice creates nothing and returns null.
    if (!confirmSuppressible(services_.ui, services_.alerts, notice, alertkey::recommendChargeViaCreatingInvoices))
        return nullptr;
    return createNewTransactionOfType(transactiontext::charge);
}

std::shared_ptr<DXTransaction> TransactionViewController::createNewPayment() {
    Alert notice{text::workflowNotice, text::paymentNotice, {text::createPayment, text::cancel}};
    if (!confirmSuppressible(services_.ui, services_.alerts, notice, alertkey::recommendPaymentsViaInvoiceView))
        return nullptr;
    return createNewTransactionOfType(transactiontext::payment);
}

std::shared_ptr<DXTransaction> TransactionViewController::createNewTransactionOfType(std::string_view type) {
    // An unset callback counts as no selected client.
    auto client = selectedClient ? selectedClient() : nullptr;
    if (!client) {
        services_.logger.log(text::noClientSelected);
        services_.ui.beep();
        return nullptr;
    }
    // Pending edits must end before a new record is added, or the command is refused.
    if (!services_.ui.endEditing()) {
        services_.logger.log(text::unableToEndEditing);
        services_.ui.beep();
        return nullptr;
    }
    // Dated now, then added, made the only selection, and its date opened for editing.
    auto t = std::make_shared<DXTransaction>(services_.context.newUUID(), services_.clock.now());
    t->setTransactionOfClientUUID(client->uuid());
    t->setTransactionType(std::string(type));
    addTransaction(t);
    selectedTransactions = {t};
    notify("editTransactionDate");
    return t;
}

std::vector<std::shared_ptr<DXTransaction>> TransactionViewController::deletedCurrentlySelectedTransactions() {
    // Picks the row to select after deletion: the one above the first selected row, or the second
    // row when the first is selected. For rows r0–r3 with r2 and r3 selected, r1 is chosen.
    auto rows = shownTransactions();
    std::shared_ptr<DXTransaction> selectAfter;
    if (!selectedTransactions.empty() && rows.size() > selectedTransactions.size()) {
        size_t first = rows.size();
        for (size_t i = 0; i < rows.size() && first == rows.size(); ++i)
            if (std::find(selectedTransactions.begin(), selectedTransactions.end(), rows[i]) !=
                selectedTransactions.end())
                first = i;
        if (first < rows.size()) selectAfter = first == 0 ? rows[1] : rows[first - 1];
    }
    std::vector<std::shared_ptr<DXTransaction>> confirmed;
    // Each transaction is asked about on its own; declined ones are kept, but they still leave the
    // selection.
    for (const auto& t : selectedTransactions) {
        Alert question{text::deleteQuestion, formatWithObjects(text::deleteInformative, {t->description()}),
                       {text::deleteButton, text::cancel}};
        if (confirmSuppressible(services_.ui, services_.alerts, question, alertkey::deleteWarningForTransactions))
            confirmed.push_back(t);
    }
    // Deletion only dates the record, and that change brings its invoice and client along through
    // transactionDidChange.
    for (const auto& t : confirmed) markTransactionAsDeleted(t);
    selectedTransactions.clear();
    // The remembered row may have been deleted with the others: then none.
    if (selectAfter && !selectAfter->isDeleted()) selectedTransactions.push_back(selectAfter);
    notify("transactions");
    return confirmed;
}

void TransactionViewController::markTransactionAsDeleted(const std::shared_ptr<DXTransaction>& t) {
    // The record stays in the list; shownTransactions and the payment figures skip it.
    t->setDeletedOn(services_.clock.now());
}

// The selected client's undeleted transactions, newest first. The stable sort keeps list order
// among equal dates.
std::vector<std::shared_ptr<DXTransaction>> TransactionViewController::shownTransactions() const {
    std::vector<std::shared_ptr<DXTransaction>> rows;
    auto client = selectedClient ? selectedClient() : nullptr;
    if (!client) return rows;
    for (const auto& t : list_)
        if (!t->deletedOn() && t->transactionOfClientUUID() == client->uuid()) rows.push_back(t);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a->transactionDate() > b->transactionDate(); });
    return rows;
}

}  // namespace vantalo
