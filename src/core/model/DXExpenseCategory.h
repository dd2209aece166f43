#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"

namespace vantalo {

class DXCompany;
struct RecordContext;

namespace expensecategorytext {
inline constexpr const char* defaultName = "New Category";
}  // namespace expensecategorytext

// A heading a business files its expenses under; invoice rows that re-bill an
// expense name one too.
class DXExpenseCategory : public DXBaseObject {
public:
    explicit DXExpenseCategory(std::string_view uuid, Date now = Date{});

    const std::optional<std::string>& name() const { return name_; }
    // A category always shows a name: none or the empty text keeps the old one.
    void setName(std::optional<std::string> v) {
        if (!v || v->empty()) return;
        setObserved(name_, std::move(v), "name");
    }
    const std::optional<std::string>& expenseCategoryOfBusinessUUID() const { return expenseCategoryOfBusinessUUID_.get(); }
    void setExpenseCategoryOfBusinessUUID(std::optional<std::string> v) {
        expenseCategoryOfBusinessUUID_ = std::move(v);
    }

    // Relations, found through the context.
    std::shared_ptr<DXCompany> business() const;
    // Deleted by its own mark or with its business.
    bool isDeleted() const override;
    const std::optional<std::string>& sourceListDescription() const { return name_; }

    void setContext(const RecordContext* context) { context_ = context; }
    const RecordContext* context() const { return context_; }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXExpenseCategory"; }
    static const RecordMapping<DXExpenseCategory>& mapping();
    static std::string newTableSQLiteCommand();
    // Every row, deleted ones too.
    static std::vector<std::shared_ptr<DXExpenseCategory>> loadFromDB(DXDatabase& db, Date now,
                                                                      const RecordContext* context);

private:
    std::optional<std::string> name_ = std::string(expensecategorytext::defaultName);
    SparseText expenseCategoryOfBusinessUUID_;
    const RecordContext* context_ = nullptr;
};

}  // namespace vantalo
