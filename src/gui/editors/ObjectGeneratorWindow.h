#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vantalo {

class AppController;
class UserInterface;

// The debug menu's "Object Generator": counts of records to make and the two
// taxes; generating replaces the whole data set with numbered records, saves, and
// tells how long it took. A developer's tool for large data sets.
class ObjectGeneratorWindow : public QWidget {
    Q_OBJECT
public:
    ObjectGeneratorWindow(AppController& app, UserInterface& ui, QWidget* parent);

    void showAndRaise();
    // Generates from the fields (asks first when the data set holds data).
    bool generate();
    // Told after the data set was replaced.
    std::function<void()> dataSetReplaced;

    QSpinBox* countField(int index) const { return counts_[index]; }
    QPushButton* generateButton() const { return generate_; }
    QLabel* resultLabel() const { return result_; }

    enum Count { Businesses, Clients, ToDos, Invoices, Items, Categories, Expenses, CountFields };

private:
    AppController& app_;
    UserInterface& ui_;
    QSpinBox* counts_[CountFields];
    QLineEdit *tax1Label_, *tax1Rate_, *tax2Label_, *tax2Rate_;
    QPushButton* generate_;
    QLabel* result_;
};

}  // namespace vantalo
