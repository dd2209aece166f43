/*
 * Declares two flat table models over RecordTableModel: a one-column list of businesses and a
 * two-column table of word pairs whose cells can be edited.
 */
#pragma once

#include "models/RecordTableModel.h"

namespace vantalo {

class DXCompany;
class DXWordPair;

// The business editor's list of businesses, by name.
class BusinessListModel : public RecordTableModel {
    Q_OBJECT
public:
    using RecordTableModel::RecordTableModel;
    // The row's record as a company; null when the row is out of range.
    std::shared_ptr<DXCompany> businessAt(int row) const;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override;
};

// A business's word pairs: name and value, both editable.
class WordPairTableModel : public RecordTableModel {
    Q_OBJECT
public:
    using RecordTableModel::RecordTableModel;
    std::shared_ptr<DXWordPair> pairAt(int row) const;
    // Column 0 holds the name, column 1 the value.
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
};

}  // namespace vantalo
