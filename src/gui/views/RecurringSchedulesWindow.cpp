/*
 * Lists the active business's recurring schedules in a read-only table where one row at a time can
 * be selected, and lets the person pause, resume or delete the selected schedule. refresh rebuilds
 * shown_ from the recurring-invoice controller and fills the table row by row in the same order,
 * so a table row index is also an index into shown_; selected() depends on that. Each button acts
 * through app_.recurringInvoices() and then calls refresh, which restores the earlier selection
 * where it can and sets the buttons' state through updateButtons.
 */
#include "views/RecurringSchedulesWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "controllers/RecurringInvoices.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXRecurringSchedule.h"
#include "widgets/Formatters.h"

namespace vantalo {

RecurringSchedulesWindow::RecurringSchedulesWindow(AppController& app, QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app) {
    setObjectName("recurringSchedulesWindow");
    setWindowTitle(tr("Recurring Invoices"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName("recurringScheduleTable");
    table_->setAccessibleName(tr("Recurring schedules"));
    table_->setHorizontalHeaderLabels({tr("Invoice"), tr("Client"), tr("Schedule"), tr("Next"), tr("State")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(table_, 1);
    empty_ = new QLabel(tr("No recurring invoices. Choose Invoice \u2192 Make Recurring\u2026 on an invoice to add one."),
                        this);
    empty_->setWordWrap(true);
    layout->addWidget(empty_);
    auto* buttons = new QHBoxLayout;
    pause_ = new QPushButton(tr("Pause"), this);
    pause_->setObjectName("pauseScheduleButton");
    delete_ = new QPushButton(tr("Delete"), this);
    delete_->setObjectName("deleteScheduleButton");
    buttons->addWidget(pause_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &RecurringSchedulesWindow::updateButtons);
    // One button both pauses and resumes, choosing by the schedule's current state; updateButtons
    // keeps its label in step.
    connect(pause_, &QPushButton::clicked, this, [this] {
        if (auto schedule = selected()) {
            RecurringInvoices& recurring = app_.recurringInvoices();
            schedule->isPaused() ? recurring.resume(*schedule) : recurring.pause(*schedule);
            // Reading the schedules again updates the Next and State columns and the button label
            // to the new state.
            refresh();
        }
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (auto schedule = selected()) {
            app_.recurringInvoices().remove(*schedule);
            refresh();
        }
    });
    // The size follows the font: about 110 average character widths wide and 20 line heights tall.
    resize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 20);
}

RecurringSchedulesWindow::~RecurringSchedulesWindow() = default;

void RecurringSchedulesWindow::showAndRaise() {
    refresh();
    show();
    raise();
    activateWindow();
}

void RecurringSchedulesWindow::refresh() {
    // Kept so the same schedule can be selected again below; the comparison is by pointer, so it
    // only matches if the controller returns the same object.
    auto keep = selected();
    RecurringInvoices& recurring = app_.recurringInvoices();
    auto business = app_.companyController().activeBusiness();
    // With no active business the list is empty, which hides the table and shows the empty-list
    // hint instead.
    shown_ = business ? recurring.schedulesOfBusiness(*business) : std::vector<std::shared_ptr<DXRecurringSchedule>>{};
    table_->setRowCount(int(shown_.size()));
    for (size_t i = 0; i < shown_.size(); ++i) {
        const auto& schedule = shown_[i];
        auto invoice = schedule->templateInvoice();
        auto client = invoice ? invoice->client() : nullptr;
        auto next = recurring.nextOccurrence(*schedule);
        QString state = schedule->isPaused() ? tr("Paused") : tr("Active");
        // A paused schedule that both publishes and mails shows "Paused, publishes, mails".
        if (schedule->publishes()) state += tr(", publishes");
        if (schedule->mails()) state += tr(", mails");
        const QString cells[] = {invoice ? toQString(invoice->invoiceNumber()) : QString(),
                                 client ? toQString(client->displayName()) : QString(),
                                 toQString(schedule->ruleDescription()),
                                 next ? toQString(next->text()) : tr("Ended"), state};
        for (int column = 0; column < 5; ++column) table_->setItem(int(i), column, new QTableWidgetItem(cells[column]));
        if (schedule == keep) table_->selectRow(int(i));
    }
    table_->setVisible(!shown_.empty());
    empty_->setVisible(shown_.empty());
    updateButtons();
}

std::shared_ptr<DXRecurringSchedule> RecurringSchedulesWindow::selected() const {
    const int row = table_->currentRow();
    // currentRow is -1 when there is no current row, and it can stay set while nothing is
    // selected, so both checks are needed; a null result disables both buttons.
    if (row < 0 || size_t(row) >= shown_.size() || table_->selectedItems().isEmpty()) return nullptr;
    return shown_[size_t(row)];
}

void RecurringSchedulesWindow::updateButtons() {
    auto schedule = selected();
    pause_->setEnabled(schedule != nullptr);
    delete_->setEnabled(schedule != nullptr);
    // The label reads Resume only while a paused schedule is selected.
    pause_->setText(schedule && schedule->isPaused() ? tr("Resume") : tr("Pause"));
}

}  // namespace vantalo
