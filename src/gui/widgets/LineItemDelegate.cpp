#include "widgets/LineItemDelegate.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include "widgets/FormattedLineEdit.h"

namespace vantalo {

QWidget* LineItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QVariant choices = index.data(ChoicesRole);
    if (choices.isValid()) {
        auto* box = new QComboBox(parent);
        box->addItems(choices.toStringList());
        box->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        // A choice is committed when it is made.
        connect(box, &QComboBox::activated, this, [this, box] {
            auto* self = const_cast<LineItemDelegate*>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    if (index.data(MultiLineRole).toBool()) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setTabChangesFocus(true);
        edit->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        return edit;
    }
    QWidget* editor = FormattedItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<FormattedLineEdit*>(editor)) {
        QPersistentModelIndex at(index);
        connect(edit, &QLineEdit::textEdited, this, [this, at](const QString& text) { emit draftChanged(at, text); });
        connect(edit, &QObject::destroyed, this, [this] { emit draftEnded(); });
    }
    return editor;
}

void LineItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->setCurrentIndex(index.data(Qt::EditRole).toInt());
        return;
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(editor)) {
        if (edit->toPlainText() != index.data(Qt::EditRole).toString()) edit->setPlainText(index.data(Qt::EditRole).toString());
        return;
    }
    FormattedItemDelegate::setEditorData(editor, index);
}

void LineItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        if (box->currentIndex() != index.data(Qt::EditRole).toInt()) model->setData(index, box->currentIndex(), Qt::EditRole);
        return;
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(editor)) {
        model->setData(index, edit->toPlainText(), Qt::EditRole);
        return;
    }
    FormattedItemDelegate::setModelData(editor, model, index);
}

}  // namespace vantalo
