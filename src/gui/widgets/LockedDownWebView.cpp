/*
 * A widget holding a web view that runs on its own unnamed profile, with a request interceptor.
 * The interceptor's readable paths are reset on each load. showHtml writes each document to a
 * numbered file in a temporary folder, removes the previous file, widens the readable paths and
 * loads the file. Refused requests from the interceptor and refused navigations from the page are
 * collected together by takeRefused.
 */
#include "widgets/LockedDownWebView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "WebEngineLockdown.h"
#include "platform/Leftovers.h"

namespace vantalo {

// The engine is treated as ready when AA_ShareOpenGLContexts is set.
bool LockedDownWebView::browserEngineReady() { return QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts); }

LockedDownWebView::LockedDownWebView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Named after this process: a later run removes the folder a killed one left.
    folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/" + leftovername::viewFolderPrefix +
                                              QString::number(QCoreApplication::applicationPid()) + "-XXXXXX");
    // The interceptor and profile are made before the page, which is built on the profile.
    interceptor_ = std::make_unique<LockedDownInterceptor>();
    profile_ = std::make_unique<QWebEngineProfile>();  // no storage name: off the record
    lockDownProfile(*profile_, *interceptor_);
    view_ = new QWebEngineView(this);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    // The page is parented to the view, so deleting the view deletes the page as well.
    page_ = new DocumentPage(profile_.get(), view_);
    lockDownSettings(*page_->settings());
    // The page appends refused navigations to this vector, and takeRefused drains it.
    page_->refused = &refusedNavigations_;
    view_->setPage(page_);
    layout->addWidget(view_);
    connect(view_, &QWebEngineView::loadFinished, this, &LockedDownWebView::loadFinished);
}

LockedDownWebView::~LockedDownWebView() {
    // The page goes before the profile it was made with.
    delete view_;
    // After this body, the unique_ptr members are destroyed, the profile among them, once the page
    // is already gone.
    view_ = nullptr;
}

bool LockedDownWebView::showHtml(const QString& html, const QStringList& readable) {
    // On the third call this writes document-3.html and removes document-2.html. On the first
    // call, the removal of document-0.html finds nothing.
    const QString path = folder_->filePath(QString("document-%1.html").arg(++counter_));
    QFile::remove(folder_->filePath(QString("document-%1.html").arg(counter_ - 1)));
    QFile file(path);
    const QByteArray bytes = html.toUtf8();
    if (!folder_->isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        // Failure is reported through a zero-time timer, so the signal arrives after the caller
        // returns, as it would from a real load.
        QTimer::singleShot(0, this, [this] { emit loadFinished(false); });
        return false;
    }
    file.close();
    // The private folder itself is always readable, so the document file and its neighbours can
    // load.
    interceptor_->setReadablePaths(QStringList{folder_->path()} + readable);
    page_->document = QUrl::fromLocalFile(path);
    view_->load(page_->document);
    return true;
}

std::vector<std::string> LockedDownWebView::takeRefused() {
    std::vector<std::string> refused = interceptor_->takeRefused();
    // Interceptor refusals come first, then navigations; both sources are emptied, so each refusal
    // is reported once.
    refused.insert(refused.end(), refusedNavigations_.begin(), refusedNavigations_.end());
    refusedNavigations_.clear();
    return refused;
}

}  // namespace vantalo
