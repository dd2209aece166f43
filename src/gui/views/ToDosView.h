#pragma once

#include <QWidget>
#include <string_view>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vantalo {

class AppController;
class ToDoTableModel;
class ToDoViewController;
struct Formatters;

// The To Dos view: the selected client's to-dos through the two scopes and the
// search field, with their commands and timers.
class ToDosView : public QWidget {
    Q_OBJECT
public:
    ToDosView(AppController& app, const Formatters& formatters, QWidget* parent = nullptr);

    // What the controller announced ("toDoList", "selection", "timerButtons", ...).
    void controllerChanged(std::string_view what);
    void refresh();

    QTableView* table() const { return table_; }
    ToDoTableModel* model() const { return model_; }

private:
    void takeSelectionFromTable();
    void showControllerSelection();
    void updateButtons();
    void updateScopes();
    void editSelectedName();

    AppController& app_;
    ToDoViewController& controller_;
    ToDoTableModel* model_;
    QTableView* table_;
    QLabel* title_;
    QLineEdit* search_;
    QButtonGroup* completedScope_;
    QButtonGroup* invoicedScope_;
    QPushButton *newButton_, *duplicateButton_, *completeButton_, *deleteButton_;
    QPushButton *startButton_, *stopButton_, *invoiceButton_;
    bool takingSelection_ = false;
};

}  // namespace vantalo
