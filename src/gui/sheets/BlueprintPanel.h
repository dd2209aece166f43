#pragma once

#include <QByteArray>
#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>

class QPushButton;
class QTableView;

namespace vantalo {

class AppController;
class DXInvoiceLineItem;
class InvoiceViewController;
class LineItemTableModel;
struct Formatters;

// The active business's line item blueprints, in a panel of their own: create
// one (empty, or from the line item being edited), edit, delete, and add the
// selected ones to the invoice being edited or to a new invoice of the selected
// client. Rows can also be dragged onto the edit sheet's line items.
class BlueprintPanel : public QWidget {
    Q_OBJECT
public:
    // The drag's data: the blueprints' uuids, one a line.
    static constexpr const char* mimeType = "application/x-vantalo-blueprints";
    // Makes the dragged blueprints the controller's selected ones.
    static void selectBlueprintsIn(InvoiceViewController& controller, const QByteArray& data);

    BlueprintPanel(AppController& app, const Formatters& formatters, QWidget* parent = nullptr);

    void showAndRaise();
    void refresh();
    void controllerChanged(std::string_view what);

    // The line item a new blueprint copies, when one is being edited.
    std::function<std::shared_ptr<DXInvoiceLineItem>()> selectedLineItem;

    QTableView* table() const { return table_; }
    LineItemTableModel* model() const { return model_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void takeSelectionFromTable();
    void showControllerSelection();
    void updateButtons();

    AppController& app_;
    InvoiceViewController& controller_;
    LineItemTableModel* model_;
    QTableView* table_;
    QPushButton *newButton_, *copyButton_, *deleteButton_, *addButton_;
    bool syncing_ = false;
};

}  // namespace vantalo
