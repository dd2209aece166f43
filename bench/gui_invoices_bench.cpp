// The Invoices view of the desktop application, with 20,000 invoices of one
// business: selecting an invoice whose PDF is cached until its PDF is shown;
// one key typed into a line-item cell of a 200-row invoice until the totals
// under the table show the draft; and a stale 1-page invoice printed and shown
// with the printer warm.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "WebEngineHtmlPrinter.h"
#include "app/AppController.h"
#include "app/DesktopApp.h"
#include "controllers/InvoiceViewController.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "models/InvoiceTableModel.h"
#include "models/LineItemTableModel.h"
#include "sheets/InvoiceEditSheet.h"
#include "views/InvoicePdfPane.h"
#include "views/InvoicesView.h"
#include "window/MainWindow.h"
#include "window/SourceList.h"
#include "fakes/FreshUUID.h"

namespace {

using namespace vantalo;
namespace fs = std::filesystem;

constexpr int kInvoices = 20000;
constexpr int kRowsOfTypedInvoice = 200;

// Set in main before fill() runs; main's unique_ptr owns it.
DesktopApp* app = nullptr;
// main releases this before the application.
std::shared_ptr<DXInvoice> typed;  // the 200-row invoice

// Builds a time line item at 85 an hour. Its time runs from 900 s (row 0) to 1,260 s (row 6) in 60
// s steps, then repeats from row 7.
std::shared_ptr<DXInvoiceLineItem> row(const std::shared_ptr<DXInvoice>& invoice, int i) {
    auto r = std::make_shared<DXInvoiceLineItem>(freshUUID(), Date{1700000000});
    r->setLineItemOfInvoiceUUID(invoice->uuid());
    r->setLineItemDescription("Task " + std::to_string(i + 1));
    r->setCostType(costtype::time);
    r->setHourlyRate(*Decimal::parse("85"));
    r->setTimeInSeconds(900 + 60 * (i % 7));
    return r;
}

// One business, one client with 20,000 invoices, installed at once as a load would.
void fill() {
    AppController& c = app->controller();
    InvoiceViewController& invoices = c.invoiceController();
    auto client = c.companyController().createNewClient();
    client->setCompanyName(std::string("Northwind Traders"));
    c.companyController().selectedClients = {client};
    // Starts from the controller's current invoices so setInvoices appends rather than replaces;
    // the 20,000 are installed in one call, not one by one.
    std::vector<std::shared_ptr<DXInvoice>> all = invoices.invoices();
    for (int i = 0; i < kInvoices; ++i) {
        auto invoice = invoices.createNewInvoiceInstanceForClient(*client);
        // Only the first invoice gets 200 rows; the rest get 3, so 200 + 19,999 × 3 = 60,197 line
        // items in all.
        const int rows = i == 0 ? kRowsOfTypedInvoice : 3;
        std::vector<std::shared_ptr<DXInvoiceLineItem>> list;
        for (int r = 0; r < rows; ++r) list.push_back(row(invoice, r));
        invoice->setLineItemArray(std::move(list));
        if (i == 0) typed = invoice;
        all.push_back(invoice);
    }
    invoices.setInvoices(std::move(all));
    app->window().sourceList()->showClientSelection();
    app->window().router().switchMainWindowView("Invoices");
    // Called after the invoices, the client selection and the view are all in place, so the window
    // sees the final state.
    app->window().dataDidChange();
}

InvoicesView* view() { return app->window().invoicesView(); }

void select(const std::shared_ptr<DXInvoice>& invoice) {
    QTableView* table = view()->table();
    // Looks up the invoice's row in the model, so it depends on the model's order, not the
    // insertion order.
    table->selectRow(view()->model()->rowOf(invoice.get()));
}

// Prints the PDF of the invoice shown at `row` of the list, so it is cached.
std::shared_ptr<DXInvoice> withCachedPdf(int listRow) {
    auto invoice = view()->model()->invoiceAt(listRow);
    select(invoice);
    // Forces the print now so the PDF is cached before any timed selection.
    view()->renderNow();
    return invoice;
}

void BM_SelectInvoiceWithCachedPdf(benchmark::State& state) {
    // Two invoices are alternated so each iteration changes the selection.
    auto a = withCachedPdf(1), b = withCachedPdf(2);
    if (!a->pdfRepresentation() || !b->pdfRepresentation()) return state.SkipWithError("no PDF was printed");
    QPdfDocument* document = view()->pdfPane()->document();
    bool flip = false;
    for (auto _ : state) {
        select(flip ? a : b);
        flip = !flip;
        while (document->status() != QPdfDocument::Status::Ready) QApplication::processEvents();
        view()->pdfPane()->pdfView()->repaint();
    }
    state.counters["invoices"] = double(view()->model()->rowCount());
}

void BM_TypeInLineItemCellOf200Rows(benchmark::State& state) {
    InvoiceViewController& invoices = app->controller().invoiceController();
    select(typed);
    invoices.editSelectedInvoice();
    InvoiceEditSheet* sheet = view()->editSheet();
    QTableView* table = sheet->lineItemTable();
    QModelIndex cell = sheet->lineItemModel()->index(100, LineItemTableModel::Rate);
    table->setCurrentIndex(cell);
    table->edit(cell);
    // The editor is found among the viewport's visible line edits; if several are visible, the
    // last one wins.
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    if (!editor) return state.SkipWithError("no cell editor");
    // Moves the cursor to the end without selecting, so the digit is appended instead of replacing
    // the text.
    editor->end(false);
    bool add = true;
    for (auto _ : state) {
        // One key: a digit, then taking it back; the totals label follows each.
        QTest::keyClick(editor, add ? Qt::Key_5 : Qt::Key_Backspace);
        // Alternating the digit and Backspace returns the text to its start after each pair, e.g.
        // "85" → "855" → "85".
        add = !add;
        sheet->totalsLabel()->repaint();
    }
    // Escape closes the editor without committing, so the draft rate is dropped before the sheet
    // is ended.
    QTest::keyClick(editor, Qt::Key_Escape);
    state.counters["rows"] = double(sheet->lineItemModel()->rowCount());
    invoices.endEditInvoiceSheet();
}

void BM_StaleOnePageInvoiceShown(benchmark::State& state) {
    InvoiceViewController& invoices = app->controller().invoiceController();
    // Row 3 is printed outside the loop, so the timed prints never include the printer's first
    // start.
    auto invoice = withCachedPdf(3);  // the printer is warm
    for (auto _ : state) {
        invoices.makeFreshPDFRepForSelectedInvoice();
        view()->renderNow();
        // If the PDF is still marked old after the render, the loop would only time waiting, so it
        // stops.
        if (invoice->pdfRepresentationIsOld()) return state.SkipWithError("the PDF was not printed");
        while (view()->pdfPane()->document()->status() != QPdfDocument::Status::Ready) QApplication::processEvents();
        view()->pdfPane()->pdfView()->repaint();
    }
}

BENCHMARK(BM_SelectInvoiceWithCachedPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeInLineItemCellOf200Rows)->Unit(benchmark::kMillisecond);
// Each iteration is a full print, so a longer minimum time gives enough iterations.
BENCHMARK(BM_StaleOnePageInvoiceShown)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    // setenv with overwrite 0 keeps any platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    WebEngineHtmlPrinter::prepareProcess();
    QApplication application(argc, argv);
    // Unlike BenchFolder, this folder is not cleared before the launch.
    const fs::path folder = fs::temp_directory_path() / ("vantalo-gui-invoices-bench-" + std::to_string(::getpid()));
    DesktopOptions options;
    options.dataDir = (folder / "data").string();
    options.settingsFile = (folder / "settings.conf").string();
    options.showWelcome = false;
    auto desktop = std::make_unique<DesktopApp>(options);
    if (!desktop->launch()) return 1;
    app = desktop.get();
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The invoice and the application are released before the folder is removed, so the store's
    // files go last.
    typed.reset();
    desktop.reset();
    fs::remove_all(folder);
    return 0;
}
