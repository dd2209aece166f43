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
#include <cstdlib>
#include <memory>
#include <utility>

namespace vantalo {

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

PrintResult WebEngineHtmlPrinter::printToPDF(const HtmlDocument& document, const PageLayout& layout) {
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
    timer.start(kTimeoutMilliseconds);
    d_->page->load(documentUrl);
    loop.exec();
    QObject::disconnect(connection);
    if (timedOut) d_->page->triggerAction(QWebEnginePage::Stop);

    if (!timedOut && loaded) {
        const QPageSize size(layout.paper == PageLayout::Paper::Letter ? QPageSize::Letter : QPageSize::A4);
        const QPageLayout pageLayout(
            size, QPageLayout::Portrait,
            QMarginsF(layout.leftMargin, layout.topMargin, layout.rightMargin, layout.bottomMargin),
            QPageLayout::Point);
        // The callback may come after a timeout has given up on it: it owns what it fills.
        struct Printing {
            QByteArray bytes;
            bool done = false;
            QPointer<QEventLoop> loop;
        };
        auto printing = std::make_shared<Printing>();
        printing->loop = &loop;
        d_->page->printToPdf(
            [printing](const QByteArray& data) {
                printing->bytes = data;
                printing->done = true;
                if (printing->loop) printing->loop->quit();
            },
            pageLayout);
        if (!printing->done) loop.exec();
        QByteArray bytes = printing->bytes;
        if (timedOut)
            result.error = "printing timed out";
        else if (bytes.isEmpty())
            result.error = "the page could not be printed";
        else
            result.pdf = Bytes(bytes.begin(), bytes.end());
    } else {
        result.error = timedOut ? "loading the document timed out" : "the document could not be loaded";
    }
    timer.stop();
    QFile::remove(path);
    d_->page->refused = nullptr;
    result.refusedURLs = d_->interceptor.takeRefused();
    result.refusedURLs.insert(result.refusedURLs.end(), refusedNavigations.begin(), refusedNavigations.end());
    return result;
}

}  // namespace vantalo
