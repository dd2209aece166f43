#pragma once

#include <QStyledItemDelegate>

#include "widgets/Formatters.h"

namespace vantalo {

// The role under which a model tells the delegate the kind of a cell.
inline constexpr int FieldKindRole = Qt::UserRole + 40;

// Edits cells through the formatters: the editor refuses text its kind cannot
// read, so a refused cell keeps its old value and shows the refusal.
class FormattedItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FormattedItemDelegate(const Formatters& formatters, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), formatters_(formatters) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    const Formatters& formatters_;
};

}  // namespace vantalo
