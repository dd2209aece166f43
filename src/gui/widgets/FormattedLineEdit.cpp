/*
 * Reads a typed value from the person's text and marks text that will not be accepted. A
 * FieldValidator calls Value parsing on each change and reports Acceptable only when parsing
 * succeeds and the optional narrower test passes. The line edit re-checks after every text change,
 * value set or new rule, and adds or removes a warning icon, tool tip and accessible description
 * to match.
 */
#include "widgets/FormattedLineEdit.h"

#include <QAction>
#include <QStyle>

namespace vantalo {

namespace {
// The message shown beside refused text for each kind; Text has none, because Formatters::parse
// never refuses Text.
QString refusalText(FieldKind kind) {
    switch (kind) {
    case FieldKind::Currency: return QObject::tr("Not an amount");
    case FieldKind::Percent: return QObject::tr("Not a percentage");
    case FieldKind::Date: return QObject::tr("Not a date");
    case FieldKind::Hours: return QObject::tr("Not a number of hours");
    case FieldKind::Decimal:
    case FieldKind::Integer: return QObject::tr("Not a number");
    case FieldKind::Text: break;
    }
    return {};
}
}  // namespace

// Refused text is Intermediate rather than Invalid, so it stays in the field while it is being
// corrected; the cursor position is not used.
QValidator::State FieldValidator::validate(QString& input, int&) const {
    if (!formatters_.parse(kind_, input)) return Intermediate;
    // Blank text passes without the narrower test: with an IBAN test set, "" is Acceptable but
    // "DE00" is Intermediate.
    return !accepts || input.trimmed().isEmpty() || accepts(input) ? Acceptable : Intermediate;
}

FormattedLineEdit::FormattedLineEdit(const Formatters& formatters, FieldKind kind, QWidget* parent)
    : QLineEdit(parent), formatters_(formatters), kind_(kind) {
    refusal_ = refusalText(kind);
    // Text fields get no validator here, because their parse always succeeds; setAcceptance adds
    // one when a narrower rule is needed.
    if (kind != FieldKind::Text) setValidator(validator_ = new FieldValidator(formatters, kind, this));
    if (kind == FieldKind::Currency || kind == FieldKind::Percent || kind == FieldKind::Decimal ||
        kind == FieldKind::Hours || kind == FieldKind::Integer)
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Runs on every keystroke and on setText, so the mark always follows the text.
    connect(this, &QLineEdit::textChanged, this, &FormattedLineEdit::updateRefusal);
}

void FormattedLineEdit::setValue(const Value& value) {
    setText(formatters_.display(kind_, value));
    updateRefusal();
}

void FormattedLineEdit::setAcceptance(std::function<bool(const QString&)> test, const QString& refusal) {
    // A Text field has no validator until it is given a rule, so one is made here.
    if (!validator_) setValidator(validator_ = new FieldValidator(formatters_, kind_, this));
    validator_->accepts = std::move(test);
    refusal_ = refusal;
    // The rule changed while the text did not, so textChanged will not fire, and the mark is
    // checked here instead.
    updateRefusal();
}

void FormattedLineEdit::updateRefusal() {
    const bool refused = !hasAcceptableInput();
    // Only the change between accepted and refused acts, so repeated refused keystrokes add no
    // second icon.
    if (refused && !refusedMark_) {
        refusedMark_ = addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);
        refusedMark_->setToolTip(refusal_);
        setToolTip(refusal_);
        setAccessibleDescription(refusal_);
    } else if (!refused && refusedMark_) {
        removeAction(refusedMark_);
        // The action was made by addAction on this edit, so it is deleted once it is removed.
        delete refusedMark_;
        refusedMark_ = nullptr;
        setToolTip({});
        setAccessibleDescription({});
    }
}

}  // namespace vantalo
