/*
 * ChoiceItemDelegate edits cells that carry a list under ChoicesRole with a combo box, whose
 * selected index is the cell's edit value. Every other cell falls through to
 * FormattedItemDelegate.
 */
#include "widgets/CostTypeDelegate.h"

#include <QComboBox>

#include "model/DXCost.h"

namespace vantalo {

// Lists the cost types, translated, in the order Fixed, Time, Product, Distance; a model offering
// this list reads a combo index against that order.
QStringList costTypeChoices() {
    return {QObject::tr(costtext::fixed), QObject::tr(costtext::time), QObject::tr(costtext::product),
            QObject::tr(costtext::distance)};
}

QWidget* ChoiceItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const QVariant choices = index.data(ChoicesRole);
    // A cell that offers no choices is edited by the formatted line editor, or by the default
    // editor.
    if (!choices.isValid()) return FormattedItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    box->addItems(choices.toStringList());
    box->setFrame(false);
    // The combo is named after its column's header text, for assistive tools.
    box->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    // A choice commits at once, as a popup button in a table does.
    connect(box, &QComboBox::activated, this, [this, box] {
        // createEditor is const, but emitting the delegate's signals needs a non-const object,
        // hence the casts. Emitting commitData and then closeEditor stores the pick and ends
        // editing on a single activation.
        emit const_cast<ChoiceItemDelegate*>(this)->commitData(box);
        emit const_cast<ChoiceItemDelegate*>(this)->closeEditor(box);
    });
    return box;
}

void ChoiceItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // The edit role holds the chosen index, so it selects the matching entry directly.
        box->setCurrentIndex(index.data(Qt::EditRole).toInt());
        return;
    }
    FormattedItemDelegate::setEditorData(editor, index);
}

void ChoiceItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // The same choice again is no edit (and no undo step).
        if (box->currentIndex() != index.data(Qt::EditRole).toInt()) model->setData(index, box->currentIndex(), Qt::EditRole);
        return;
    }
    FormattedItemDelegate::setModelData(editor, model, index);
}

}  // namespace vantalo
