/*
 * Lets a person make an invoice the template of a recurring schedule through a window-modal sheet.
 * `openFor` resets every field for the given invoice and shows the sheet. The radio group decides
 * which end field is usable. `accept` turns the fields into a `ScheduleRequest` for
 * `RecurringInvoices`. A refusal shows the returned reason under the fields and keeps the sheet
 * open; success drops the invoice and closes the sheet.
 */
#include "sheets/RecurringSheet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "controllers/RecurringInvoices.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "widgets/Formatters.h"

namespace vantalo {

namespace {

// `CivilDay` and `QDate` are converted field by field, year, month and day, with no time zone
// involved.
QDate toQDate(CivilDay day) { return QDate(day.year, day.month, day.day); }
CivilDay toCivilDay(const QDate& date) { return CivilDay{date.year(), date.month(), date.day()}; }

}  // namespace

RecurringSheet::RecurringSheet(AppController& app, QWidget* parent) : QDialog(parent), app_(app) {
    setObjectName("recurringSheet");
    setWindowTitle(tr("Make Invoice Recurring"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    auto* form = new QFormLayout;
    auto* every = new QHBoxLayout;
    interval_ = new QSpinBox(this);
    interval_->setObjectName("recurringInterval");
    // The spin box already limits the interval to 1 through the rule's largest interval, so zero
    // or negative steps cannot be entered.
    interval_->setRange(1, RecurrenceRule::kLargestInterval);
    interval_->setAccessibleName(tr("Every"));
    unit_ = new QComboBox(this);
    unit_->setObjectName("recurringUnit");
    unit_->setAccessibleName(tr("Unit"));
    unit_->addItem(tr("weeks"), int(RecurrenceUnit::Week));
    unit_->addItem(tr("months"), int(RecurrenceUnit::Month));
    unit_->addItem(tr("years"), int(RecurrenceUnit::Year));
    every->addWidget(interval_);
    every->addWidget(unit_, 1);
    form->addRow(tr("Every:"), every);

    start_ = new QDateEdit(this);
    start_->setObjectName("recurringStart");
    start_->setCalendarPopup(true);
    // The fixed ISO display keeps day and month order the same in every locale.
    start_->setDisplayFormat("yyyy-MM-dd");
    start_->setAccessibleName(tr("Starts on"));
    form->addRow(tr("Starts on:"), start_);

    auto* ends = new QVBoxLayout;
    never_ = new QRadioButton(tr("Never"), this);
    never_->setObjectName("recurringEndsNever");
    onDay_ = new QRadioButton(tr("On"), this);
    onDay_->setObjectName("recurringEndsOnDay");
    until_ = new QDateEdit(this);
    until_->setObjectName("recurringUntil");
    until_->setCalendarPopup(true);
    until_->setDisplayFormat("yyyy-MM-dd");
    until_->setAccessibleName(tr("Last day"));
    afterCount_ = new QRadioButton(tr("After"), this);
    afterCount_->setObjectName("recurringEndsAfterCount");
    count_ = new QSpinBox(this);
    count_->setObjectName("recurringCount");
    // The count is limited the same way, from 1 to the rule's largest count.
    count_->setRange(1, int(RecurrenceRule::kLargestCount));
    count_->setSuffix(tr(" invoices"));
    count_->setAccessibleName(tr("Number of invoices"));
    // A `QButtonGroup` is exclusive by default, so exactly one end choice stays checked once
    // `openFor` checks Never.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : {never_, onDay_, afterCount_}) group->addButton(b);
    ends->addWidget(never_);
    auto* dayLine = new QHBoxLayout;
    dayLine->addWidget(onDay_);
    dayLine->addWidget(until_, 1);
    ends->addLayout(dayLine);
    auto* countLine = new QHBoxLayout;
    countLine->addWidget(afterCount_);
    countLine->addWidget(count_, 1);
    ends->addLayout(countLine);
    form->addRow(tr("Ends:"), ends);

    publish_ = new QCheckBox(tr("Publish each invoice (books its charge)"), this);
    publish_->setObjectName("recurringPublish");
    mail_ = new QCheckBox(tr("E-mail each invoice to the client"), this);
    mail_->setObjectName("recurringMail");
    form->addRow(QString(), publish_);
    form->addRow(QString(), mail_);
    layout->addLayout(form);

    problem_ = new QLabel(this);
    problem_->setObjectName("recurringProblem");
    problem_->setWordWrap(true);
    problem_->setStyleSheet("color: #b00020;");
    // The problem label stays hidden until `makeInvoiceRecurring` refuses a request.
    problem_->hide();
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* make = buttons->addButton(tr("Make Recurring"), QDialogButtonBox::AcceptRole);
    make->setObjectName("makeRecurringButton");
    make->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancelButton");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &RecurringSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RecurringSheet::reject);
    // Any toggle in the group, on or off, re-runs `updateEnabled`, so the end fields follow the
    // checked choice.
    connect(group, &QButtonGroup::buttonToggled, this, [this] { updateEnabled(); });
    setMinimumWidth(fontMetrics().averageCharWidth() * 56);
}

void RecurringSheet::updateEnabled() {
    // With Never checked, both end fields are disabled. Only the field next to the checked choice
    // can be edited.
    until_->setEnabled(onDay_->isChecked());
    count_->setEnabled(afterCount_->isChecked());
}

void RecurringSheet::openFor(std::shared_ptr<DXInvoice> invoice) {
    invoice_ = std::move(invoice);
    // Without an invoice the sheet is not shown and the fields keep their previous state.
    if (!invoice_) return;
    auto client = invoice_->client();
    summary_->setText(tr("Invoice %1 of %2 is copied on each day of the schedule, with the next number.")
                          .arg(toQString(invoice_->invoiceNumber()),
                               client ? toQString(client->displayName()) : QString()));
    // Today comes from the scheduler rather than the system clock, so the proposed start matches
    // the day the schedule itself counts from.
    const QDate today = toQDate(app_.recurringInvoices().today());
    interval_->setValue(1);
    unit_->setCurrentIndex(unit_->findData(int(RecurrenceUnit::Month)));
    start_->setDate(today);
    // A year ahead and 12 invoices are only pre-filled values. They are used only if the person
    // picks the matching end choice.
    until_->setDate(today.addYears(1));
    count_->setValue(12);
    never_->setChecked(true);
    publish_->setChecked(false);
    mail_->setChecked(false);
    // Every field is reset on each opening, so choices and an error from a previous invoice do not
    // carry over.
    problem_->hide();
    updateEnabled();
    show();
    raise();
    activateWindow();
    interval_->setFocus();
}

void RecurringSheet::accept() {
    // With no invoice held, the sheet closes as cancelled instead of sending an empty request.
    if (!invoice_) return QDialog::reject();
    RecurringInvoices::ScheduleRequest request;
    request.rule.interval = interval_->value();
    request.rule.unit = RecurrenceUnit(unit_->currentData().toInt());
    request.rule.start = toCivilDay(start_->date());
    // Only the checked end choice sets a limit. For example, every 2 weeks with "After 5" gives
    // interval 2, unit Week and count 5 with no until day. With Never checked, neither `until` nor
    // `count` is set.
    if (onDay_->isChecked()) request.rule.until = toCivilDay(until_->date());
    if (afterCount_->isChecked()) request.rule.count = count_->value();
    request.publishes = publish_->isChecked();
    request.mails = mail_->isChecked();
    std::string error;
    if (!app_.recurringInvoices().makeInvoiceRecurring(invoice_, request, error)) {
        // The reason stays under the fields; nothing was made.
        problem_->setText(toQString(error));
        problem_->show();
        QApplication::beep();
        return;
    }
    // After success the sheet stops holding the invoice, so a later `accept` without `openFor`
    // takes the no-invoice path.
    invoice_.reset();
    QDialog::accept();
}

}  // namespace vantalo
