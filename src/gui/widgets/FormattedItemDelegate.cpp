/*
 * Cells whose model gives a FieldKindRole are edited with a FormattedLineEdit of that kind, built
 * on the delegate's formatters. Refused text never reaches the model. Cells without a kind get
 * QStyledItemDelegate's default editor and handling.
 */
#include "widgets/FormattedItemDelegate.h"

#include "widgets/FormattedLineEdit.h"

namespace vantalo {

QWidget* FormattedItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    QVariant kind = index.data(FieldKindRole);
    if (!kind.isValid()) return QStyledItemDelegate::createEditor(parent, option, index);
    // The role's integer is cast straight to a FieldKind, so the model must store a valid
    // FieldKind value.
    auto* edit = new FormattedLineEdit(formatters_, static_cast<FieldKind>(kind.toInt()), parent);
    edit->setFrame(false);
    return edit;
}

void FormattedItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* edit = qobject_cast<FormattedLineEdit*>(editor)) {
        edit->setText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void FormattedItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* edit = qobject_cast<FormattedLineEdit*>(editor)) {
        // Refused text is not written back, so the cell keeps its previous value.
        if (!edit->isRefused()) model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

}  // namespace vantalo
