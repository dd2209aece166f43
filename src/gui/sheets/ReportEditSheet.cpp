/*
 * Edits a report's template, date range and naming through a window-modal sheet. `editReport`
 * loads the report into the controls. Every control change refreshes the enabled state and a live
 * preview of the name and the template's description. `accept` writes back only the properties
 * whose values differ, closes the sheet and emits `committed`. Days are kept as local midnights by
 * `instantOfDay` and `dayOfInstant`.
 */
#include "sheets/ReportEditSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/ReportViewController.h"
#include "model/DXReport.h"
#include "widgets/Formatters.h"

namespace vantalo {

ReportEditSheet::ReportEditSheet(ReportViewController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
    setObjectName("reportEditSheet");
    setWindowTitle(tr("Edit Report"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    template_ = new QComboBox(this);
    template_->setObjectName("reportTemplatePopup");
    template_->setAccessibleName(tr("Report template"));
    form->addRow(tr("Template:"), template_);
    description_ = new QLabel(this);
    description_->setWordWrap(true);
    description_->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(QString(), description_);

    useRange_ = new QCheckBox(tr("Only what falls in a date range"), this);
    useRange_->setObjectName("useDateRangeCheck");
    form->addRow(QString(), useRange_);
    start_ = new QDateEdit(this);
    end_ = new QDateEdit(this);
    start_->setObjectName("startDateEdit");
    end_->setObjectName("endDateEdit");
    for (QDateEdit* e : {start_, end_}) {
        e->setCalendarPopup(true);
        // Dates are shown in the user's locale short format.
        e->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    }
    start_->setAccessibleName(tr("Start date"));
    end_->setAccessibleName(tr("End date"));
    form->addRow(tr("From:"), start_);
    auto* endRow = new QHBoxLayout;
    endRow->addWidget(end_, 1);
    openEnd_ = new QCheckBox(tr("Up to the present"), this);
    openEnd_->setObjectName("openEndCheck");
    endRow->addWidget(openEnd_);
    form->addRow(tr("To:"), endRow);

    deriveName_ = new QCheckBox(tr("Name the report after its template and dates"), this);
    deriveName_->setObjectName("deriveNameCheck");
    form->addRow(QString(), deriveName_);
    name_ = new QLabel(this);
    name_->setObjectName("derivedNameLabel");
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Name:"), name_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* run = buttons->addButton(tr("Run Report"), QDialogButtonBox::AcceptRole);
    run->setObjectName("runReportSheetButton");
    run->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ReportEditSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReportEditSheet::reject);

    // `updateEnabling` runs before `updatePreview`, so the preview reads the checkboxes in their
    // new state.
    for (QCheckBox* c : {useRange_, openEnd_, deriveName_})
        connect(c, &QCheckBox::toggled, this, [this] {
            updateEnabling();
            updatePreview();
        });
    connect(template_, &QComboBox::currentIndexChanged, this, [this] { updatePreview(); });
    connect(start_, &QDateEdit::dateChanged, this, [this] { updatePreview(); });
    connect(end_, &QDateEdit::dateChanged, this, [this] { updatePreview(); });
}

Date ReportEditSheet::instantOfDay(const QDate& day) {
    // The day becomes local midnight expressed as seconds since 1970, because `QDateTime(day,
    // time)` uses local time.
    return Date::fromSeconds(double(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch()));
}

QDate ReportEditSheet::dayOfInstant(Date instant) {
    // This reads back in local time, so an instant made by `instantOfDay` returns the same day.
    return QDateTime::fromSecsSinceEpoch(qint64(instant.secondsSince1970)).date();
}

void ReportEditSheet::editReport(std::shared_ptr<DXReport> report) {
    report_ = std::move(report);
    if (!report_) return;
    // Signals are blocked while the list is rebuilt, so `currentIndexChanged` does not run
    // `updatePreview` against a half-filled list and the previous report's dates.
    template_->blockSignals(true);
    template_->clear();
    // A report without a template keeps none until one is chosen.
    if (!report_->reportTemplate()) template_->addItem(tr("No Template"));
    // Templates without a name are left out. Each item's data is its name, which `chosenTemplate`
    // reads back.
    for (const auto& bundle : controller_.reportTemplates())
        if (bundle.templateName()) template_->addItem(toQString(*bundle.templateName()), toQString(*bundle.templateName()));
    // With no template, index 0 is the "No Template" item, which has no data and so reads back as
    // no template.
    int current = report_->reportTemplate() ? template_->findData(toQString(*report_->reportTemplate())) : 0;
    if (current < 0) {
        // A template no longer installed: shown, so the edit does not change it unasked.
        template_->addItem(toQString(*report_->reportTemplate()), toQString(*report_->reportTemplate()));
        current = template_->count() - 1;
    }
    template_->setCurrentIndex(current);
    template_->blockSignals(false);

    const QDate today = QDate::currentDate();
    const QDate firstOfYear(today.year(), 1, 1);
    // A range is only shown as on when the report also has a start date. A start date with no end
    // date is shown as Up to the present.
    useRange_->setChecked(report_->shouldUseDateRange() && report_->startDate());
    // When the report has no dates, the fields propose the first of this year through today. These
    // are used only if the range is turned on.
    start_->setDate(report_->startDate() ? dayOfInstant(*report_->startDate()) : firstOfYear);
    end_->setDate(report_->endDate() ? dayOfInstant(*report_->endDate()) : today);
    openEnd_->setChecked(report_->startDate() && !report_->endDate());
    deriveName_->setChecked(report_->shouldDeriveName());
    // These are called directly because `setChecked` emits `toggled` only when a state changes.
    // Otherwise reopening with the same checks would leave the enabling and the preview from the
    // last report.
    updateEnabling();
    updatePreview();
}

std::optional<std::string> ReportEditSheet::chosenTemplate() const {
    QVariant data = template_->currentData();
    // Both a missing value and an empty name count as no template.
    if (!data.isValid() || data.toString().isEmpty()) return std::nullopt;
    return toStdString(data.toString());
}

void ReportEditSheet::updateEnabling() {
    const bool range = useRange_->isChecked();
    start_->setEnabled(range);
    openEnd_->setEnabled(range);
    // The end date needs the range on and open end off.
    end_->setEnabled(range && !openEnd_->isChecked());
}

void ReportEditSheet::updatePreview() {
    // The name the source list will show, from a scratch report with the sheet's values.
    DXReport preview{std::string()};  // scratch: never stored, so no identity
    preview.setReportTemplate(chosenTemplate());
    if (useRange_->isChecked()) {
        preview.setStartDate(instantOfDay(start_->date()));
        if (!openEnd_->isChecked()) preview.setEndDate(instantOfDay(end_->date()));
    }
    // With derivation off, the label shows the scratch report's own name, not `report_`'s.
    name_->setText(deriveName_->isChecked() ? toQString(preview.derivedName()) : toQString(preview.reportName()));
    auto t = chosenTemplate();
    description_->setText(t ? toQString(controller_.shortDescriptionOfReportTemplate(*t)) : QString());
    // The description row disappears when there is no template or it has no description.
    description_->setVisible(!description_->text().isEmpty());
}

void ReportEditSheet::accept() {
    if (report_) {
        auto chosen = chosenTemplate();
        // Each setter is called only when the value differs, so unchanged properties are not
        // written.
        if (chosen != report_->reportTemplate()) report_->setReportTemplate(chosen);
        const bool range = useRange_->isChecked();
        if (range != report_->shouldUseDateRange()) report_->setShouldUseDateRange(range);
        // Without a range the report gathers everything: no dates are kept.
        std::optional<Date> start, end;
        if (range) {
            start = instantOfDay(start_->date());
            // With open end, end stays empty. If the report had an end date, this turns it into an
            // open range.
            if (!openEnd_->isChecked()) end = instantOfDay(end_->date());
        }
        if (start != report_->startDate()) report_->setStartDate(start);
        if (end != report_->endDate()) report_->setEndDate(end);
        if (deriveName_->isChecked() != report_->shouldDeriveName()) report_->setShouldDeriveName(deriveName_->isChecked());
    }
    QDialog::accept();
    // `committed` is emitted after the sheet closes, even when no report was held.
    emit committed();
}

}  // namespace vantalo
