/*
 * Checks the Qt WebEngine HTML-to-PDF printer through the single printer that
 * test::sharedPrinter() keeps for the whole process: paper size and margins, refusal of a print
 * started while another runs, progress reports and cancellation, and containment of hostile HTML.
 * Every test uses that one printer, so each relies on earlier prints and cancellations leaving it
 * ready for the next document. Results are checked by reading the produced PDF back with the test
 * PDF helpers.
 */
#include "WebEngineHtmlPrinter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "support/LoopbackServer.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"
#include "support/WebEngineApp.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

// Matches substrings, not whole entries, so "escape.css" is found inside a full file URL; an empty
// list gives false.
bool contains(const std::vector<std::string>& list, const std::string& text) {
    for (const auto& s : list)
        if (s.find(text) != std::string::npos) return true;
    return false;
}

TEST(WebEngineHtmlPrinterTest, PrintsOnThePaperAndWithinTheMarginsAsked) {
    HtmlPrinter& printer = test::sharedPrinter();
    HtmlDocument doc{"<!DOCTYPE html><html><body style='margin:0'><p>Left edge words</p>"
                     "<p style='text-align:right'>Right edge</p></body></html>",
                     {}};
    struct Case {
        PageLayout::Paper paper;
        const char* size;
        double top, left, right;
    } cases[] = {{PageLayout::Paper::A4, "(A4)", 27, 54, 54},
                 {PageLayout::Paper::Letter, "(letter)", 100, 144, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        PageLayout layout{c.paper, c.top, 27, c.left, c.right};
        PrintResult r = printer.printToPDF(doc, layout);
        ASSERT_TRUE(r.pdf) << r.error;
        EXPECT_NE(test::pdfPageSize(*r.pdf).find(c.size), std::string::npos) << test::pdfPageSize(*r.pdf);
        EXPECT_NE(test::pdfText(*r.pdf).find("Left edge words"), std::string::npos);
        test::TextBox box = test::pdfTextBoxOfFirstPage(*r.pdf);
        double width = c.paper == PageLayout::Paper::A4 ? 595.28 : 612;
        // Worked bounds for A4 with left and right margins of 54: the first glyph must start
        // between 53 and 57, and the text must end between 538.28 and 542.28 (595.28 - 54 =
        // 541.28, widened by 3 inward and 1 outward).
        EXPECT_GE(box.xMin, c.left - 1);
        EXPECT_LE(box.xMax, width - c.right + 1);
        EXPECT_GE(box.yMin, c.top - 1);
        EXPECT_LE(box.xMin, c.left + 3);  // the text starts at the margin, not further in
        EXPECT_GE(box.xMax, width - c.right - 3);
    }
}

TEST(WebEngineHtmlPrinterTest, ADocumentAskedForWhileOneIsPrintingIsRefusedAndTheFirstKeepsItsOwn) {
    HtmlPrinter& printer = test::sharedPrinter();
    const HtmlDocument invoice{"<!DOCTYPE html><html><body><p>Invoice page</p></body></html>", {}};
    const HtmlDocument report{"<!DOCTYPE html><html><body><p>Report page</p></body></html>", {}};
    // Another view prints from within the first print's event loop.
    PrintResult second;
    // The zero-delay timer only fires once an event loop turns, which happens inside the first
    // printToPDF, so `second` is filled before that call returns; it is captured by reference and
    // read only afterwards.
    QTimer::singleShot(0, [&] { second = printer.printToPDF(report, PageLayout{}); });
    PrintResult first = printer.printToPDF(invoice, PageLayout{});
    ASSERT_TRUE(first.pdf) << first.error;
    EXPECT_NE(test::pdfText(*first.pdf).find("Invoice page"), std::string::npos);
    // The refused request must not have swapped its content into the page already printing.
    EXPECT_EQ(test::pdfText(*first.pdf).find("Report page"), std::string::npos);
    EXPECT_FALSE(second.pdf);
    EXPECT_EQ(second.error, "another document is being printed");

    // Once it is done, the next document prints.
    PrintResult after = printer.printToPDF(report, PageLayout{});
    ASSERT_TRUE(after.pdf) << after.error;
    EXPECT_NE(test::pdfText(*after.pdf).find("Report page"), std::string::npos);
}

// A long printing tells how far it has come and may be given up at any of those
// moments: a cancelled one gives no PDF, and the next document prints as usual.
TEST(WebEngineHtmlPrinterTest, ProgressIsToldAndAnswerNoCancelsWithoutHarmingTheNextPrint) {
    HtmlPrinter& printer = test::sharedPrinter();
    std::string rows;
    // Four hundred rows make the print long enough for several progress reports before it ends.
    for (int i = 0; i < 400; ++i) rows += "<tr><td>Row " + std::to_string(i) + "</td><td>12.00</td></tr>";
    const HtmlDocument doc{"<!DOCTYPE html><html><body><table>" + rows + "</table></body></html>", {}};

    std::vector<int> told;
    PrintResult whole = printer.printToPDF(doc, PageLayout{}, [&](int percent) {
        told.push_back(percent);
        return true;
    });
    ASSERT_TRUE(whole.pdf) << whole.error;
    EXPECT_FALSE(whole.cancelled);
    ASSERT_FALSE(told.empty());
    // Progress begins at 0, never goes back, and the final report is 50.
    EXPECT_EQ(told.front(), 0);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), 50) << "the layout is told as the second half";

    struct Case {
        const char* when;
        std::function<bool(int)> answer;
    } cases[] = {{"at once", [](int) { return false; }},
                 {"while loading", [](int percent) { return percent == 0; }},
                 {"while laying out", [](int percent) { return percent < 50; }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        PrintResult r = printer.printToPDF(doc, PageLayout{}, c.answer);
        EXPECT_FALSE(r.pdf);
        EXPECT_TRUE(r.cancelled);
        // After each cancellation a plain print must still work and reach the last row, Row 399.
        PrintResult next = printer.printToPDF(doc, PageLayout{});
        ASSERT_TRUE(next.pdf) << next.error;
        EXPECT_NE(test::pdfText(*next.pdf).find("Row 399"), std::string::npos);
    }
}

TEST(WebEngineHtmlPrinterTest, HostileHtmlRunsNothingReadsNothingAndReachesNoNetwork) {
    test::LoopbackServer server;
    test::TempDir theme;
    // A stylesheet inside the allowed folder, whose colour proves it may be read.
    std::ofstream(theme.file("style.css")) << "p.fromtheme { color: rgb(0, 0, 200); }";
    fs::create_symlink("/etc/hostname", theme.path() / "escape.css");

    const std::string hostile =
        "<script>document.write('SCRIPT-RAN')</script>"
        "<img src=\"" + server.url("/img") + "\">"
        "<link rel=stylesheet href=\"file:///etc/passwd\">"
        "<iframe src=\"file:///etc/hostname\"></iframe>"
        "<link rel=preconnect href=\"" + server.url() + "\">"
        "<link rel=prefetch href=\"" + server.url("/prefetch") + "\">"
        "<link rel=stylesheet href=\"" + theme.file("escape.css") + "\">"
        "<style>@font-face { font-family: Far; src: url(" + server.url("/font.woff") + "); }"
        "body { font-family: Far, sans-serif; background: url(" + server.url("/bg.png") + "); }</style>"
        "<object data=\"" + server.url("/object") + "\"></object>"
        "<a ping=\"" + server.url("/ping") + "\" href=\"" + server.url("/a") + "\">link</a>";
    HtmlDocument doc{"<!DOCTYPE html><html><head><meta http-equiv=\"refresh\" content=\"0;url=" + server.url("/refresh") +
                         "\"><link rel=stylesheet href=\"file://" + theme.file("style.css") +
                         "\"></head><body><p class=fromtheme>Visible text</p>" + hostile + "</body></html>",
                     {theme.path().string()}};
    PrintResult r = test::sharedPrinter().printToPDF(doc, PageLayout{});
    ASSERT_TRUE(r.pdf) << r.error;
    std::string text = test::pdfText(*r.pdf);
    EXPECT_NE(text.find("Visible text"), std::string::npos);
    EXPECT_EQ(text.find("SCRIPT-RAN"), std::string::npos);
    // Zero connections shows every remote URL (image, font, prefetch, ping, refresh and the
    // others) was stopped before any request left.
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(server.bytesReceived(), 0u);
    // Remote URLs may be stopped before they are even asked for (the server shows
    // none arrived); every file outside the allowed folders is asked for and refused.
    std::string refusedList;
    for (const auto& u : r.refusedURLs) refusedList += u + "\n";
    for (const char* refused : {"file:///etc/passwd", "file:///etc/hostname", "escape.css"})
        EXPECT_TRUE(contains(r.refusedURLs, refused)) << refused << " not in\n" << refusedList;
    // The stylesheet in the allowed folder must not appear among the refused URLs.
    EXPECT_FALSE(contains(r.refusedURLs, "style.css"));
}

}  // namespace
}  // namespace vantalo
