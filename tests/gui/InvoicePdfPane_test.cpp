#include "views/InvoicePdfPane.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include "GuiTest.h"

namespace vantalo {
namespace {

// An A4 invoice-like PDF of `pages` pages, made without the browser engine.
Bytes a4Pdf(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0) writer.newPage();
            painter.drawText(QPointF(200, 400), QStringLiteral("Invoice 2026-1001, page %1").arg(page + 1));
        }
    }
    return Bytes(bytes.begin(), bytes.end());
}

// Counts the times a widget is shown or hidden.
class VisibilityCounter : public QObject {
public:
    int flips = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) ++flips;
        return QObject::eventFilter(watched, event);
    }
};

// A fit-to-width PDF whose page height is close to the pane's height used to
// feed back into its own layout: the scroll bar appeared, the page narrowed and
// fitted, the scroll bar went, the page widened and no longer fitted, and so on
// for ever, with the window deaf to input. Every width of the splitter must settle.
TEST(InvoicePdfPaneTest, EveryWidthOfTheSplitterSettlesAndTheEventLoopStaysResponsive) {
    test::guiApplication();
    for (int pages : {1, 2}) {
        QSplitter window(Qt::Horizontal);
        window.setChildrenCollapsible(false);
        auto* list = new QWidget(&window);
        list->setMinimumWidth(100);
        auto* pane = new InvoicePdfPane(&window);
        pane->setMinimumWidth(100);
        window.addWidget(list);
        window.addWidget(pane);
        window.resize(1400, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        pane->showPdf(a4Pdf(pages));
        ASSERT_EQ(pane->document()->status(), QPdfDocument::Status::Ready);

        VisibilityCounter counter;
        QScrollBar* bar = pane->pdfView()->verticalScrollBar();
        bar->installEventFilter(&counter);
        const int total = window.width() - window.handleWidth();
        for (int left = 100; left <= total - 100; ++left) {
            window.setSizes({left, total - left});
            bool timerFired = false;
            QTimer::singleShot(0, &window, [&] { timerFired = true; });
            QTest::qWait(2);
            ASSERT_TRUE(QTest::qWaitFor([&] { return timerFired; }, 1000)) << "stuck at " << left;
            // Settled: nothing more changes while the person does nothing.
            counter.flips = 0;
            QTest::qWait(3);
            if (counter.flips != 0) {
                ADD_FAILURE() << pages << " page(s), list " << left << " px wide: the scroll bar was shown or hidden "
                              << counter.flips << " times with nothing changing";
                break;
            }
        }
    }
}

}  // namespace
}  // namespace vantalo
