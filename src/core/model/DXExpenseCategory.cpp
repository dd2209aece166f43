/*
 * Implements the expense category's relation to its business, its deletion rule, its property
 * table and its database mapping. The business is found through the shared record context by the
 * stored business uuid, and the category counts as deleted when its own mark is set or that
 * business is deleted. The property table and the column mapping are each built on first use and
 * reused by every category. Loading goes through the mapping with a callback that hands each
 * loaded category the context.
 */
#include "model/DXExpenseCategory.h"

#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "store/Schema.h"

namespace vantalo {

DXExpenseCategory::DXExpenseCategory(std::string_view uuid, Date now) : DXBaseObject(uuid, now) {}

std::shared_ptr<DXCompany> DXExpenseCategory::business() const {
    // With no stored uuid, no context or no company list there is nothing to search, so the
    // category has no business.
    if (!expenseCategoryOfBusinessUUID_ || !context_ || !context_->companies) return nullptr;
    return context_->companies->companyWithUUID(*expenseCategoryOfBusinessUUID_);
}

bool DXExpenseCategory::isDeleted() const {
    if (deletedOn_) return true;
    // Only reached when the category's own mark is unset; a missing business leaves it not
    // deleted.
    auto owner = business();
    return owner && owner->isDeleted();
}

const PropertyTable& DXExpenseCategory::propertyTable() const {
    // Built on the first call and reused by every instance; the base table is inherited first so
    // the shared keys come before the category's own.
    static const PropertyTable table = [] {
        using C = DXExpenseCategory;
        PropertyTable t;
        t.inherit(basePropertyTable());
        t.property<C>("name", &C::name, &C::setName);
        t.property<C>("expenseCategoryOfBusinessUUID", &C::expenseCategoryOfBusinessUUID,
                      &C::setExpenseCategoryOfBusinessUUID);
        // A category without a business yields a null object reference, not a missing key.
        t.derived<C>("business", [](const C& r) { return Value(ObjectRef(r.business())); });
        t.derived<C>("sourceListDescription", &C::sourceListDescription);
        return t;
    }();
    return table;
}

const RecordMapping<DXExpenseCategory>& DXExpenseCategory::mapping() {
    using C = DXExpenseCategory;
    using M = RecordMapping<DXExpenseCategory>;
    // Each column binds a member directly rather than its setter, so setName's refusal of empty
    // text does not apply to values read from a row.
    static const M m(schema::expenseCategories,
                     {M::column("uuid", &C::uuid_), M::column("deletedOn", &C::deletedOn_),
                      M::column("hasChangedSinceSync", &C::hasChangedSinceSync_), M::column("name", &C::name_),
                      M::column("expenseCategoryOfBusinessUUID", &C::expenseCategoryOfBusinessUUID_),
                      M::column("createdOn", &C::createdOn_), M::column("updatedOn", &C::updatedOn_)});
    return m;
}

std::string DXExpenseCategory::newTableSQLiteCommand() { return schema::expenseCategories.createStatement(); }

std::vector<std::shared_ptr<DXExpenseCategory>> DXExpenseCategory::loadFromDB(DXDatabase& db, Date now,
                                                                              const RecordContext* context) {
    // The context's random source is handed to the mapping only when a context is given; otherwise
    // it gets null.
    return mapping().loadFromDB(db, now, [context](DXExpenseCategory& c) { c.setContext(context); },
                                     context ? context->random : nullptr);
}

}  // namespace vantalo
