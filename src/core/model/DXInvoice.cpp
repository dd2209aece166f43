/*
 * Implements the invoice record: its client and business, its status rules, its line items, its
 * totals with up to two taxes, its formatted texts, duplication, the property table and the
 * database mapping. Line items live in a RecordList that carries the undo hooks and reports
 * insertions, removals and replacements back to the invoice, which gives new rows its context and
 * announces a change of totalCost. Companies, transactions, the clock, the locale, the caches
 * folder and the undo services all come through the RecordContext pointer, and most lookups fall
 * back to none or zero without it. Totals are worked out from the live rows on each call;
 * figuresRangeProblem repeats the same walk with checked arithmetic and reports the first figure
 * that leaves the decimal range.
 */
#include "model/DXInvoice.h"

#include "store/RemovedRecords.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDateFormatter.h"
#include "formats/DXDecimalNumberFormatter.h"
#include "formats/DXPercentFormatter.h"
#include "formats/UserFormatters.h"
#include "formats/strings.h"
#include "model/EInvoiceFields.h"
#include "model/DXCompany.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXTransaction.h"
#include "model/PaymentQRCode.h"
#include "model/RecordContext.h"
#include "model/DXRecurringSchedule.h"
#include "platform/Clock.h"
#include "platform/UndoManager.h"
#include "store/Schema.h"

namespace vantalo {

namespace {
// Both helpers format with the user's locale taken from the context, so the same invoice can print
// differently under another context.
std::string currency(const RecordContext* context, const Decimal& value) {
    return userCurrencyFormatter(userLocaleOf(context)).stringFromDecimal(value);
}
std::string date(const RecordContext* context, const std::optional<Date>& value) {
    return userDateFormatter(userLocaleOf(context)).stringFromDate(value);
}
}  // namespace

namespace {

// Built once and shared by every invoice's list; the two texts name the undo actions for adding
// and deleting a row.
std::shared_ptr<const RecordList<DXInvoiceLineItem>::Hooks> lineItemHooks() {
    static const auto hooks = [] {
        RecordList<DXInvoiceLineItem>::Hooks h;
        h.insertAction = invoicetext::createLineItem;
        h.removeAction = invoicetext::deleteLineItem;
        return std::make_shared<const RecordList<DXInvoiceLineItem>::Hooks>(std::move(h));
    }();
    return hooks;
}

}  // namespace

// The list is tied to this invoice and the line item mapping; registering the invoice as listener
// is what makes recordsInserted, recordsRemoved and listReplaced run.
DXInvoice::DXInvoice(std::string_view uuid, Date now)
    : DXBaseObject(uuid, now), lineItems_(*this, DXInvoiceLineItem::mapping(), lineItemHooks()) {
    lineItems_.addListener(this);
}

// The four statuses the status property accepts, through oneOf in the property table.
const std::vector<std::string>& DXInvoice::allowedInvoiceStatuses() {
    static const std::vector<std::string> statuses = {invoicetext::estimate, invoicetext::open,
                                                      invoicetext::published, invoicetext::paid};
    return statuses;
}

void DXInvoice::setPdfRepresentationIsOld(bool v) {
    // Only a real change marks the record as changed since save, so setting the same value twice
    // does not dirty it.
    if (v == pdfRepresentationIsOld_) return;
    pdfRepresentationIsOld_ = v;
    setHasChangedSinceSave(true);
}

std::string DXInvoice::pathToPDFCache() const {
    // Without a context the folder is empty, so a uuid "A1" gives "/A1.pdf".
    std::string folder = context_ ? context_->cachesFolder : std::string();
    return folder + "/" + uuid_ + ".pdf";
}

void DXInvoice::setContext(const RecordContext* context) {
    context_ = context;
    // Without a context the list gets null services; the rows already in the list take the new
    // context too, since they were loaded or added before it was set.
    lineItems_.setServices(context ? &context->undoManager : nullptr, context ? &context->removedRecords : nullptr);
    for (const auto& row : lineItems_) row->setContext(context);
}

void DXInvoice::announce(std::string_view key) const {
    // Change notices go out only when the context supplies a callback; otherwise the announcement
    // is dropped.
    if (context_ && context_->didChangeValueForKey) context_->didChangeValueForKey(*this, key);
}

// ---- relations and texts ------------------------------------------------------

std::shared_ptr<DXCompany> DXInvoice::client() const {
    // No client uuid, context or company list means no client, and then no business, names or
    // client-based deletion either.
    if (!invoiceOfClientUUID_ || !context_ || !context_->companies) return nullptr;
    return context_->companies->companyWithUUID(*invoiceOfClientUUID_);
}

std::shared_ptr<DXCompany> DXInvoice::business() const {
    // The business is reached only through the client, so an invoice without a client has no
    // business.
    auto c = client();
    return c ? c->business() : nullptr;
}

std::optional<std::string> DXInvoice::invoiceOfClientName() const {
    auto c = client();
    return c ? c->displayName() : std::nullopt;
}

std::optional<std::string> DXInvoice::invoiceOfBusinessName() const {
    auto b = business();
    return b ? b->displayName() : std::nullopt;
}

bool DXInvoice::isDeleted() const {
    // An invoice follows its client's deletion even when its own mark is unset.
    if (deletedOn_) return true;
    auto c = client();
    return c && c->isDeleted();
}

std::string DXInvoice::messageAsHTML() const {
    if (!message_) return "";
    // Escaping comes first so the inserted line breaks are not escaped themselves; in the other
    // order they would print as text.
    return replaceNewLinesWithBRs(escapedForHTML(*message_));
}

// Reads only the digits, skipping every other character: "A-12-3" gives 123, text with no digits
// gives 0, and a number too large for int64 stops at the largest value.
int64_t DXInvoice::invoiceNumberAsNumber() const {
    if (!invoiceNumber_) return 0;
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    int64_t n = 0;
    for (char ch : *invoiceNumber_) {
        if (ch < '0' || ch > '9') continue;
        int digit = ch - '0';
        // The test keeps n * 10 + digit within int64 before it is computed, so the sum never
        // overflows.
        if (n > (largest - digit) / 10) return largest;
        n = n * 10 + digit;
    }
    return n;
}

std::optional<std::string> DXInvoice::dueDateDescription() const {
    // A due date wins over due on receipt; with neither there is no description.
    if (dueDate_) return date(context_, dueDate_);
    if (dueOnReceipt_) return std::string(invoicetext::dueOnReceipt);
    return std::nullopt;
}

// ---- status -------------------------------------------------------------------

bool DXInvoice::isPaid() const {
    // A paid status settles it; otherwise payments must cover the total and not be zero. Total 100
    // with 100 paid is paid; total 0 with nothing paid is not.
    if (*status_ == invoicetext::paid) return true;
    Decimal paid = totalPaid();
    if (totalCost() > paid) return false;
    return !paid.isZero();
}

void DXInvoice::updateStatus() {
    // Only an open invoice keeps its status; every other status is set from isPaid to paid or
    // published.
    if (*status_ == invoicetext::open) return;
    setStatus(isPaid() ? invoicetext::paid : invoicetext::published);
}

bool DXInvoice::isOverdue() const {
    if (!isPublished()) return false;
    // The dates first: the amount due is worked out only for an invoice past due:
    // after its due date, or at once when due on receipt, but never within a day of
    // its sending.
    std::optional<Date> after;
    // Due on receipt starts from minus infinity so any sent date becomes the bound; without a sent
    // date the bound stays infinite and no clock is needed.
    if (dueOnReceipt_)
        after = Date{-std::numeric_limits<double>::infinity()};
    else if (dueDate_)
        after = *dueDate_;
    if (!after) return false;
    // Sent at time s with an earlier due date, the bound becomes s plus 86400 seconds, one day.
    if (sentDate_) after = std::max(*after, sentDate_->addingSeconds(86400));
    // The bound is infinite only for due on receipt without a sent date; such an invoice is
    // overdue as soon as anything is due.
    if (std::isfinite(after->secondsSince1970)) {
        // Without the application's clock there is no today to be late against.
        if (!context_ || !context_->clock) return false;
        if (!(*after < context_->clock->now())) return false;
    }
    // Checked last because it works out the totals and asks for payments.
    return totalDue() > Decimal::zero();
}

// ---- rows ---------------------------------------------------------------------

std::vector<std::shared_ptr<DXInvoiceLineItem>> DXInvoice::lineItems() const {
    // Rows with a deletion mark stay in the stored list but are left out of every figure and
    // column test that uses this.
    std::vector<std::shared_ptr<DXInvoiceLineItem>> rows;
    rows.reserve(lineItems_.records().size());
    for (const auto& row : lineItems_.records())
        if (!row->deletedOn()) rows.push_back(row);
    return rows;
}

std::vector<std::shared_ptr<DXInvoiceLineItem>> DXInvoice::lineItemsOrderedByDateAndDescription() const {
    auto rows = lineItems();
    // Stable, so rows with equal keys keep their list order; dated rows come before undated ones,
    // then by date, then by description with none as empty text.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        const auto &da = a->datePerformed(), &db = b->datePerformed();
        if (da.has_value() != db.has_value()) return da.has_value();
        if (da && *da != *db) return *da < *db;
        return a->lineItemDescription().value_or("") < b->lineItemDescription().value_or("");
    });
    return rows;
}

void DXInvoice::insertObjectInLineItemArrayAtIndex(std::shared_ptr<DXInvoiceLineItem> row, size_t index) {
    // Every edit goes through the list so its undo hooks and the listener callbacks run.
    lineItems_.insert(std::move(row), index);
}

void DXInvoice::removeObjectFromLineItemArrayAtIndex(size_t index) { lineItems_.remove(index); }

void DXInvoice::addLineItem(std::shared_ptr<DXInvoiceLineItem> row) { lineItems_.append(std::move(row)); }

void DXInvoice::setLineItemArray(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows) {
    lineItems_.replace(std::move(rows));
}

void DXInvoice::recordsInserted(size_t position, size_t count) {
    // New rows take the invoice's context, then totalCost is announced because the sum changed.
    for (size_t i = position; i < position + count; ++i) lineItems_[i]->setContext(context_);
    announce("totalCost");
}

// A removed row only changes the total; its context is left as it was.
void DXInvoice::recordsRemoved(size_t, size_t) { announce("totalCost"); }

void DXInvoice::listReplaced() {
    // After a wholesale replacement every row is given the context, as after an insertion.
    for (const auto& row : lineItems_) row->setContext(context_);
    announce("totalCost");
}

// ---- figures ------------------------------------------------------------------

// Every new invoice starts with the same theme's name: one copy serves them all
// (kept for the whole run, so no record outlives it).
SparseText DXInvoice::defaultTemplateText() {
    static const SparseText* const shared = new SparseText(std::optional<std::string>(invoicetext::defaultTemplate));
    return *shared;
}

const std::optional<std::string>& DXInvoice::taxLabel(int slot) const {
    // Slots other than 1 and 2 get a reference to a static empty value, so the returned reference
    // stays valid.
    static const std::optional<std::string> none;
    return slot == 1 ? tax1Label_.get() : slot == 2 ? tax2Label_.get() : none;
}

static bool taxableFor(const DXInvoiceLineItem& row, int slot) {
    // Same slot rule as taxLabel: any other slot is never taxable.
    return slot == 1 ? row.taxableForTax1() : slot == 2 ? row.taxableForTax2() : false;
}

// A tax rate as the fraction it multiplies by (rate / 100). A report works out
// the totals of thousands of invoices, several times each, over one or two
// rates, and the division costs more than the rest of the totals together. The
// memo keeps the last few quotients by the exact representation of their rate,
// so each answer is the very quotient the division gives: nothing in it can go
// stale.
static Decimal fractionOfRate(const Decimal& rate) {
    // A NaN rate is divided directly and never stored in the memo.
    if (rate.isNaN()) return rate / Decimal(100);
    struct Entry {
        UInt128 coefficient = 0;
        int exponent = 0;
        bool negative = false;
        bool used = false;
        Decimal fraction;
    };
    // Per thread, so threads never share entries; the four entries are reused in turn, so a fifth
    // distinct rate overwrites the oldest.
    thread_local Entry memo[4];
    thread_local size_t nextEntry = 0;
    const UInt128 coefficient = rate.coefficient();
    // The key is coefficient, exponent and sign, so 8 and 8.0 are separate entries, each holding
    // the quotient its own representation gives.
    for (const Entry& e : memo)
        if (e.used && e.coefficient == coefficient && e.exponent == rate.exponent() && e.negative == rate.isNegative())
            return e.fraction;
    Entry& e = memo[nextEntry];
    nextEntry = (nextEntry + 1) % std::size(memo);
    e = Entry{coefficient, rate.exponent(), rate.isNegative(), true, rate / Decimal(100)};
    return e.fraction;
}

// When a draft is given, the row equal to row is read from the draft instead, so the totals show
// an unsaved edit without changing the stored row.
DXInvoice::Totals DXInvoice::totalsWithDraft(const DXInvoiceLineItem* row, const DXInvoiceLineItem* draft) const {
    Totals t;
    // Exact running sums: the same figures as adding the rows one by one.
    DecimalSum subtotal, taxable[2];
    bool someRowTaxable[2] = {false, false};
    // A slot is used when it has a label and some row is taxable for it; the rate
    // plays no part. A slot without a label needs no taxable amount.
    auto labelled = [&](int slot) {
        const auto& label = taxLabel(slot);
        return label && !label->empty();
    };
    // Labels are checked once before the loop rather than for each row.
    const bool hasLabel[2] = {labelled(1), labelled(2)};
    for (const auto& r : lineItems_.records()) {
        if (r->deletedOn()) continue;
        // Rows other than row are read as stored even when a draft is given.
        const DXInvoiceLineItem& shown = draft && r.get() == row ? *draft : *r;
        const Decimal cost = shown.cost();
        subtotal += cost;
        for (int slot = 1; slot <= 2; ++slot)
            if (hasLabel[slot - 1] && taxableFor(shown, slot)) {
                someRowTaxable[slot - 1] = true;
                taxable[slot - 1] += cost;
            }
    }
    t.subtotal = subtotal.value();
    auto used = [&](int slot) { return hasLabel[slot - 1] && someRowTaxable[slot - 1]; };
    // An unused slot leaves its taxable amount and tax as Totals initialises them.
    if (used(1)) {
        t.taxable1 = taxable[0].value();
        // The tax is rounded to cents: 19.99 taxable at rate 7.7 gives 19.99 × 0.077 = 1.53923, so
        // 1.54.
        t.tax1 = (t.taxable1 * fractionOfRate(tax1Rate_.get())).rounded(2);
    }
    if (used(2)) {
        // The compound tax: tax 2 is charged on the amount including tax 1.
        t.taxable2 = tax2Cumulative_ ? taxable[1].value() + t.tax1 : taxable[1].value();
        t.tax2 = (t.taxable2 * fractionOfRate(tax2Rate_.get())).rounded(2);
    }
    // Untaxed rows count once, through the subtotal; the taxes are added on top.
    t.total = t.subtotal + t.tax1 + t.tax2;
    return t;
}

// Walks the rows as totalsWithDraft does, with the same draft substitution, but with checked
// additions; returns the text of the first problem or none.
std::optional<std::string> DXInvoice::figuresRangeProblem(const DXInvoiceLineItem* row,
                                                          const DXInvoiceLineItem* draft) const {
    auto beyond = [](const char* figure, DecimalError error) {
        return std::string("the invoice's ") + figure + " leaves the exact range of a decimal: " + decimalErrorText(error);
    };
    // Plain decimals rather than running sums, since each addition must be checked on its own.
    Decimal subtotal, taxable[2];
    bool someRowTaxable[2] = {false, false};
    const bool hasLabel[2] = {taxLabel(1) && !taxLabel(1)->empty(), taxLabel(2) && !taxLabel(2)->empty()};
    for (const auto& r : lineItems_.records()) {
        if (r->deletedOn()) continue;
        const DXInvoiceLineItem& shown = draft && r.get() == row ? *draft : *r;
        // A row's own range problem is reported first, named by its description.
        if (auto problem = shown.costRangeProblem())
            return "the line item \"" + shown.lineItemDescription().value_or("") + "\": " + *problem;
        const Decimal cost = shown.cost();
        auto sum = Decimal::addExact(subtotal, cost);
        if (!sum.ok()) return beyond("subtotal", sum.error);
        subtotal = sum.value;
        for (int slot = 1; slot <= 2; ++slot)
            if (hasLabel[slot - 1] && taxableFor(shown, slot)) {
                someRowTaxable[slot - 1] = true;
                auto t = Decimal::addExact(taxable[slot - 1], cost);
                if (!t.ok()) return beyond(slot == 1 ? "taxable amount 1" : "taxable amount 2", t.error);
                taxable[slot - 1] = t.value;
            }
    }
    // NaN rates are reported even for slots no row uses, and only after every row sum passed.
    if (tax1Rate_.get().isNaN()) return std::string("tax1Rate is not a number");
    if (tax2Rate_.get().isNaN()) return std::string("tax2Rate is not a number");
    Decimal tax[2];
    for (int slot = 1; slot <= 2; ++slot) {
        if (!hasLabel[slot - 1] || !someRowTaxable[slot - 1]) continue;
        Decimal base = taxable[slot - 1];
        // tax[0] already holds slot 1's rounded tax, because the loop handles slot 1 first.
        if (slot == 2 && tax2Cumulative_) {
            auto b = Decimal::addExact(base, tax[0]);
            if (!b.ok()) return beyond("taxable amount 2", b.error);
            base = b.value;
        }
        // A tax is rounded to cents by design: refused only when its 38 digits end
        // above the cents or it leaves the range.
        const Decimal fraction = fractionOfRate(slot == 1 ? tax1Rate_.get() : tax2Rate_.get());
        auto t = Decimal::multiply(base, fraction);
        // A product whose last digit lies above the cents was rounded at a place coarser than
        // cents, which rounding to cents cannot hide, so it counts as inexact; a product reaching
        // the cents or below may lose digits there, since rounding drops them anyway.
        if (t.ok() && t.value.exponent() > -2 && !Decimal::multiplyExact(base, fraction).ok())
            t.error = DecimalError::Inexact;
        // Rounding to cents can still leave the range, so it is checked as well.
        if (t.ok()) t = t.value.roundedChecked(2);
        if (!t.ok()) return beyond(slot == 1 ? "tax 1" : "tax 2", t.error);
        tax[slot - 1] = t.value;
    }
    // The total is added in the same order as totalsWithDraft adds it.
    auto total = Decimal::addExact(subtotal, tax[0]);
    if (total.ok()) total = Decimal::addExact(total.value, tax[1]);
    if (!total.ok()) return beyond("total", total.error);
    return std::nullopt;
}

// Each figure recomputes every total, so reading several figures walks the rows once per figure.
Decimal DXInvoice::subtotalCost() const { return totals().subtotal; }

// The same rule as the used test in totalsWithDraft: a label and at least one live row taxable for
// the slot.
bool DXInvoice::usingTaxForSlot(int slot) const {
    const auto& label = taxLabel(slot);
    if (!label || label->empty()) return false;
    for (const auto& row : lineItems())
        if (taxableFor(*row, slot)) return true;
    return false;
}

Decimal DXInvoice::taxableForSlot(int slot) const {
    // Any slot other than 1 or 2 is zero without computing the totals.
    if (slot != 1 && slot != 2) return Decimal::zero();
    Totals t = totals();
    return slot == 1 ? t.taxable1 : t.taxable2;
}

Decimal DXInvoice::taxCostForSlot(int slot) const {
    if (slot != 1 && slot != 2) return Decimal::zero();
    Totals t = totals();
    return slot == 1 ? t.tax1 : t.tax2;
}

Decimal DXInvoice::totalCost() const { return totals().total; }

Decimal DXInvoice::totalPaid() const {
    // Payments come from the context's transaction list by this invoice's uuid; without one they
    // are zero.
    if (!context_ || !context_->transactions) return Decimal::zero();
    return context_->transactions->totalPaidAgainstInvoiceWithUUID(uuid_);
}

Decimal DXInvoice::depositPaid() const {
    if (!context_ || !context_->transactions) return Decimal::zero();
    return context_->transactions->depositAgainstInvoiceWithUUID(uuid_);
}

std::optional<Date> DXInvoice::firstPayment() const {
    if (!context_ || !context_->transactions) return std::nullopt;
    return context_->transactions->firstPaymentAgainstInvoiceWithUUID(uuid_);
}

std::vector<std::shared_ptr<DXTransaction>> DXInvoice::transactions() const {
    if (!context_ || !context_->transactions) return {};
    return context_->transactions->paymentsAgainstInvoiceWithUUID(uuid_);
}

Decimal DXInvoice::totalTimeAsHours() const {
    Decimal sum;
    for (const auto& row : lineItems()) sum += row->timeAsHours();
    return sum;
}

// With no rows, or no taxes in use, this is true.
bool DXInvoice::allLineItemsAreTaxableForTaxesWeAreUsing() const {
    bool using1 = usingTax1(), using2 = usingTax2();
    for (const auto& row : lineItems()) {
        if (using1 && !row->taxableForTax1()) return false;
        if (using2 && !row->taxableForTax2()) return false;
    }
    return true;
}

std::string DXInvoice::taxLabelWithRateForNumber(int slot) const {
    // A missing label prints as empty text beside the rate.
    Decimal rate = slot == 1 ? tax1Rate_.get() : tax2Rate_.get();
    return userPercentFormatter(userLocaleOf(context_)).taxLabelWithRate(taxLabel(slot).value_or(""), rate);
}

bool DXInvoice::shouldShowDateColumn() const {
    for (const auto& row : lineItems())
        if (row->datePerformed()) return true;
    return false;
}

bool DXInvoice::shouldShowQuantityAndCountColumns() const {
    // The columns show only when some row is a product and none is time or distance.
    bool product = false;
    for (const auto& row : lineItems()) {
        if (row->costTypeIsTime() || row->costTypeIsDistance()) return false;
        product = product || row->costTypeIsProduct();
    }
    return product;
}

bool DXInvoice::shouldShowHourAndRateColumns() const {
    // The mirror of the product test: some time row and no product or distance row.
    bool time = false;
    for (const auto& row : lineItems()) {
        if (row->costTypeIsProduct() || row->costTypeIsDistance()) return false;
        time = time || row->costTypeIsTime();
    }
    return time;
}

bool DXInvoice::containsExpenses() const {
    for (const auto& row : lineItems())
        if (row->isExpense()) return true;
    return false;
}

std::string DXInvoice::sentDateUsingFormatter() const { return date(context_, sentDate_); }
std::string DXInvoice::dueDateUsingFormatter() const { return date(context_, dueDate_); }
std::string DXInvoice::firstPaymentDateUsingFormatter() const { return date(context_, firstPayment()); }
std::string DXInvoice::subtotalCostUsingFormatter() const { return currency(context_, subtotalCost()); }
std::string DXInvoice::taxable1UsingFormatter() const { return currency(context_, taxable1()); }
std::string DXInvoice::taxable2UsingFormatter() const { return currency(context_, taxable2()); }
std::string DXInvoice::tax1CostUsingFormatter() const { return currency(context_, tax1Cost()); }
std::string DXInvoice::tax2CostUsingFormatter() const { return currency(context_, tax2Cost()); }
std::string DXInvoice::totalCostUsingFormatter() const { return currency(context_, totalCost()); }
std::string DXInvoice::totalPaidUsingFormatter() const { return currency(context_, totalPaid()); }
std::string DXInvoice::depositPaidUsingFormatter() const { return currency(context_, depositPaid()); }
// The deposit is taken out of the total paid before formatting.
std::string DXInvoice::totalPaidWithoutDepositUsingFormatter() const { return currency(context_, totalPaid() - depositPaid()); }
std::string DXInvoice::totalDueUsingFormatter() const { return currency(context_, totalDue()); }
std::string DXInvoice::totalTimeAsHoursUsingFormatter() const {
    return userHoursFormatter(userLocaleOf(context_)).stringFromDecimal(totalTimeAsHours());
}

// ---- duplicate, store -----------------------------------------------------------

std::shared_ptr<DXInvoice> DXInvoice::duplicate(Date now) const {
    // The copy gets a new uuid and is created at now; the PDF data and its age flag are not
    // copied, so it starts without a cached PDF.
    auto copy = std::make_shared<DXInvoice>(newUUIDOf(context_), now);
    copy->invoiceNumber_ = invoiceNumber_;
    copy->status_ = status_;
    copy->sentDate_ = sentDate_;
    copy->dueDate_ = dueDate_;
    copy->dueOnReceipt_ = dueOnReceipt_;
    copy->invoiceOfClientUUID_ = invoiceOfClientUUID_;
    copy->message_ = message_;
    copy->tax1Label_ = tax1Label_;
    copy->tax2Label_ = tax2Label_;
    copy->tax1Rate_ = tax1Rate_;
    copy->tax2Rate_ = tax2Rate_;
    copy->tax2Cumulative_ = tax2Cumulative_;
    copy->currentTemplate_ = currentTemplate_;
    copy->context_ = context_;
    copy->sideFields_ = sideFields_;
    // Which schedule made this invoice, and that it is still to be mailed, stay with it.
    for (const char* key : {recurringfield::scheduleUUID, recurringfield::occurrence, recurringfield::mailPending})
        copy->sideFields_.set(key, std::nullopt);
    std::vector<std::shared_ptr<DXInvoiceLineItem>> rows;
    // Deleted rows are skipped; each kept row is duplicated and pointed at the copy's uuid.
    for (const auto& row : lineItems_.records()) {
        if (row->deletedOn()) continue;
        auto r = row->duplicate(now);
        r->setLineItemOfInvoiceUUID(copy->uuid());
        rows.push_back(std::move(r));
    }
    // Replacing the list runs listReplaced, which gives the new rows the copied context and
    // announces totalCost.
    copy->setLineItemArray(std::move(rows));
    return copy;
}

const PropertyTable& DXInvoice::propertyTable() const {
    // Built on the first call and reused; plain entries pair a getter with a setter, derived
    // entries have only a getter and are computed on each read.
    static const PropertyTable table = [] {
        using I = DXInvoice;
        PropertyTable t;
        t.inherit(basePropertyTable());
        t.property<I>("invoiceNumber", &I::invoiceNumber, &I::setInvoiceNumber);
        t.property<I>("status", &I::status, &I::setStatus, oneOf(allowedInvoiceStatuses()));
        t.property<I>("sentDate", &I::sentDate, &I::setSentDate);
        t.property<I>("dueDate", &I::dueDate, &I::setDueDate);
        t.property<I>("dueOnReceipt", &I::dueOnReceipt, &I::setDueOnReceipt);
        t.property<I>("invoiceOfClientUUID", &I::invoiceOfClientUUID, &I::setInvoiceOfClientUUID);
        t.property<I>("message", &I::message, &I::setMessage);
        t.property<I>("tax1Label", &I::tax1Label, &I::setTax1Label);
        t.property<I>("tax2Label", &I::tax2Label, &I::setTax2Label);
        t.property<I>("tax1Rate", &I::tax1Rate, &I::setTax1Rate);
        t.property<I>("tax2Rate", &I::tax2Rate, &I::setTax2Rate);
        t.property<I>("tax2Cumulative", &I::tax2Cumulative, &I::setTax2Cumulative);
        t.property<I>("currentTemplate", &I::currentTemplate, &I::setCurrentTemplate);
        t.property<I>("pdfRepresentation", &I::pdfRepresentation, &I::setPdfRepresentation);
        t.property<I>("pdfRepresentationIsOld", &I::pdfRepresentationIsOld, &I::setPdfRepresentationIsOld);

        // Turns rows into a list of object references for the derived row keys.
        auto rowList = [](const std::vector<std::shared_ptr<DXInvoiceLineItem>>& rows) {
            ValueList list;
            list.reserve(rows.size());
            for (const auto& row : rows) list.emplace_back(ObjectRef(row));
            return Value(std::move(list));
        };
        t.derived<I>("lineItemArray", [rowList](const I& i) { return rowList(i.lineItemArray()); });
        t.derived<I>("lineItems", [rowList](const I& i) { return rowList(i.lineItems()); });
        t.derived<I>("lineItemsOrderedByDateAndDescription",
                     [rowList](const I& i) { return rowList(i.lineItemsOrderedByDateAndDescription()); });
        t.derived<I>("countOfLineItemArray", [](const I& i) { return int64_t(i.countOfLineItemArray()); });
        t.derived<I>("client", [](const I& i) { return Value(ObjectRef(i.client())); });
        t.derived<I>("business", [](const I& i) { return Value(ObjectRef(i.business())); });
        t.derived<I>("invoiceOfClientName", &I::invoiceOfClientName);
        t.derived<I>("invoiceOfBusinessName", &I::invoiceOfBusinessName);
        t.derived<I>("messageAsHTML", &I::messageAsHTML);
        t.derived<I>("invoiceNumberAsNumber", &I::invoiceNumberAsNumber);
        t.derived<I>("dueOnReceiptBoolValue", &I::dueOnReceiptBoolValue);
        t.derived<I>("dueDateDescription", &I::dueDateDescription);
        t.derived<I>("pathToPDFCache", &I::pathToPDFCache);
        t.derived<I>("isEstimate", &I::isEstimate);
        t.derived<I>("canBePublished", &I::canBePublished);
        t.derived<I>("isPublished", &I::isPublished);
        t.derived<I>("canAddPayment", &I::canAddPayment);
        t.derived<I>("isPaid", &I::isPaid);
        t.derived<I>("isOverdue", &I::isOverdue);
        t.derived<I>("subtotalCost", &I::subtotalCost);
        t.derived<I>("taxable1", &I::taxable1);
        t.derived<I>("taxable2", &I::taxable2);
        t.derived<I>("tax1Cost", &I::tax1Cost);
        t.derived<I>("tax2Cost", &I::tax2Cost);
        t.derived<I>("totalCost", &I::totalCost);
        t.derived<I>("totalPaid", &I::totalPaid);
        t.derived<I>("depositPaid", &I::depositPaid);
        t.derived<I>("totalDue", &I::totalDue);
        t.derived<I>("totalTimeAsHours", &I::totalTimeAsHours);
        t.derived<I>("firstPayment", &I::firstPayment);
        t.derived<I>("transactions", [](const I& i) {
            ValueList list;
            for (auto& t : i.transactions()) list.emplace_back(ObjectRef(t));
            return Value(std::move(list));
        });
        t.derived<I>("usingTax1", &I::usingTax1);
        t.derived<I>("usingTax2", &I::usingTax2);
        t.derived<I>("allLineItemsAreTaxableForTaxesWeAreUsing", &I::allLineItemsAreTaxableForTaxesWeAreUsing);
        t.derived<I>("taxLabel1WithRate", &I::taxLabel1WithRate);
        t.derived<I>("taxLabel2WithRate", &I::taxLabel2WithRate);
        t.derived<I>("shouldShowDateColumn", &I::shouldShowDateColumn);
        t.derived<I>("shouldShowQuantityAndCountColumns", &I::shouldShowQuantityAndCountColumns);
        t.derived<I>("shouldShowHourAndRateColumns", &I::shouldShowHourAndRateColumns);
        t.derived<I>("containsExpenses", &I::containsExpenses);
        t.derived<I>("sentDateUsingFormatter", &I::sentDateUsingFormatter);
        t.derived<I>("dueDateUsingFormatter", &I::dueDateUsingFormatter);
        t.derived<I>("firstPaymentDateUsingFormatter", &I::firstPaymentDateUsingFormatter);
        t.derived<I>("subtotalCostUsingFormatter", &I::subtotalCostUsingFormatter);
        t.derived<I>("taxable1UsingFormatter", &I::taxable1UsingFormatter);
        t.derived<I>("taxable2UsingFormatter", &I::taxable2UsingFormatter);
        t.derived<I>("tax1CostUsingFormatter", &I::tax1CostUsingFormatter);
        t.derived<I>("tax2CostUsingFormatter", &I::tax2CostUsingFormatter);
        t.derived<I>("totalCostUsingFormatter", &I::totalCostUsingFormatter);
        t.derived<I>("totalPaidUsingFormatter", &I::totalPaidUsingFormatter);
        t.derived<I>("depositPaidUsingFormatter", &I::depositPaidUsingFormatter);
        t.derived<I>("totalPaidWithoutDepositUsingFormatter", &I::totalPaidWithoutDepositUsingFormatter);
        t.derived<I>("totalDueUsingFormatter", &I::totalDueUsingFormatter);
        t.derived<I>("totalTimeAsHoursUsingFormatter", &I::totalTimeAsHoursUsingFormatter);
        // None (printed as nothing) when the invoice cannot be paid by a code.
        t.derived<I>("paymentQRCodeSVG", [](const I& i) {
            // Turns a missing code into an empty value rather than empty text.
            auto svg = paymentqr::paymentQRCodeSVGOfInvoice(i);
            return svg ? Value(std::move(*svg)) : Value();
        });
        // The e-invoice keys are added before the guard, which then covers their currency code
        // key.
        einvoicefield::addInvoiceProperties<I>(t);
        // A published invoice was sent in its currency; only reopening it frees that.
        t.guard(einvoicefield::currencyCode, [](const KeyValueObject& o) -> std::optional<SetValueResult> {
            // Returning none lets the normal setter run; a published invoice refuses the change as
            // read-only.
            if (static_cast<const I&>(o).isPublished()) return SetValueResult::ReadOnly;
            return std::nullopt;
        });
        return t;
    }();
    return table;
}

const RecordMapping<DXInvoice>& DXInvoice::mapping() {
    using I = DXInvoice;
    using M = RecordMapping<DXInvoice>;
    // Status and PDF data use custom fields because they are read in their own way; the rest bind
    // members directly.
    static const M m(schema::invoices,
                     {M::column("uuid", &I::uuid_),
                      M::column("deletedOn", &I::deletedOn_),
                      M::column("hasChangedSinceSync", &I::hasChangedSinceSync_),
                      M::column("invoiceNumber", &I::invoiceNumber_),
                      M::Field{"status", [](const I& i) { return Value(*i.status_); },
                               [](I& i, const SqlResultSet& rs, int c) {
                                   // A NULL status leaves the record's default status in place.
                                   if (auto s = rs.textNoCopyForColumnIndex(c)) i.status_ = SparseText::loaded(*s);
                               }},
                      M::column("sentDate", &I::sentDate_),
                      M::column("dueDate", &I::dueDate_),
                      M::column("dueOnReceipt", &I::dueOnReceipt_),
                      M::column("invoiceOfClientUUID", &I::invoiceOfClientUUID_),
                      M::column("tax1Label", &I::tax1Label_),
                      M::column("tax2Label", &I::tax2Label_),
                      M::column("tax1Rate", &I::tax1Rate_),
                      M::column("tax2Rate", &I::tax2Rate_),
                      M::column("tax2Cumulative", &I::tax2Cumulative_),
                      M::Field{"pdfData", [](const I& i) { return Value(i.pdfRepresentation_); },
                               [](I& i, const SqlResultSet& rs, int col) {
                                   Bytes bytes = rs.dataForColumnIndex(col);
                                   // Empty data is read as no PDF, leaving the member as it was.
                                   if (!bytes.empty()) i.pdfRepresentation_ = std::move(bytes);
                               }},
                      M::column("currentTemplate", &I::currentTemplate_),
                      M::column("pdfRepresentationIsOld", &I::pdfRepresentationIsOld_),
                      M::column("message", &I::message_),
                      M::column("createdOn", &I::createdOn_),
                      M::column("updatedOn", &I::updatedOn_)});
    return m;
}

std::string DXInvoice::newTableSQLiteCommand() { return schema::invoices.createStatement(); }

std::vector<std::shared_ptr<DXInvoice>> DXInvoice::loadFromDB(DXDatabase& db, Date now, const RecordContext* context) {
    // As for categories, each loaded invoice gets the context, which setContext also passes to its
    // rows.
    return mapping().loadFromDB(db, now, [context](DXInvoice& i) { i.setContext(context); },
                                     context ? context->random : nullptr);
}

void DXInvoice::takeDefaultsFromClient(const DXCompany& client) {
    // Each default goes through its setter rather than the member, so the setters' own handling of
    // changes applies.
    setDueOnReceipt(client.defaultDueOnReceipt());
    setTax1Label(client.defaultTax1Label());
    setTax1Rate(client.defaultTax1Rate());
    setTax2Label(client.defaultTax2Label());
    setTax2Rate(client.defaultTax2Rate());
    setTax2Cumulative(client.defaultTax2Cumulative());
    setCurrentTemplate(client.defaultTemplate());
}

}  // namespace vantalo
