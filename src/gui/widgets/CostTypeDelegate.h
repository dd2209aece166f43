#pragma once

#include "widgets/FormattedItemDelegate.h"

namespace vantalo {

// The role under which a model offers a cell's fixed choices (a QStringList); the
// cell's edit value is the index of the chosen one.
inline constexpr int ChoicesRole = Qt::UserRole + 41;

// The four cost types ("Fixed", "Time", "Product", "Distance") in the order of
// their numbers 1 to 4.
QStringList costTypeChoices();

// A table delegate that edits cells with fixed choices (a cost type, say) in a
// popup and every other typed cell through the formatters.
class ChoiceItemDelegate : public FormattedItemDelegate {
    Q_OBJECT
public:
    using FormattedItemDelegate::FormattedItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace vantalo
