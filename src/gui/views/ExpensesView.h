#pragma once

#include <QWidget>
#include <string_view>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace vantalo {

class AppController;
class ExpenseTableModel;
class ExpenseViewController;
struct Formatters;

// The Expenses view: the selected category's expenses (or every category's),
// newest first, with the cost-type editors, their commands and the total of the
// expenses shown.
class ExpensesView : public QWidget {
    Q_OBJECT
public:
    ExpensesView(AppController& app, const Formatters& formatters, QWidget* parent = nullptr);

    // What the controller announced ("expenses", "editExpenseNote", ...).
    void controllerChanged(std::string_view what);
    void refresh();
    // Shows every category's expenses instead of the selected category's.
    void setShowsAllCategories(bool all);
    bool showsAllCategories() const;

    QTableView* table() const { return table_; }
    ExpenseTableModel* model() const { return model_; }
    QLabel* totalLabel() const { return total_; }

private:
    void takeSelectionFromTable();
    void showControllerSelection();
    void updateTotal();
    void editSelectedNote();

    AppController& app_;
    ExpenseViewController& controller_;
    const Formatters& formatters_;
    ExpenseTableModel* model_;
    QTableView* table_;
    QLabel* title_;
    QLabel* total_;
    QCheckBox* all_;
    QPushButton *newButton_, *deleteButton_;
    bool syncing_ = false;
};

}  // namespace vantalo
