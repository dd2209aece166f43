#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"

namespace vantalo {

struct RecordContext;

// A named text a business defines for its printed documents.
class DXWordPair : public DXBaseObject {
public:
    DXWordPair(std::string_view uuid, Date now);

    const std::optional<std::string>& wordPairOfBusinessUUID() const { return wordPairOfBusinessUUID_.get(); }
    void setWordPairOfBusinessUUID(std::optional<std::string> v) { wordPairOfBusinessUUID_ = std::move(v); }
    const std::optional<std::string>& wordPairName() const { return wordPairName_; }
    void setWordPairName(std::optional<std::string> v) { setObserved(wordPairName_, std::move(v), "wordPairName"); }
    const std::optional<std::string>& wordPairValue() const { return wordPairValue_; }
    void setWordPairValue(std::optional<std::string> v) { setObserved(wordPairValue_, std::move(v), "wordPairValue"); }

    // Deleted by its own mark or with its business.
    bool isDeleted() const override;
    void setContext(const RecordContext* context) { context_ = context; }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXWordPair"; }
    static const RecordMapping<DXWordPair>& mapping();
    static std::string newTableSQLiteCommand();

private:
    SparseText wordPairOfBusinessUUID_;
    std::optional<std::string> wordPairName_ = std::string("New Variable Name");
    std::optional<std::string> wordPairValue_ = std::string("New Variable Value");
    const RecordContext* context_ = nullptr;
};

// Name -> text of the pairs in order: deleted and unnamed pairs left out, a
// missing value as "", a later name replacing an earlier one.
std::map<std::string, std::string> labelsOfWordPairs(const std::vector<std::shared_ptr<DXWordPair>>& pairs);

}  // namespace vantalo
