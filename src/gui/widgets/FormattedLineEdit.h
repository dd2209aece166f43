#pragma once

#include <QLineEdit>
#include <QValidator>
#include <functional>

#include "widgets/Formatters.h"

class QAction;

namespace vantalo {

// Accepts exactly the text its formatter reads; anything else stays
// "intermediate", so the field cannot be committed and end of editing refuses.
class FieldValidator : public QValidator {
public:
    FieldValidator(const Formatters& formatters, FieldKind kind, QObject* parent = nullptr)
        : QValidator(parent), formatters_(formatters), kind_(kind) {}
    State validate(QString& input, int& pos) const override;
    // A narrower rule than the formatter's (an IBAN's check digits): text it
    // refuses stays intermediate too. Empty text is always accepted.
    std::function<bool(const QString&)> accepts;

private:
    const Formatters& formatters_;
    FieldKind kind_;
};

// A line edit for a typed value. Refused text stays visible with the desktop's
// warning icon and a tool tip, until it is corrected or the edit is cancelled.
class FormattedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    FormattedLineEdit(const Formatters& formatters, FieldKind kind, QWidget* parent = nullptr);

    FieldKind kind() const { return kind_; }
    // The value shown; none when the text is refused.
    std::optional<Value> value() const { return formatters_.parse(kind_, text()); }
    void setValue(const Value& value);
    bool isRefused() const { return !hasAcceptableInput(); }
    // Refuses, beyond the formatter, text that `test` refuses, saying `refusal`.
    void setAcceptance(std::function<bool(const QString&)> test, const QString& refusal);

private:
    void updateRefusal();

    const Formatters& formatters_;
    FieldKind kind_;
    QAction* refusedMark_ = nullptr;
    FieldValidator* validator_ = nullptr;
    QString refusal_;
};

}  // namespace vantalo
