#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/Formatters.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QSpinBox;
class QWidget;

namespace vantalo {

class FormattedLineEdit;
class KeyValueObject;

// A text field for several lines that commits when it loses focus.
class CommittingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
signals:
    void committed();

protected:
    void focusOutEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusOutEvent(e);
        if (document()->isModified()) {
            document()->setModified(false);
            emit committed();
        }
    }
};

// Fields bound to properties of the record shown (by key): each field writes its
// property when the person commits it, through the record's key-value access, so
// the edit is tracked and undoable like any other; refresh() shows the record's
// values again (after an undo, say).
class RecordForm : public QObject {
    Q_OBJECT
public:
    RecordForm(const Formatters& formatters, QObject* parent = nullptr);

    FormattedLineEdit* addLine(QFormLayout* layout, const QString& label, const char* key,
                               FieldKind kind = FieldKind::Text);
    QCheckBox* addCheck(QFormLayout* layout, const QString& label, const char* key);
    QSpinBox* addInteger(QFormLayout* layout, const QString& label, const char* key, int minimum, int maximum);
    CommittingTextEdit* addText(QFormLayout* layout, const QString& label, const char* key);
    // A text property with a fixed set of values: (stored value, what the person
    // reads); the stored value "" is none, and without such an entry the first
    // choice stands for none.
    struct Choice {
        const char* value;
        QString label;
    };
    QComboBox* addChoice(QFormLayout* layout, const QString& label, const char* key, const std::vector<Choice>& choices);

    void setRecord(std::shared_ptr<KeyValueObject> record);
    const std::shared_ptr<KeyValueObject>& record() const { return record_; }
    void refresh();

    // Told after a field wrote its property.
    std::function<void(const std::string& key)> didEdit;

private:
    struct Binding {
        QWidget* widget;
        std::string key;
        FieldKind kind;
    };
    void write(const Binding& b, const Value& value);
    void show(const Binding& b);

    const Formatters& formatters_;
    std::shared_ptr<KeyValueObject> record_;
    std::vector<Binding> bindings_;
    bool showing_ = false;
};

}  // namespace vantalo
