/*
 * Each lookup (owning invoice, blueprint business, expense category, label captions) finds its
 * object anew through the RecordContext pointer by stored uuid. Results therefore follow the
 * context's registries, and every lookup gives none until setContext is called. Deletion and
 * blueprint status come from those lookups, and description extras take their captions from the
 * business the row belongs to. The property table exposes stored and derived attributes by name,
 * the mapping binds columns to fields, and loadFromDB reads every row but rejects the whole set on
 * a stored cost type it does not know.
 */
#include "model/DXInvoiceLineItem.h"


#include "formats/DXDateFormatter.h"
#include "formats/UserFormatters.h"
#include "formats/strings.h"
#include "model/EInvoiceFields.h"
#include "model/DXCompany.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/RecordContext.h"
#include "store/Schema.h"

namespace vantalo {

DXInvoiceLineItem::DXInvoiceLineItem(std::string_view uuid, Date now) : DXCost(uuid, now) {}

std::shared_ptr<DXInvoice> DXInvoiceLineItem::invoice() const {
    // A missing invoice uuid, context or invoice registry each give none rather than a failed
    // lookup.
    if (!lineItemOfInvoiceUUID_ || !context_ || !context_->invoices) return nullptr;
    return context_->invoices->invoiceWithUUID(*lineItemOfInvoiceUUID_);
}

// A row counts as deleted when it carries its own mark or when its invoice is deleted, so the rows
// of a deleted invoice read as deleted without being changed.
bool DXInvoiceLineItem::isDeleted() const {
    if (deletedOn_) return true;
    auto owner = invoice();
    return owner && owner->isDeleted();
}

bool DXInvoiceLineItem::isBlueprint() const {
    // An empty uuid counts as no owner, and only a company the registry finds that is a business
    // makes the row a blueprint.
    if (!blueprintOfBusinessUUID_ || blueprintOfBusinessUUID_->empty() || !context_ || !context_->companies)
        return false;
    auto business = context_->companies->companyWithUUID(*blueprintOfBusinessUUID_);
    return business && business->isBusiness();
}

std::shared_ptr<DXExpenseCategory> DXInvoiceLineItem::expenseCategory() const {
    // isExpense has already required a non-empty category uuid, which is what the dereference
    // below relies on.
    if (!isExpense() || !context_ || !context_->expenseCategories) return nullptr;
    return context_->expenseCategories->expenseCategoryWithUUID(*expenseCategoryUUID_);
}

std::optional<std::string> DXInvoiceLineItem::expenseCategoryName() const {
    auto category = expenseCategory();
    return category ? category->name() : std::nullopt;
}

// An invoice's business captions its rows; a blueprint with no invoice falls back to its own
// business; any other row gets none and so the fallback captions.
std::shared_ptr<DXCompany> DXInvoiceLineItem::labelOwner() const {
    if (auto owner = invoice()) return owner->business();
    // isBlueprint returning true means context_, its company registry and the uuid are all present
    // for this lookup.
    if (isBlueprint()) return context_->companies->companyWithUUID(*blueprintOfBusinessUUID_);
    return nullptr;
}

std::string DXInvoiceLineItem::lineItemDescriptionExtras() const {
    using lineitemlabel::Label;
    std::map<std::string, std::string> labels;
    // Fixed-cost rows print no extras (the default case returns empty), so their business's labels
    // are never fetched.
    if (costType_ != costtype::fixed)
        if (auto business = labelOwner()) labels = business->labels();
    auto caption = [&](const Label& label) {
        auto it = labels.find(label.name);
        // The business's text for the label's name wins; a business without, say, "DX_Hours" shows
        // "Hours".
        return it == labels.end() ? std::string(label.fallback) : it->second;
    };
    auto extras = [&](const Label& a, const std::string& x, const Label& b, const std::string& y) {
        // The four values fill "(%@: %@ %@: %@)" in order; a time row of a business with no labels
        // reads "(Hours: <hours> Rate: <rate>)".
        return formatWithObjects(lineitemtext::extrasFormat, {caption(a), x, caption(b), y});
    };
    switch (costType_) {
        case costtype::time:
            return extras(lineitemlabel::hours, timeAsHoursInDecimalFormat(), lineitemlabel::rate,
                          hourlyRateUsingFormatter());
        case costtype::product:
            return extras(lineitemlabel::quantity, quantityOfProductUsingFormatter(), lineitemlabel::unitCost,
                          productCostUsingFormatter());
        case costtype::distance:
            return extras(lineitemlabel::miles, milesTraveledUsingFormatter(), lineitemlabel::mileageRate,
                          mileageCostUsingFormatter());
        default: return "";
    }
}

std::string DXInvoiceLineItem::datePerformedUsingFormatter() const {
    return userDateFormatter(formattingLocale()).stringFromDate(datePerformed_);
}

std::string DXInvoiceLineItem::noteAsHTML() const {
    // Escaped like the invoice's message, so a "<" or "&" in a note cannot break
    // the page it is printed on.
    if (!note_) return "";
    return replaceNewLinesWithBRs(escapedForHTML(*note_));
}

bool DXInvoiceLineItem::boolValueForAttributeString(std::string_view attribute) const {
    if (attribute == "taxableForTax1") return taxableForTax1_;
    if (attribute == "taxableForTax2") return taxableForTax2_;
    return false;
}

// A row with no description prints "(null)" ahead of the base description.
std::string DXInvoiceLineItem::description() const {
    return lineItemDescription_.value_or("(null)") + " " + objectDescription();
}

std::shared_ptr<DXInvoiceLineItem> DXInvoiceLineItem::duplicate(Date now) const {
    // The copy gets a fresh uuid from the context and belongs to no list until it is inserted
    // somewhere.
    auto copy = std::make_shared<DXInvoiceLineItem>(newUUIDOf(context_), now);
    copy->copyCostFieldsFrom(*this);
    // The owning invoice uuid is copied but the blueprint business uuid is not, which is what
    // makes a copy of a blueprint an ordinary row.
    copy->lineItemOfInvoiceUUID_ = lineItemOfInvoiceUUID_;
    copy->lineItemDescription_ = lineItemDescription_;
    copy->taxableForTax1_ = taxableForTax1_;
    copy->taxableForTax2_ = taxableForTax2_;
    copy->note_ = note_;
    copy->datePerformed_ = datePerformed_;
    copy->expenseCategoryUUID_ = expenseCategoryUUID_;
    copy->context_ = context_;
    // Side fields such as a stored unit code travel with the copy.
    copy->sideFields_ = sideFields_;
    return copy;
}

std::optional<std::string> DXInvoiceLineItem::unitCode() const {
    // A stored code wins; otherwise the default depends on the cost type and on whether miles are
    // customary in the user's monetary locale.
    if (auto stored = sideField(einvoicefield::unitCode)) return stored;
    return einvoicefield::defaultUnitCode(
        costType(), einvoicefield::milesAreTheCustomIn(userLocaleOf(context_).monetary.localeName));
}

const PropertyTable& DXInvoiceLineItem::propertyTable() const {
    static const PropertyTable table = [] {
        using L = DXInvoiceLineItem;
        PropertyTable t;
        t.inherit(costPropertyTable());
        t.property<L>("lineItemOfInvoiceUUID", &L::lineItemOfInvoiceUUID, &L::setLineItemOfInvoiceUUID);
        t.property<L>("lineItemDescription", &L::lineItemDescription, &L::setLineItemDescription);
        t.property<L>("taxableForTax1", &L::taxableForTax1, &L::setTaxableForTax1);
        t.property<L>("taxableForTax2", &L::taxableForTax2, &L::setTaxableForTax2);
        t.property<L>("note", &L::note, &L::setNote);
        t.property<L>("datePerformed", &L::datePerformed, &L::setDatePerformed);
        t.property<L>("expenseCategoryUUID", &L::expenseCategoryUUID, &L::setExpenseCategoryUUID);
        t.property<L>("blueprintOfBusinessUUID", &L::blueprintOfBusinessUUID, &L::setBlueprintOfBusinessUUID);
        t.derived<L>("isBlueprint", &L::isBlueprint);
        t.derived<L>("isExpense", &L::isExpense);
        t.derived<L>("expenseCategory", [](const L& r) { return Value(ObjectRef(r.expenseCategory())); });
        t.derived<L>("expenseCategoryName", &L::expenseCategoryName);
        t.derived<L>("lineItemDescriptionExtras", &L::lineItemDescriptionExtras);
        t.derived<L>("datePerformedUsingFormatter", &L::datePerformedUsingFormatter);
        t.derived<L>("noteAsHTML", &L::noteAsHTML);
        t.derived<L>("description", &L::description);
        // The unit told in an electronic invoice: the stored one, else by cost type.
        t.property<L>(
            einvoicefield::unitCode, &L::unitCode,
            [](L& r, std::optional<std::string> v) {
                // Input is normalized through unitCodeText; a value that normalizes to empty is
                // stored as none, which clears the side field.
                if (v) v = einvoicefield::unitCodeText(*v);
                if (v && v->empty()) v.reset();
                r.setSideField(einvoicefield::unitCode, std::move(v));
            },
            Accepts<std::optional<std::string>>{
                [](const std::optional<std::string>& v) { return !v || einvoicefield::unitCodeText(*v).has_value(); },
                "a UN/ECE Recommendation 20 unit code like HUR, H87, KMT or C62"});
        return t;
    }();
    return table;
}

const RecordMapping<DXInvoiceLineItem>& DXInvoiceLineItem::mapping() {
    using L = DXInvoiceLineItem;
    using M = RecordMapping<DXInvoiceLineItem>;
    // Each column name is bound to the field it reads into and writes from; loading and saving
    // both go through this one table.
    static const M m(schema::invoiceLineItems,
                     {M::column("uuid", &L::uuid_),
                      M::column("deletedOn", &L::deletedOn_),
                      M::column("hasChangedSinceSync", &L::hasChangedSinceSync_),
                      M::column("lineItemOfInvoiceUUID", &L::lineItemOfInvoiceUUID_),
                      M::column("lineItemDescription", &L::lineItemDescription_),
                      M::column("costType", &L::costType_),
                      M::column("fixedCost", &L::fixedCost_),
                      M::column("hourlyRate", &L::hourlyRate_),
                      M::column("timeInSeconds", &L::timeInSeconds_),
                      M::column("productCost", &L::productCost_),
                      M::column("quantityOfProduct", &L::quantityOfProduct_),
                      M::column("mileageCost", &L::mileageCost_),
                      M::column("milesTraveled", &L::milesTraveled_),
                      M::column("taxableForTax1", &L::taxableForTax1_),
                      M::column("taxableForTax2", &L::taxableForTax2_),
                      M::column("expenseCategoryUUID", &L::expenseCategoryUUID_),
                      M::column("note", &L::note_),
                      M::column("createdOn", &L::createdOn_),
                      M::column("updatedOn", &L::updatedOn_),
                      M::column("datePerformed", &L::datePerformed_),
                      M::column("blueprintOfBusinessUUID", &L::blueprintOfBusinessUUID_)});
    return m;
}

std::string DXInvoiceLineItem::newTableSQLiteCommand() { return schema::invoiceLineItems.createStatement(); }

DXInvoiceLineItem::LoadResult DXInvoiceLineItem::loadFromDB(DXDatabase& db, Date now, const RecordContext* context) {
    LoadResult result;
    // Each loaded row gets the context before it is returned, so its lookups work at once; the
    // context's random source is passed only when a context exists.
    result.records = mapping().loadFromDB(db, now, [context](DXInvoiceLineItem& r) { r.setContext(context); },
                                     context ? context->random : nullptr);
    for (const auto& r : result.records) {
        // Valid cost types run from fixed to distance inclusive; any other stored value stops the
        // load.
        if (r->costType_ >= costtype::fixed && r->costType_ <= costtype::distance) continue;
        std::string text = lineitemtext::unknownCostType;
        // The "%i" placeholder takes the stored number, so a stored 7 gives a message ending
        // "costTypeIntValue:7".
        text.replace(text.find("%i"), 2, std::to_string(r->costType_));
        result.error = text;
        // Clearing every record makes the load all or nothing: one bad row means no rows are
        // installed, and the error says why.
        result.records.clear();
        break;
    }
    return result;
}

}  // namespace vantalo
