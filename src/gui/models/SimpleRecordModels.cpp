/*
 * Fills in the two simple models: each reads its row's record through recordAt, cast to its type,
 * and answers only the roles it shows; WordPairTableModel also writes edits back to the pair and
 * redraws that row.
 */
#include "models/SimpleRecordModels.h"

#include "model/DXCompany.h"
#include "model/DXWordPair.h"
#include "widgets/Formatters.h"

namespace vantalo {

std::shared_ptr<DXCompany> BusinessListModel::businessAt(int row) const {
    // The cast is unchecked: this model must be given only DXCompany records.
    return std::static_pointer_cast<DXCompany>(recordAt(row));
}

QVariant BusinessListModel::data(const QModelIndex& index, int role) const {
    auto b = businessAt(index.row());
    // Only display and accessibility text; every other role gives nothing.
    if (!b || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    return toQString(b->sourceListDescription());
}

std::shared_ptr<DXWordPair> WordPairTableModel::pairAt(int row) const {
    return std::static_pointer_cast<DXWordPair>(recordAt(row));
}

QVariant WordPairTableModel::data(const QModelIndex& index, int role) const {
    auto p = pairAt(index.row());
    if (!p || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    // Column 0 shows the name, any other column the value.
    return toQString(index.column() == 0 ? p->wordPairName() : p->wordPairValue());
}

QVariant WordPairTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? tr("Name") : tr("Text");
}

Qt::ItemFlags WordPairTableModel::flags(const QModelIndex& index) const {
    return RecordTableModel::flags(index) | Qt::ItemIsEditable;
}

bool WordPairTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    auto p = pairAt(index.row());
    if (!p || role != Qt::EditRole) return false;
    QString text = value.toString();
    // Empty text clears the field instead of storing an empty string.
    std::optional<std::string> v = text.isEmpty() ? std::nullopt : std::optional(toStdString(text));
    if (index.column() == 0)
        p->setWordPairName(v);
    else
        p->setWordPairValue(v);
    // The edited row is redrawn at once; its place in the order is not resynced here.
    recordChanged(p.get());
    return true;
}

}  // namespace vantalo
