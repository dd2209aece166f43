/*
 * Binds form widgets to keys of a KeyValueObject. Each add method makes a widget, adds a labelled
 * row, appends a Binding and connects the widget's commit signal. That signal calls write with the
 * binding's index. write stores the value through the record, shows it again and calls didEdit.
 * show sets a widget from the record with showing_ raised, so that setting a widget's value is not
 * written back. setRecord and refresh show every binding, and enable the widgets only while a
 * record is set.
 */
#include "widgets/RecordForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>

#include "formats/KeyValueObject.h"
#include "widgets/FormattedLineEdit.h"

namespace vantalo {

RecordForm::RecordForm(const Formatters& formatters, QObject* parent) : QObject(parent), formatters_(formatters) {}

FormattedLineEdit* RecordForm::addLine(QFormLayout* layout, const QString& label, const char* key, FieldKind kind) {
    // Widgets are parented to the layout's widget, so they live as long as the form page.
    auto* edit = new FormattedLineEdit(formatters_, kind, layout->parentWidget());
    edit->setAccessibleName(label);
    edit->setObjectName(key);
    layout->addRow(label + ":", edit);
    bindings_.push_back({edit, key, kind});
    // The index is captured instead of a reference, because later push_backs may reallocate
    // bindings_.
    const size_t i = bindings_.size() - 1;
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, i] {
        // editingFinished fires on Return and on focus loss even when nothing changed; the
        // modified flag filters those cases out, and clearing it stops a second write.
        if (showing_ || !edit->isModified()) return;
        edit->setModified(false);
        // Refused text writes nothing, so the record keeps its old value while the field shows the
        // warning.
        if (auto v = edit->value()) write(bindings_[i], *v);
    });
    return edit;
}

QCheckBox* RecordForm::addCheck(QFormLayout* layout, const QString& label, const char* key) {
    auto* box = new QCheckBox(label, layout->parentWidget());
    box->setObjectName(key);
    layout->addRow(QString(), box);
    bindings_.push_back({box, key, FieldKind::Text});
    const size_t i = bindings_.size() - 1;
    connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
        // toggled also fires for setChecked inside show, which the showing_ guard ignores.
        if (!showing_) write(bindings_[i], Value(on));
    });
    return box;
}

QSpinBox* RecordForm::addInteger(QFormLayout* layout, const QString& label, const char* key, int minimum, int maximum) {
    auto* spin = new QSpinBox(layout->parentWidget());
    spin->setRange(minimum, maximum);
    spin->setAccessibleName(label);
    spin->setObjectName(key);
    // Without keyboard tracking, valueChanged waits for Return, focus loss or the arrows. Typing
    // "120" then writes only 120, not 1, 12 and 120.
    spin->setKeyboardTracking(false);
    layout->addRow(label + ":", spin);
    bindings_.push_back({spin, key, FieldKind::Integer});
    const size_t i = bindings_.size() - 1;
    connect(spin, &QSpinBox::valueChanged, this, [this, i](int v) {
        if (!showing_) write(bindings_[i], Value(int64_t(v)));
    });
    return spin;
}

CommittingTextEdit* RecordForm::addText(QFormLayout* layout, const QString& label, const char* key) {
    auto* edit = new CommittingTextEdit(layout->parentWidget());
    edit->setAccessibleName(label);
    edit->setObjectName(key);
    edit->setTabChangesFocus(true);
    // The height is sized to four lines of text, plus the frame on both sides and the document
    // margins.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + edit->frameWidth() * 2 +
                         int(edit->document()->documentMargin() * 2));
    layout->addRow(label + ":", edit);
    bindings_.push_back({edit, key, FieldKind::Text});
    const size_t i = bindings_.size() - 1;
    connect(edit, &CommittingTextEdit::committed, this, [this, edit, i] {
        if (showing_) return;
        QString text = edit->toPlainText();
        // An empty note is stored as none, not as an empty string.
        write(bindings_[i], text.isEmpty() ? Value() : Value(toStdString(text)));
    });
    return edit;
}

QComboBox* RecordForm::addChoice(QFormLayout* layout, const QString& label, const char* key,
                                 const std::vector<Choice>& choices) {
    auto* box = new QComboBox(layout->parentWidget());
    box->setAccessibleName(label);
    box->setObjectName(key);
    for (const Choice& c : choices) box->addItem(c.label, QString::fromUtf8(c.value));
    layout->addRow(label + ":", box);
    bindings_.push_back({box, key, FieldKind::Text});
    const size_t i = bindings_.size() - 1;
    // activated fires only for the person's choice, not for setCurrentIndex in show.
    connect(box, &QComboBox::activated, this, [this, box, i](int index) {
        if (showing_) return;
        const QString value = box->itemData(index).toString();
        // The stored value "" becomes none, matching the Choice rule.
        write(bindings_[i], value.isEmpty() ? Value() : Value(toStdString(value)));
    });
    return box;
}

void RecordForm::write(const Binding& b, const Value& value) {
    // Without a record, nothing is written; refresh has disabled the widgets then.
    if (!record_) return;
    // An unchanged value writes nothing and calls no didEdit, so committing without a change
    // leaves no undo entry.
    if (record_->valueForKey(b.key) == value) return;
    record_->setValueForKey(b.key, value);
    show(b);  // the record may have adjusted the value
    if (didEdit) didEdit(b.key);
}

void RecordForm::setRecord(std::shared_ptr<KeyValueObject> record) {
    record_ = std::move(record);
    refresh();
}

void RecordForm::refresh() {
    for (const Binding& b : bindings_) {
        // Widgets are enabled only while a record is shown.
        b.widget->setEnabled(record_ != nullptr);
        show(b);
    }
}

void RecordForm::show(const Binding& b) {
    // Raised for the whole body, so each signal the widget setters emit is ignored by the bound
    // lambdas.
    showing_ = true;
    Value v = record_ ? record_->valueForKey(b.key) : Value();
    if (auto* line = qobject_cast<FormattedLineEdit*>(b.widget)) {
        // A field being typed into keeps the person's text.
        if (!line->hasFocus() || !line->isModified()) line->setValue(v);
    } else if (auto* box = qobject_cast<QCheckBox*>(b.widget)) {
        // None shows as unchecked.
        box->setChecked(v.toBool().value_or(false));
    } else if (auto* spin = qobject_cast<QSpinBox*>(b.widget)) {
        // None shows as 0, which QSpinBox moves into its range.
        spin->setValue(int(v.toInteger().value_or(0)));
    } else if (auto* choice = qobject_cast<QComboBox*>(b.widget)) {
        const QString stored = v.textValue() ? toQString(*v.textValue()) : QString();
        int index = choice->findData(stored);
        // None, where the list has no entry for it, is the first choice: the default.
        if (index < 0 && stored.isEmpty()) index = 0;
        // A stored value the list does not offer is shown as it is, not as another.
        if (index < 0) {
            // With choices "a" and "b" and stored "x", an entry "x" is appended and selected. It
            // stays in the list afterwards.
            choice->addItem(stored, stored);
            index = choice->count() - 1;
        }
        choice->setCurrentIndex(index);
    } else if (auto* text = qobject_cast<CommittingTextEdit*>(b.widget)) {
        QString shown = v.textValue() ? toQString(*v.textValue()) : QString();
        // Set only when different, so the cursor stays where it was when equal text is shown
        // again.
        if (text->toPlainText() != shown) text->setPlainText(shown);
        // Clearing the modified flag keeps focus-out from committing the text that was only shown.
        text->document()->setModified(false);
    }
    showing_ = false;
}

}  // namespace vantalo
