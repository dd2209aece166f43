// The warm PDF of a 1-page and a 10-page invoice through WebEngineHtmlPrinter,
// beside a bare QWebEnginePage::printToPdf of the same HTML in the same process
// (the floor the locked-down printer is measured against).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QUrl>
#include <QWebEnginePage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "WebEngineHtmlPrinter.h"
#include "app/AppController.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "controllers/PageSetup.h"
#include "platform/Settings.h"
#include "platform/UserInterface.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

namespace {

using namespace vantalo;
namespace fs = std::filesystem;

// Every alert is answered with a default-constructed response, beeps and progress are dropped and
// endEditing reports success, so the launch and the invoice calls below run with no screen and no
// person.
class SilentUserInterface : public UserInterface {
public:
    AlertResponse runAlert(const Alert&) override { return {}; }
    void beep() override {}
    void showProgress(const std::string&, const std::string&, double) override {}
    void hideProgress() override {}
    bool endEditing() override { return true; }
};

// A data folder with one invoice of `rows` Time rows, rendered through the default theme.
std::string invoiceHTML(int rows) {
    // Built once per process and named by the process id; each row count then gets a subfolder of
    // its own, removed first so every call starts from an empty data folder.
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("vantalo-pdf-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    fs::remove_all(folder / std::to_string(rows));
    MemorySettings settings;
    SilentUserInterface ui;
    EnvironmentPaths paths((folder / std::to_string(rows)).string());
    // The fixed clock gives every call the same current date, so two calls for the same row count
    // build their invoice at the same moment.
    FixedClock clock{Date{1700000000}};
    SystemRandom random;
    MemoryLogger log;
    PosixFileOps files;
    AppController app(AppServices{settings, ui, paths, clock, random, log, files});
    app.launch();
    auto client = app.companyController().createNewClient();
    client->setCompanyName(std::string("Northwind Traders"));
    app.companyController().selectedClients = {client};
    app.selectedMainView = "Invoices";
    InvoiceViewController& invoices = app.invoiceController();
    auto invoice = invoices.createNewInvoice();
    for (int i = 0; i < rows; ++i) {
        auto row = invoices.createNewInvoiceLineItem();
        row->setLineItemDescription("Task " + std::to_string(i + 1) + " of the engagement");
        row->setCostType(costtype::time);
        // Rows vary in length and day: row i=3 takes 900 + 60 × 3 = 1080 seconds, and the dates
        // repeat every 28 days.
        row->setTimeInSeconds(900 + 60 * (i % 7));
        row->setDatePerformed(Date{1700000000.0 + 86400.0 * (i % 28)});
    }
    invoices.endEditInvoiceSheet();
    // A missing HTML representation becomes an empty string, which is then printed like any other
    // page.
    return invoices.htmlRepresentation(*invoice).value_or("");
}

// 1 page: 8 rows; 10 pages: about 28 rows a page in the default theme.
const int kRowsForPages[] = {0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 270};

// Created in main after the QGuiApplication exists, shared by every run of the benchmarks, and
// deleted before the application goes out of scope.
WebEngineHtmlPrinter* printer = nullptr;
QWebEnginePage* barePage = nullptr;

void checkPages(benchmark::State& state, const Bytes& pdf) {
    // Counted from the PDF's own page objects: no external tool inside the loop.
    std::string text(pdf.begin(), pdf.end());
    int pages = 0;
    // "/Type /Pages" also starts with "/Type /Page", so the 12-character compare drops the
    // page-tree nodes. Each search restarts one byte past the last hit.
    for (size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
        if (text.compare(at, 12, "/Type /Pages") != 0) ++pages;
    state.counters["pages"] = pages;
}

void BM_WebEngineHtmlPrinter(benchmark::State& state) {
    // Arg 1 picks 8 rows and Arg 10 picks 270 from the table above; the HTML is built before the
    // timed loop.
    const std::string html = invoiceHTML(kRowsForPages[state.range(0)]);
    PageLayout layout;
    layout.paper = PageLayout::Paper::A4;
    Bytes last;
    for (auto _ : state) {
        PrintResult r = printer->printToPDF({html, {}}, layout);
        if (!r.pdf) state.SkipWithError(r.error.c_str());
        // Only the last PDF is kept, for the page count after the loop.
        last = r.pdf.value_or(Bytes{});
    }
    checkPages(state, last);
}

void BM_BareQWebEnginePagePrintToPdf(benchmark::State& state) {
    const QString html = QString::fromStdString(invoiceHTML(kRowsForPages[state.range(0)]));
    // QMarginsF takes left, top, right, bottom: 54 points at the sides and 27 at the top and
    // bottom.
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(54, 27, 54, 27),
                             QPageLayout::Point);
    QByteArray last;
    for (auto _ : state) {
        QEventLoop loop;
        // setHtml loads asynchronously, so this loop runs until loadFinished. The connection is
        // removed afterwards so that a later loadFinished cannot end the wait for the PDF.
        auto c = QObject::connect(barePage, &QWebEnginePage::loadFinished, &loop, [&] { loop.quit(); });
        barePage->setHtml(html, QUrl("file:///"));
        loop.exec();
        QObject::disconnect(c);
        barePage->printToPdf(
            [&](const QByteArray& data) {
                last = data;
                loop.quit();
            },
            layout);
        // Runs until the printToPdf callback has stored the bytes and quit the loop.
        loop.exec();
    }
    checkPages(state, Bytes(last.begin(), last.end()));
}

BENCHMARK(BM_WebEngineHtmlPrinter)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_BareQWebEnginePagePrintToPdf)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    // The last argument is 0, so a platform already set in the environment is kept.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Called before the QGuiApplication is constructed.
    WebEngineHtmlPrinter::prepareProcess();
    QGuiApplication app(argc, argv);
    printer = new WebEngineHtmlPrinter();
    barePage = new QWebEnginePage();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete barePage;
    delete printer;
    return 0;
}
