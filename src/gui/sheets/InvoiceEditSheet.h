#pragma once

#include <QDialog>
#include <memory>
#include <string_view>

#include "model/DXInvoice.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace vantalo {

class AppController;
class DXInvoiceLineItem;
class InvoiceViewController;
class LineItemTableModel;
class RecordForm;
struct Formatters;

// The sheet that edits an invoice: its number, status, dates, taxes, message and
// theme, and its line items, with the totals following every key typed. It
// closes only when the edit in progress can be committed.
class InvoiceEditSheet : public QDialog {
    Q_OBJECT
public:
    InvoiceEditSheet(AppController& app, const Formatters& formatters, QWidget* parent = nullptr);
    ~InvoiceEditSheet() override;

    void openFor(const std::shared_ptr<DXInvoice>& invoice);
    void refresh();
    void controllerChanged(std::string_view what);
    // Puts the cursor into the selected row's description.
    void editSelectedDescription();
    // The row the person is on, if any.
    std::shared_ptr<DXInvoiceLineItem> currentLineItem() const;

    QTableView* lineItemTable() const { return table_; }
    LineItemTableModel* lineItemModel() const { return model_; }
    QLabel* totalsLabel() const { return totals_; }

    // The Done button, the window's close button and Escape all ask the controller.
    void reject() override;
    void done(int) override {}

signals:
    void showBlueprints();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTotals(const std::shared_ptr<DXInvoice>& invoice);
    void showTotals(const DXInvoice::Totals& totals);
    void takeSelectionFromTable();
    void updateColumns();

    AppController& app_;
    InvoiceViewController& controller_;
    const Formatters& formatters_;
    std::shared_ptr<DXInvoice> invoice_;
    RecordForm* form_;
    QComboBox* status_;
    QComboBox* theme_;
    LineItemTableModel* model_;
    QTableView* table_;
    QLabel* totals_;
    QPushButton* deleteButton_;
    bool syncing_ = false;
};

}  // namespace vantalo
