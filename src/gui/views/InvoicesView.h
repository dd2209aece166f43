#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QAction;
class QPdfDocument;
class QPrinter;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableView;
class QTimer;
class QToolBar;

namespace vantalo {

enum class PublishFollowUp;
class DXInvoice;
class AppController;
class BlueprintPanel;
class DesktopChooser;
class EInvoiceOffer;
class InvoiceEditSheet;
class InvoicePdfPane;
class InvoiceTableModel;
class InvoiceViewController;
class PaymentSheet;
class PublishSheet;
class RecurringSchedulesWindow;
class RecurringSheet;
class UserInterface;
struct Formatters;

// The Invoices view: the selected client's invoices beside the selected one's
// PDF, the commands in the view's toolbar, its menu and the list's context menu,
// and the sheets they open. The PDF is made off the typing path: a change only
// marks it out of date, and a fresh one is printed once the person pauses.
class InvoicesView : public QWidget {
    Q_OBJECT
public:
    InvoicesView(AppController& app, const Formatters& formatters, DesktopChooser& chooser, UserInterface& ui,
                 QWidget* parent = nullptr);
    ~InvoicesView() override;

    // What the list shows: the selected client's invoices, or those of every client
    // of the business (all, the open ones, the overdue ones, the paid ones).
    enum class Scope { Client, All, Open, Overdue, Paid };
    void setScope(Scope scope);
    Scope scope() const { return scope_; }
    // The invoices listed, before the table's sorting: the scope's, narrowed by the
    // search text (number, client, line description, amount).
    std::vector<std::shared_ptr<DXInvoice>> listedInvoices() const;
    QLineEdit* searchField() const { return search_; }

    // What the controller announced ("invoices", "preview", "editSheet", ...).
    void controllerChanged(std::string_view what);
    // Shows the records again (after undo, a client switch).
    void refresh();
    // Enables the commands for the selection (none while another view is shown).
    void updateActions();

    // The follow-ups on the selected invoice's PDF, or on a given invoice's.
    void print();
    void print(const DXInvoice& invoice);
    void preview();
    void preview(const DXInvoice& invoice);
    void saveToDisk();
    void saveToDisk(const DXInvoice& invoice);
    void email();
    void email(const std::shared_ptr<DXInvoice>& invoice);
    // Sends the selected overdue invoice's next payment reminder: records it (its
    // fee booked as a charge) and hands its PDF to the mail program.
    void sendReminder();
    // Stands in for the print dialog when set (tests): false cancels.
    std::function<bool(QPrinter& printer)> askForPrinter;

    QTableView* table() const { return table_; }
    InvoiceTableModel* model() const { return model_; }
    InvoicePdfPane* pdfPane() const { return pdf_; }
    EInvoiceOffer* einvoiceOffer() const { return einvoice_; }
    InvoiceEditSheet* editSheet();
    PublishSheet* publishSheet();
    PaymentSheet* paymentSheet();
    BlueprintPanel* blueprintPanel();
    // Making the selected invoice recurring, and the business's schedules.
    RecurringSheet* recurringSheet();
    RecurringSchedulesWindow* recurringSchedulesWindow();
    QMenu* invoiceMenu() const { return menu_; }
    QMenu* followUpMenu() const { return followUps_; }
    QAction* action(const char* objectName) const;
    // Prints a stale PDF now instead of after the pause (tests, screenshots).
    void renderNow();
    bool isRendering() const { return rendering_; }

    // Asked to bring the Invoices view forward.
    std::function<void()> showView;
    // Told when records outside the list changed (balances in the source list).
    std::function<void()> didChangeRecords;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildActions();
    void takeSelectionFromTable();
    void showControllerSelection();
    void updatePdf();
    void scheduleRendering();
    void render();
    void showContextMenu(const QPoint& pos);
    void publishActionRequested(PublishFollowUp action, const std::shared_ptr<DXInvoice>& invoice);
    // Draws the chosen pages; what went wrong, or empty.
    QString printPages(QPdfDocument& document, QPrinter& printer);
    void showBlueprintPanel();
    void placeBlueprintPanel();

    AppController& app_;
    InvoiceViewController& controller_;
    const Formatters& formatters_;
    DesktopChooser& chooser_;
    UserInterface& ui_;
    InvoiceTableModel* model_;
    QTableView* table_;
    QLabel* title_;
    QLineEdit* search_ = nullptr;
    Scope scope_ = Scope::Client;
    QToolBar* toolbar_;
    QSplitter* splitter_;
    InvoicePdfPane* pdf_;
    EInvoiceOffer* einvoice_;
    QTimer* renderTimer_;
    QMenu* menu_;
    QMenu* followUps_;
    InvoiceEditSheet* editSheet_ = nullptr;
    PublishSheet* publishSheet_ = nullptr;
    PaymentSheet* paymentSheet_ = nullptr;
    BlueprintPanel* blueprintPanel_ = nullptr;
    RecurringSheet* recurringSheet_ = nullptr;
    RecurringSchedulesWindow* recurringSchedulesWindow_ = nullptr;
    bool syncing_ = false;
    bool listFitted_ = false;
    bool rendering_ = false;
    bool renderAgain_ = false;
};

}  // namespace vantalo
