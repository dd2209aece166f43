/*
 * Implements a charge-or-payment record. Its type is one of two shared texts, and its single
 * unsigned value shows through two type-specific amount columns. It also provides relation lookups
 * through the record context, locale-formatted strings, and the property table and column mapping.
 * invoice() caches its answer against the lookup's count of membership changes, and setContext
 * clears that cache. Loading passes each stored type through setTransactionType, so only the exact
 * texts "Charge" and "Payment" change it.
 */
#include "model/DXTransaction.h"

#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDateFormatter.h"
#include "formats/UserFormatters.h"
#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/RecordContext.h"
#include "store/Schema.h"

namespace vantalo {

// The date starts at the creation moment, and the type starts as payment through the member
// initializer.
DXTransaction::DXTransaction(std::string_view uuid, Date now)
    : DXBaseObject(uuid, now), transactionDate_(now) {}

const std::vector<std::string>& DXTransaction::allowedTypes() {
    // Payment is listed first.
    static const std::vector<std::string> types = {transactiontext::payment, transactiontext::charge};
    return types;
}

void DXTransaction::setTransactionType(std::string v) {
    // The comparison is exact and case-sensitive, so "charge" or an empty string leaves the type
    // unchanged without any notice.
    if (v != transactiontext::charge && v != transactiontext::payment) return;
    setObserved(transactionType_, typeText(v), "transactionType");
}

SparseText DXTransaction::typeText(std::string_view type) {
    // Allocated once and never freed, so both texts outlive every transaction, even during static
    // destruction.
    static const SparseText* const payment = new SparseText(std::optional<std::string>(transactiontext::payment));
    static const SparseText* const charge = new SparseText(std::optional<std::string>(transactiontext::charge));
    // Any text that is not the charge text maps to the payment text. Callers check the type first.
    return type == transactiontext::charge ? *charge : *payment;
}

std::optional<Decimal> DXTransaction::chargeValue() const {
    // For example, a charge of 50 gives chargeValue 50 and paymentValue none.
    return isCharge() ? std::optional<Decimal>(transactionValue_) : std::nullopt;
}

std::optional<Decimal> DXTransaction::paymentValue() const {
    return isPayment() ? std::optional<Decimal>(transactionValue_) : std::nullopt;
}

void DXTransaction::setChargeValue(std::optional<Decimal> v) {
    // This never switches the type. A value sent to the other type's column, or none, is dropped.
    if (isCharge() && v) setTransactionValue(*v);
}

void DXTransaction::setPaymentValue(std::optional<Decimal> v) {
    if (isPayment() && v) setTransactionValue(*v);
}

bool DXTransaction::isDeposit() const {
    // For example, the note "Deposit for March" makes a payment a deposit, but the same note on a
    // charge does not.
    return isPayment() && transactionNote_ && containsString(*transactionNote_, "deposit", true);
}

std::shared_ptr<DXCompany> DXTransaction::client() const {
    if (!transactionOfClientUUID_ || !context_ || !context_->companies) return nullptr;
    return context_->companies->companyWithUUID(*transactionOfClientUUID_);
}

std::shared_ptr<DXCompany> DXTransaction::business() const {
    auto c = client();
    return c ? c->business() : nullptr;
}

std::shared_ptr<DXInvoice> DXTransaction::invoice() const {
    if (!transactionRelatedToInvoiceUUID_ || !context_ || !context_->invoices) return nullptr;
    const InvoiceLookup& lookup = *context_->invoices;
    const std::string& uuid = *transactionRelatedToInvoiceUUID_;
    // Without a count from the lookup, nothing is cached and every call searches again.
    const std::optional<uint64_t> changes = lookup.invoiceMembershipChanges();
    FoundInvoice& found = invoiceFound_;
    // A hit needs the same lookup object, an unchanged count, and the cached invoice's uuid still
    // equal to ours. shared_from_this turns the stored raw pointer back into an owning pointer.
    if (changes && found.invoice && found.lookup == &lookup && found.membershipChanges == *changes &&
        found.invoice->uuid() == uuid)
        return std::static_pointer_cast<DXInvoice>(const_cast<DXInvoice*>(found.invoice)->shared_from_this());
    auto invoice = lookup.invoiceWithUUID(uuid);
    // A miss, or a lookup without a count, clears the cache so the next call searches again.
    found = changes && invoice ? FoundInvoice{&lookup, invoice.get(), *changes} : FoundInvoice{};
    return invoice;
}

std::optional<std::string> DXTransaction::transactionOfClientName() const {
    auto c = client();
    return c ? c->displayName() : std::nullopt;
}

std::optional<std::string> DXTransaction::transactionOfBusinessName() const {
    auto b = business();
    return b ? b->displayName() : std::nullopt;
}

std::optional<std::string> DXTransaction::transactionOfBusinessUUID() const {
    auto b = business();
    return b ? std::optional<std::string>(b->uuid()) : std::nullopt;
}

bool DXTransaction::isDeleted() const {
    if (deletedOn_) return true;
    auto c = client();
    return c && c->isDeleted();
}

std::string DXTransaction::transactionDateUsingFormatter() const {
    return userDateFormatter(userLocaleOf(context_)).stringFromDate(transactionDate_);
}

std::string DXTransaction::transactionValueUsingFormatter() const {
    return userCurrencyFormatter(userLocaleOf(context_)).stringFromDecimal(transactionValue_);
}

std::string DXTransaction::description() const {
    // Each part is followed by a space. With no note, the text ends in a trailing space after the
    // value.
    std::string text = isPayment() ? transactiontext::paymentPrefix : transactiontext::chargePrefix;
    text += transactionDateUsingFormatter() + " ";
    text += transactionValueUsingFormatter() + " ";
    if (transactionNote_) text += *transactionNote_;
    return text;
}

const PropertyTable& DXTransaction::propertyTable() const {
    static const PropertyTable table = [] {
        using T = DXTransaction;
        PropertyTable t;
        t.inherit(basePropertyTable());
        t.property<T>("transactionOfClientUUID", &T::transactionOfClientUUID, &T::setTransactionOfClientUUID);
        t.property<T>("transactionRelatedToInvoiceUUID", &T::transactionRelatedToInvoiceUUID,
                      &T::setTransactionRelatedToInvoiceUUID);
        // oneOf gives the property its allowed values, and the setter separately ignores anything
        // else.
        t.property<T>("transactionType", &T::transactionType, &T::setTransactionType,
                      oneOf<std::string>({transactiontext::charge, transactiontext::payment}));
        // Adapts a plain Date to the setter, which takes an optional.
        t.property<T>("transactionDate", &T::transactionDate, [](T& r, Date d) { r.setTransactionDate(d); });
        t.property<T>("transactionValue", &T::transactionValue, &T::setTransactionValue);
        t.property<T>("transactionNote", &T::transactionNote, &T::setTransactionNote);
        // Editable amount columns. Each setter writes only when the type matches.
        t.property<T>("chargeValue", &T::chargeValue, &T::setChargeValue);
        t.property<T>("paymentValue", &T::paymentValue, &T::setPaymentValue);
        t.derived<T>("isCharge", &T::isCharge);
        t.derived<T>("isPayment", &T::isPayment);
        t.derived<T>("client", [](const T& r) { return Value(ObjectRef(r.client())); });
        t.derived<T>("business", [](const T& r) { return Value(ObjectRef(r.business())); });
        t.derived<T>("invoice", [](const T& r) { return Value(ObjectRef(r.invoice())); });
        t.derived<T>("transactionOfClientName", &T::transactionOfClientName);
        t.derived<T>("transactionOfBusinessName", &T::transactionOfBusinessName);
        t.derived<T>("transactionOfBusinessUUID", &T::transactionOfBusinessUUID);
        t.derived<T>("transactionDateUsingFormatter", &T::transactionDateUsingFormatter);
        t.derived<T>("transactionValueUsingFormatter", &T::transactionValueUsingFormatter);
        t.derived<T>("description", &T::description);
        return t;
    }();
    return table;
}

const RecordMapping<DXTransaction>& DXTransaction::mapping() {
    using T = DXTransaction;
    using M = RecordMapping<DXTransaction>;
    static const M m(schema::transactions,
                     {M::column("uuid", &T::uuid_),
                      M::column("deletedOn", &T::deletedOn_),
                      M::column("hasChangedSinceSync", &T::hasChangedSinceSync_),
                      M::column("transactionOfClientUUID", &T::transactionOfClientUUID_),
                      M::Field{"transactionType", [](const T& r) { return Value(*r.transactionType_); },
                               [](T& r, const SqlResultSet& rs, int i) {
                                   // A null column leaves the default payment. Text other than the
                                   // two types is ignored by the setter.
                                   if (auto type = rs.stringForColumnIndex(i)) r.setTransactionType(*type);
                               }},
                      M::column("transactionDate", &T::transactionDate_),
                      M::column("transactionValue", &T::transactionValue_),
                      M::column("transactionNote", &T::transactionNote_),
                      M::column("transactionRelatedToInvoiceUUID", &T::transactionRelatedToInvoiceUUID_),
                      M::column("createdOn", &T::createdOn_),
                      M::column("updatedOn", &T::updatedOn_)});
    return m;
}

std::string DXTransaction::newTableSQLiteCommand() { return schema::transactions.createStatement(); }

std::vector<std::shared_ptr<DXTransaction>> DXTransaction::loadFromDB(DXDatabase& db, Date now,
                                                                      const RecordContext* context) {
    // Setting the context on each row also clears that row's invoice cache.
    return mapping().loadFromDB(db, now, [context](DXTransaction& t) { t.setContext(context); },
                                     context ? context->random : nullptr);
}

}  // namespace vantalo
