#pragma once

#include <QPersistentModelIndex>

#include "widgets/CostTypeDelegate.h"

namespace vantalo {

// Cells that choose from a list give the choices under ChoicesRole (a QStringList;
// the edit value is the index of the choice).
// Cells whose text may hold line breaks say so under this role.
inline constexpr int MultiLineRole = Qt::UserRole + 42;

// The line-item table's cells: typed values through the formatters, choices in a
// popup, notes over several lines. Says what is being typed before it is
// committed, so totals can follow the keys.
class LineItemDelegate : public ChoiceItemDelegate {
    Q_OBJECT
public:
    using ChoiceItemDelegate::ChoiceItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    // The text in a typed cell's editor changed; `text` is not yet the cell's value.
    void draftChanged(const QPersistentModelIndex& index, const QString& text) const;
    // The cell's editor closed; the draft is gone.
    void draftEnded() const;
};

}  // namespace vantalo
