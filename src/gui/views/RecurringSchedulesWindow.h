#pragma once

#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace vantalo {

class AppController;
class DXRecurringSchedule;

// The active business's recurring schedules: the template invoice, its client,
// the rule, the next day a copy is made, and whether it runs; a schedule can be
// paused, resumed or deleted (each one undo step).
class RecurringSchedulesWindow : public QWidget {
    Q_OBJECT
public:
    RecurringSchedulesWindow(AppController& app, QWidget* parent);
    ~RecurringSchedulesWindow() override;

    void showAndRaise();
    // Reads the schedules again (the application calls it when they change).
    void refresh();

    QTableWidget* table() const { return table_; }
    QPushButton* pauseButton() const { return pause_; }
    QPushButton* deleteButton() const { return delete_; }
    const std::vector<std::shared_ptr<DXRecurringSchedule>>& shown() const { return shown_; }

private:
    std::shared_ptr<DXRecurringSchedule> selected() const;
    void updateButtons();

    AppController& app_;
    QTableWidget* table_;
    QLabel* empty_;
    QPushButton* pause_;
    QPushButton* delete_;
    std::vector<std::shared_ptr<DXRecurringSchedule>> shown_;
};

}  // namespace vantalo
