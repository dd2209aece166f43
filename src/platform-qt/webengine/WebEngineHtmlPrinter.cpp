#include "WebEngineHtmlPrinter.h"
#include "WebEngineLockdown.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace vantalo {

namespace {
// One call of printToPdf. The callback may come after the call that asked for it
// has given up (cancelled, timed out): it owns what it fills.
struct Printing {
    QByteArray bytes;
    bool done = false;
    QPointer<QEventLoop> loop;
};
}  // namespace

struct WebEngineHtmlPrinter::Impl {
    QWebEngineProfile profile;  // no storage name: off the record, nothing on disk
    LockedDownInterceptor interceptor;
    DocumentPage* page = nullptr;
    // Named after this process ("vantalo-print-<pid>-XXXXXX", the core's leftover
    // name): a later run removes the folder a killed one left.
    QTemporaryDir folder{QDir::tempPath() + "/vantalo-print-" + QString::number(QCoreApplication::applicationPid()) +
                         "-XXXXXX"};
    int counter = 0;
    // The page serves one document at a time; printing runs the event loop, so a
    // second call (another view printing meanwhile) would cancel the first one's load.
    bool busy = false;
    // A printing given up on while the engine was still laying it out: the page
    // is not free for the next document until that one is done.
    std::shared_ptr<Printing> unfinished;
};

void WebEngineHtmlPrinter::prepareProcess() {
    if (::geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebEngineHtmlPrinter::WebEngineHtmlPrinter() : d_(std::make_unique<Impl>()) {
    lockDownProfile(d_->profile, d_->interceptor);
    d_->page = new DocumentPage(&d_->profile, nullptr);
    lockDownSettings(*d_->page->settings());
}

WebEngineHtmlPrinter::~WebEngineHtmlPrinter() {
    delete d_->page;
}

int WebEngineHtmlPrinter::timeoutFor(size_t htmlBytes) {
    const double megabytes = double(htmlBytes) / (1024.0 * 1024.0);
    return int(std::min(double(kTimeoutMilliseconds) + megabytes * kTimeoutMillisecondsPerMegabyte, 3600000.0));
}

PrintResult WebEngineHtmlPrinter::printToPDF(const HtmlDocument& document, const PageLayout& layout,
                                             const PrintProgress& progress) {
    PrintResult result;
    if (d_->busy) {
        result.error = "another document is being printed";
        return result;
    }
    d_->busy = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{d_->busy};
    if (d_->unfinished && !d_->unfinished->done) {
        // Loading another document into the page while the engine still prints the
        // last one would print neither right: wait for it (within the usual time).
        QEventLoop wait;
        d_->unfinished->loop = &wait;
        QTimer::singleShot(kTimeoutMilliseconds, &wait, &QEventLoop::quit);
        if (!d_->unfinished->done) wait.exec();
        if (!d_->unfinished->done) {
            result.error = "the last document is still being printed";
            return result;
        }
    }
    d_->unfinished.reset();
    if (!d_->folder.isValid()) {
        result.error = "no temporary folder for the document";
        return result;
    }
    // The document goes through a file of our own rather than setHtml, which
    // refuses documents over 2 MB (long invoices) and gives the page no file origin.
    const QString path = d_->folder.filePath(QString("document-%1.html").arg(++d_->counter));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(document.html.data(), qint64(document.html.size())) != qint64(document.html.size())) {
            result.error = "could not write the document to " + path.toStdString();
            return result;
        }
    }
    QStringList readable{d_->folder.path()};
    for (const auto& p : document.readablePaths) readable << QString::fromStdString(p);
    d_->interceptor.setReadablePaths(readable);
    d_->interceptor.takeRefused();

    std::vector<std::string> refusedNavigations;
    d_->page->refused = &refusedNavigations;
    d_->page->document = QUrl::fromLocalFile(path);

    QEventLoop loop;
    bool timedOut = false;
    bool cancelled = false;
    // The progress callback may end the printing; it is asked at every load step
    // and, while the pages are laid out (which tells nothing), a few times a second.
    int lastPercent = 0;
    auto tell = [&](int percent) {
        lastPercent = percent;
        if (!progress || cancelled || progress(percent)) return;
        cancelled = true;
        loop.quit();
    };
    QTimer ticker;
    if (progress) {
        ticker.setInterval(200);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] { tell(lastPercent); });
        ticker.start();
    }
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    bool loaded = false;
    // Only this document's end counts: a load given up on earlier may still report.
    const QUrl documentUrl = d_->page->document;
    auto connection = QObject::connect(d_->page, &QWebEnginePage::loadingChanged, &loop,
                                       [&](const QWebEngineLoadingInfo& info) {
                                           if (info.url() != documentUrl ||
                                               info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                                               return;
                                           loaded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
                                           loop.quit();
                                       });
    auto loading = QObject::connect(d_->page, &QWebEnginePage::loadProgress, &loop,
                                    [&](int percent) { tell(std::clamp(percent, 0, 100) / 2); });
    if (!progress) timer.start(timeoutFor(document.html.size()));
    tell(0);
    if (!cancelled) {
        d_->page->load(documentUrl);
        loop.exec();
    }
    QObject::disconnect(connection);
    QObject::disconnect(loading);
    if (timedOut || cancelled) d_->page->triggerAction(QWebEnginePage::Stop);

    if (!timedOut && !cancelled && loaded) {
        const QPageSize size(layout.paper == PageLayout::Paper::Letter ? QPageSize::Letter : QPageSize::A4);
        const QPageLayout pageLayout(
            size, QPageLayout::Portrait,
            QMarginsF(layout.leftMargin, layout.topMargin, layout.rightMargin, layout.bottomMargin),
            QPageLayout::Point);
        auto printing = std::make_shared<Printing>();
        printing->loop = &loop;
        tell(50);
        if (!cancelled)
            d_->page->printToPdf(
                [printing](const QByteArray& data) {
                    printing->bytes = data;
                    printing->done = true;
                    if (printing->loop) printing->loop->quit();
                },
                pageLayout);
        if (!printing->done && !cancelled) loop.exec();
        if (!printing->done) d_->unfinished = printing;
        QByteArray bytes = printing->bytes;
        if (cancelled) {
            result.cancelled = true;
            result.error = "cancelled";
        } else if (timedOut) {
            result.error = "printing timed out";
        } else if (bytes.isEmpty()) {
            result.error = "the page could not be printed";
        } else {
            result.pdf = Bytes(bytes.begin(), bytes.end());
        }
    } else if (cancelled) {
        result.cancelled = true;
        result.error = "cancelled";
    } else {
        result.error = timedOut ? "loading the document timed out" : "the document could not be loaded";
    }
    timer.stop();
    ticker.stop();
    QFile::remove(path);
    d_->page->refused = nullptr;
    result.refusedURLs = d_->interceptor.takeRefused();
    result.refusedURLs.insert(result.refusedURLs.end(), refusedNavigations.begin(), refusedNavigations.end());
    return result;
}

}  // namespace vantalo
