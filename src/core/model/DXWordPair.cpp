/*
 * Implements a business's named text pair. Deletion follows the owning business through the record
 * context, and the property table and column mapping expose its three fields. labelsOfWordPairs
 * folds a list of pairs into a name-to-text map.
 */
#include "model/DXWordPair.h"

#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "store/Schema.h"

namespace vantalo {

DXWordPair::DXWordPair(std::string_view uuid, Date now) : DXBaseObject(uuid, now) {}

bool DXWordPair::isDeleted() const {
    if (deletedOn_) return true;
    // Without a context, company lookup or owner uuid, only the pair's own mark counts.
    if (!context_ || !context_->companies || !wordPairOfBusinessUUID_) return false;
    // A business uuid that matches no company leaves the pair not deleted.
    auto business = context_->companies->companyWithUUID(*wordPairOfBusinessUUID_);
    return business && business->isDeleted();
}

const PropertyTable& DXWordPair::propertyTable() const {
    static const PropertyTable table = [] {
        PropertyTable t;
        t.inherit(basePropertyTable());
        t.property<DXWordPair>("wordPairOfBusinessUUID", &DXWordPair::wordPairOfBusinessUUID,
                               &DXWordPair::setWordPairOfBusinessUUID);
        t.property<DXWordPair>("wordPairName", &DXWordPair::wordPairName, &DXWordPair::setWordPairName);
        t.property<DXWordPair>("wordPairValue", &DXWordPair::wordPairValue, &DXWordPair::setWordPairValue);
        return t;
    }();
    return table;
}

const RecordMapping<DXWordPair>& DXWordPair::mapping() {
    using M = RecordMapping<DXWordPair>;
    static const M m(schema::wordPairs,
                     {M::column("uuid", &DXWordPair::uuid_), M::column("deletedOn", &DXWordPair::deletedOn_),
                      M::column("createdOn", &DXWordPair::createdOn_), M::column("updatedOn", &DXWordPair::updatedOn_),
                      M::column("hasChangedSinceSync", &DXWordPair::hasChangedSinceSync_),
                      M::column("wordPairOfBusinessUUID", &DXWordPair::wordPairOfBusinessUUID_),
                      M::column("wordPairName", &DXWordPair::wordPairName_),
                      M::column("wordPairValue", &DXWordPair::wordPairValue_)});
    return m;
}

std::string DXWordPair::newTableSQLiteCommand() { return schema::wordPairs.createStatement(); }

// For example, pairs ("Terms", "Net 30") then ("Terms", none) give {"Terms": ""}.
std::map<std::string, std::string> labelsOfWordPairs(const std::vector<std::shared_ptr<DXWordPair>>& pairs) {
    std::map<std::string, std::string> labels;
    for (const auto& pair : pairs) {
        if (pair->isDeleted() || !pair->wordPairName()) continue;
        // Assignment overwrites, so the last pair with a name wins.
        labels[*pair->wordPairName()] = pair->wordPairValue().value_or("");
    }
    return labels;
}

}  // namespace vantalo
