/*
 * Links an expense, which is a kind of cost, to its business and its category through stored
 * uuids, resolving them on demand through the record context's company and category lookups.
 * Deletion follows those links: an expense also counts as deleted when its category or its
 * business is deleted. The property table adds the expense fields and derived names to the
 * inherited cost table. The record mapping ties each field to a column of the expenses table.
 * loadFromDB reads every row through that mapping and rejects the whole load when any cost type is
 * not one of the four known ones.
 */
#include "model/DXExpense.h"

#include "formats/DXDateFormatter.h"
#include "formats/UserFormatters.h"
#include "model/DXCompany.h"
#include "model/DXExpenseCategory.h"
#include "model/RecordContext.h"
#include "store/Schema.h"

namespace vantalo {

// A new expense is dated at its creation time.
DXExpense::DXExpense(std::string_view uuid, Date now) : DXCost(uuid, now), date_(now) {}

void DXExpense::setCategory(const std::shared_ptr<DXExpenseCategory>& category) {
    // A null category clears the link; otherwise only the category's uuid is kept.
    setCategoryUUID(category ? std::optional<std::string>(category->uuid()) : std::nullopt);
}

std::shared_ptr<DXCompany> DXExpense::business() const {
    // Returns null when there is no business uuid, no context or no company lookup, so an expense
    // without a context never reaches its business.
    if (!expenseOfBusinessUUID_ || !context_ || !context_->companies) return nullptr;
    return context_->companies->companyWithUUID(*expenseOfBusinessUUID_);
}

std::optional<std::string> DXExpense::expenseOfBusinessName() const {
    auto b = business();
    return b ? b->displayName() : std::nullopt;
}

std::shared_ptr<DXExpenseCategory> DXExpense::category() const {
    // Follows the same rule as business(): without a uuid, a context or a category lookup there is
    // no category.
    if (!categoryUUID_ || !context_ || !context_->expenseCategories) return nullptr;
    return context_->expenseCategories->expenseCategoryWithUUID(*categoryUUID_);
}

std::optional<std::string> DXExpense::expenseCategoryName() const {
    auto c = category();
    return c ? c->name() : std::nullopt;
}

// Checks in order: the expense's own deletion date, then a deleted category, then a deleted
// business; any one of these makes the expense deleted.
bool DXExpense::isDeleted() const {
    if (deletedOn_) return true;
    if (auto c = category(); c && c->isDeleted()) return true;
    // An expense without a category still goes with its business.
    auto b = business();
    return b && b->isDeleted();
}

std::string DXExpense::dateUsingFormatter() const { return userDateFormatter(formattingLocale()).stringFromDate(date_); }

// Built from the prefix, then the formatted cost unless it is NaN, then the note unless it is
// empty, then the category name in parentheses. The cost and the note each end with a space.
std::string DXExpense::description() const {
    std::string text = expensetext::descriptionPrefix;
    if (Decimal amount = cost(); !amount.isNaN()) text += costUsingFormatter() + " ";
    if (note_ && !note_->empty()) text += *note_ + " ";
    if (auto name = expenseCategoryName()) text += "(" + *name + ")";
    return text;
}

const PropertyTable& DXExpense::propertyTable() const {
    static const PropertyTable table = [] {
        using E = DXExpense;
        PropertyTable t;
        t.inherit(costPropertyTable());
        t.property<E>("expenseOfBusinessUUID", &E::expenseOfBusinessUUID, &E::setExpenseOfBusinessUUID);
        t.property<E>("date", &E::date, &E::setDate);
        t.property<E>("categoryUUID", &E::categoryUUID, &E::setCategoryUUID);
        t.property<E>("note", &E::note, &E::setNote);
        t.property<E>("expenseRelatedToInvoiceLineItemUUID", &E::expenseRelatedToInvoiceLineItemUUID,
                      &E::setExpenseRelatedToInvoiceLineItemUUID);
        // The linked records are wrapped as object references so they can be reached by key like
        // the other properties.
        t.derived<E>("business", [](const E& r) { return Value(ObjectRef(r.business())); });
        t.derived<E>("category", [](const E& r) { return Value(ObjectRef(r.category())); });
        t.derived<E>("expenseOfBusinessName", &E::expenseOfBusinessName);
        t.derived<E>("expenseCategoryName", &E::expenseCategoryName);
        t.derived<E>("dateUsingFormatter", &E::dateUsingFormatter);
        t.derived<E>("description", &E::description);
        return t;
    }();
    return table;
}

const RecordMapping<DXExpense>& DXExpense::mapping() {
    using E = DXExpense;
    using M = RecordMapping<DXExpense>;
    // Built once, on first use. Only category_uuid has its own read and write functions; every
    // other column maps a member directly.
    static const M m(
        schema::expenses,
        {M::column("uuid", &E::uuid_),
         M::column("deletedOn", &E::deletedOn_),
         M::column("hasChangedSinceSync", &E::hasChangedSinceSync_),
         M::column("expenseOfBusinessUUID", &E::expenseOfBusinessUUID_),
         M::column("date", &E::date_),
         // No category is written as the empty text, never NULL; reading resolves
         // the uuid among the loaded categories.
         M::Field{"category_uuid", [](const E& r) { return Value(r.categoryUUID_.get().value_or("")); },
                  [](E& r, const SqlResultSet& rs, int i) {
                      auto stored = rs.textNoCopyForColumnIndex(i);
                      // Cleared first, so a NULL or empty column leaves no category rather than a
                      // stale one.
                      r.categoryUUID_.reset();
                      if (!stored || stored->empty()) return;
                      const ExpenseCategoryLookup* lookup = r.context_ ? r.context_->expenseCategories : nullptr;
                      // With a category lookup, a uuid that the lookup does not know is dropped;
                      // with no lookup, the stored uuid is kept as it is.
                      if (lookup && !lookup->expenseCategoryWithUUID(*stored)) return;
                      r.categoryUUID_ = SparseText::loaded(*stored);
                  }},
         M::column("note", &E::note_),
         M::column("expenseRelatedToInvoiceLineItemUUID", &E::expenseRelatedToInvoiceLineItemUUID_),
         M::column("costType", &E::costType_),
         M::column("fixedCost", &E::fixedCost_),
         M::column("hourlyRate", &E::hourlyRate_),
         M::column("timeInSeconds", &E::timeInSeconds_),
         M::column("productCost", &E::productCost_),
         M::column("quantityOfProduct", &E::quantityOfProduct_),
         M::column("mileageCost", &E::mileageCost_),
         M::column("milesTraveled", &E::milesTraveled_),
         M::column("createdOn", &E::createdOn_),
         M::column("updatedOn", &E::updatedOn_)});
    return m;
}

std::string DXExpense::newTableSQLiteCommand() { return schema::expenses.createStatement(); }

DXExpense::LoadResult DXExpense::loadFromDB(DXDatabase& db, Date now, const RecordContext* context) {
    LoadResult result;
    // The callback gives each loaded expense the context; the random source is passed only when a
    // context is present.
    result.records = mapping().loadFromDB(db, now, [context](DXExpense& e) { e.setContext(context); },
                                     context ? context->random : nullptr);
    // A single expense with a cost type outside fixed through distance fails the whole load. Its
    // number replaces %i in the error text, and no records are returned. For example, costType 7
    // in any row stops the loop at that row and clears all the records.
    for (const auto& e : result.records) {
        if (e->costType_ >= costtype::fixed && e->costType_ <= costtype::distance) continue;
        std::string text = expensetext::unknownCostType;
        text.replace(text.find("%i"), 2, std::to_string(e->costType_));
        result.error = text;
        result.records.clear();
        break;
    }
    return result;
}

}  // namespace vantalo
