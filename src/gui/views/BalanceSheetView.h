#pragma once

#include <QWidget>
#include <string_view>

class QLabel;
class QPushButton;
class QTableView;

namespace vantalo {

class AppController;
class TransactionTableModel;
class TransactionViewController;
struct Formatters;

// The Balance Sheet view: the selected client's charges and payments, newest
// first, with the client's balance.
class BalanceSheetView : public QWidget {
    Q_OBJECT
public:
    BalanceSheetView(AppController& app, const Formatters& formatters, QWidget* parent = nullptr);

    void controllerChanged(std::string_view what);
    void refresh();
    QTableView* table() const { return table_; }
    TransactionTableModel* model() const { return model_; }
    QLabel* balanceLabel() const { return balance_; }
    // The business at a glance: owed in total, overdue in total, paid this month.
    QLabel* summaryLabel() const { return summary_; }
    // What is overdue by age (0–30, 31–60, 61–90, >90 days) with the total.
    QLabel* overdueByAgeLabel() const { return overdueByAge_; }

private:
    void takeSelectionFromTable();
    void showControllerSelection();
    void updateBalance();
    void updateSummary();

    AppController& app_;
    TransactionViewController& controller_;
    const Formatters& formatters_;
    TransactionTableModel* model_;
    QTableView* table_;
    QLabel* title_;
    QLabel* balance_;
    QLabel* summary_;
    QLabel* overdueByAge_;
    QPushButton *paymentButton_, *chargeButton_, *deleteButton_;
    bool syncing_ = false;
};

}  // namespace vantalo
