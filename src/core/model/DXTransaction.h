#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/CompactDecimal.h"
#include "formats/Decimal.h"
#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"

namespace vantalo {

class DXCompany;
class DXInvoice;
class InvoiceLookup;
struct RecordContext;

namespace transactiontext {
inline constexpr const char* charge = "Charge";
inline constexpr const char* payment = "Payment";
inline constexpr const char* chargePrefix = "Charge: ";
inline constexpr const char* paymentPrefix = "Payment: ";
}  // namespace transactiontext

// A charge (money the client owes) or a payment (money received) on a client's
// account. The value is an amount without direction; the type gives it.
class DXTransaction : public DXBaseObject {
public:
    // Dated `now`, a payment of 0.
    explicit DXTransaction(std::string_view uuid, Date now = Date{});

    static const std::vector<std::string>& allowedTypes();

    const std::optional<std::string>& transactionOfClientUUID() const { return transactionOfClientUUID_.get(); }
    void setTransactionOfClientUUID(std::optional<std::string> v) {
        setObserved(transactionOfClientUUID_, std::move(v), "transactionOfClientUUID");
    }
    const std::optional<std::string>& transactionRelatedToInvoiceUUID() const {
        return transactionRelatedToInvoiceUUID_.get();
    }
    // The same uuid as the text it shares, for an index that keeps it without a copy.
    const SparseText& sharedRelatedInvoiceUUID() const { return transactionRelatedToInvoiceUUID_; }
    void setTransactionRelatedToInvoiceUUID(std::optional<std::string> v) {
        setObserved(transactionRelatedToInvoiceUUID_, std::move(v), "transactionRelatedToInvoiceUUID");
    }
    const std::string& transactionType() const { return *transactionType_; }
    // Anything but "Charge" or "Payment" is ignored.
    void setTransactionType(std::string v);
    Date transactionDate() const { return transactionDate_; }
    // A transaction always has a date: none is ignored.
    void setTransactionDate(std::optional<Date> v) {
        if (v) setObserved(transactionDate_, *v, "transactionDate");
    }
    Decimal transactionValue() const { return transactionValue_; }
    void setTransactionValue(Decimal v) { setObserved(transactionValue_, v, "transactionValue"); }
    const std::optional<std::string>& transactionNote() const { return transactionNote_; }
    void setTransactionNote(std::optional<std::string> v) {
        setObserved(transactionNote_, std::move(v), "transactionNote");
    }

    bool isCharge() const { return *transactionType_ == transactiontext::charge; }
    bool isPayment() const { return *transactionType_ == transactiontext::payment; }
    // The two amount columns: each shows and takes the value only on its own type.
    std::optional<Decimal> chargeValue() const;
    std::optional<Decimal> paymentValue() const;
    void setChargeValue(std::optional<Decimal> v);
    void setPaymentValue(std::optional<Decimal> v);
    // A payment whose note holds "deposit" in any case.
    bool isDeposit() const;

    // Relations, found through the context.
    std::shared_ptr<DXCompany> client() const;
    std::shared_ptr<DXCompany> business() const;
    std::shared_ptr<DXInvoice> invoice() const;
    std::optional<std::string> transactionOfClientName() const;
    std::optional<std::string> transactionOfBusinessName() const;
    std::optional<std::string> transactionOfBusinessUUID() const;
    bool isDeleted() const override;

    std::string transactionDateUsingFormatter() const;
    std::string transactionValueUsingFormatter() const;
    // "Payment: 3/15/24 $100.00 Deposit", what the delete question shows.
    std::string description() const;

    void setContext(const RecordContext* context) {
        context_ = context;
        invoiceFound_ = {};
    }
    const RecordContext* context() const { return context_; }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXTransaction"; }
    static const RecordMapping<DXTransaction>& mapping();
    static std::string newTableSQLiteCommand();
    // Every row, deleted ones too; an unknown stored type leaves a payment, a
    // stored date of 0 or none the moment of loading.
    static std::vector<std::shared_ptr<DXTransaction>> loadFromDB(DXDatabase& db, Date now,
                                                                  const RecordContext* context);

private:
    static SparseText typeText(std::string_view type);
    SparseText transactionOfClientUUID_;
    SparseText transactionRelatedToInvoiceUUID_;
    // One of two texts, shared by every transaction.
    SparseText transactionType_ = typeText(transactiontext::payment);
    Date transactionDate_;
    CompactDecimal transactionValue_;
    std::optional<std::string> transactionNote_;
    const RecordContext* context_ = nullptr;
    // The invoice found last, with the lookup's count of joins and leaves then:
    // a report reads the invoice of each of forty thousand transactions. Still
    // the answer while the count stands and the uuid is still its own.
    struct FoundInvoice {
        const InvoiceLookup* lookup = nullptr;
        const DXInvoice* invoice = nullptr;
        uint64_t membershipChanges = 0;
    };
    mutable FoundInvoice invoiceFound_;
};

}  // namespace vantalo
