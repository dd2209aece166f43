/*
 * Multi-line cells get their own editor here: a QPlainTextEdit, filled and saved in this delegate.
 * Every other cell is left to ChoiceItemDelegate. When that delegate gives a FormattedLineEdit,
 * each keystroke is reported as draftChanged with its cell, and the editor's destruction as
 * draftEnded.
 */
#include "widgets/LineItemDelegate.h"

#include <QPlainTextEdit>

#include "widgets/FormattedLineEdit.h"

namespace vantalo {

QWidget* LineItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    // Multi-line cells are checked first, so they never reach the base delegate's editors.
    if (index.data(MultiLineRole).toBool()) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setTabChangesFocus(true);
        // The editor is named after its column header for accessibility.
        edit->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        return edit;
    }
    QWidget* editor = ChoiceItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<FormattedLineEdit*>(editor)) {
        // A persistent index keeps pointing at the same cell if rows are inserted or moved while
        // typing.
        QPersistentModelIndex at(index);
        // textEdited fires for the person's typing only, not for setText from setEditorData, so
        // only real drafts are reported.
        connect(edit, &QLineEdit::textEdited, this, [this, at](const QString& text) { emit draftChanged(at, text); });
        // Destruction covers both a commit and a cancel, so listeners drop the draft either way.
        connect(edit, &QObject::destroyed, this, [this] { emit draftEnded(); });
    }
    return editor;
}

void LineItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(editor)) {
        // Text is replaced only when it differs, so a re-sent equal value leaves the cursor and
        // undo history alone.
        if (edit->toPlainText() != index.data(Qt::EditRole).toString()) edit->setPlainText(index.data(Qt::EditRole).toString());
        return;
    }
    ChoiceItemDelegate::setEditorData(editor, index);
}

void LineItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(editor)) {
        model->setData(index, edit->toPlainText(), Qt::EditRole);
        return;
    }
    ChoiceItemDelegate::setModelData(editor, model, index);
}

}  // namespace vantalo
