/*
 * Keeps pages that show outside HTML to their own document. The interceptor checks each resource
 * request against lists of canonical readable folders and files, and logs each URL it refuses
 * until takeRefused hands the log over. One mutex guards both the lists and the log. DocumentPage
 * refuses every navigation except the main frame loading its own document. The two lockDown
 * functions turn off caching, cookies, script and other features on a profile and its settings.
 * Call setReadablePaths before a load, because a request is checked against whatever lists are set
 * when it arrives.
 */
#include "WebEngineLockdown.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <utility>

namespace vantalo {

void LockedDownInterceptor::setReadablePaths(const QStringList& paths) {
    // Both lists are replaced whole, so paths given for an earlier document stop counting.
    QMutexLocker lock(&mutex_);
    folders_.clear();
    files_.clear();
    for (const QString& p : paths) {
        QFileInfo info(p);
        // A path that does not exist has no canonical form, so it is dropped instead of being
        // listed.
        QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty()) continue;
        // Folders end in a slash so the prefix match in allows stops at a name boundary:
        // /data/docs/ allows /data/docs/a.css but not /data/docs2/a.css.
        if (info.isDir())
            folders_ << (canonical.endsWith('/') ? canonical : canonical + '/');
        else
            files_ << canonical;
    }
}

std::vector<std::string> LockedDownInterceptor::takeRefused() {
    QMutexLocker lock(&mutex_);
    // Hands over the refused URLs and leaves the log empty, so each call sees only the ones
    // refused since the last call.
    return std::exchange(refused_, {});
}

// Takes no lock itself. interceptRequest calls it with mutex_ already held, and a second lock on
// the non-recursive QMutex would deadlock.
bool LockedDownInterceptor::allows(const QUrl& url) const {
    const QString scheme = url.scheme();
    // A data: URL carries its content inline and reaches no file or host.
    if (scheme == QLatin1String("data")) return true;
    // A file: URL with a host names a file on another machine, so only host-less ones go on to the
    // path check.
    if (scheme != QLatin1String("file") || !url.host().isEmpty()) return false;
    // Symbolic links and ".." are resolved first, so neither leads outside.
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // A missing file has no canonical path and is refused.
    if (path.isEmpty()) return false;
    for (const QString& folder : folders_)
        if (path.startsWith(folder)) return true;
    // A listed file matches only its exact canonical path.
    return files_.contains(path);
}

void LockedDownInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    QMutexLocker lock(&mutex_);
    if (allows(info.requestUrl())) return;
    // block(true) cancels the request, and the URL is logged for takeRefused.
    info.block(true);
    refused_.push_back(info.requestUrl().toString().toStdString());
}

bool DocumentPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (isMainFrame && url == document) return true;
    // The refused log is optional: a page with no log set still refuses, but records nothing.
    if (refused) refused->push_back(url.toString().toStdString());
    return false;
}

void lockDownProfile(QWebEngineProfile& profile, LockedDownInterceptor& interceptor) {
    profile.setHttpCacheType(QWebEngineProfile::NoCache);
    profile.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile.setSpellCheckEnabled(false);
    // The profile does not own the interceptor, so the interceptor must outlive the profile's use.
    profile.setUrlRequestInterceptor(&interceptor);
}

void lockDownSettings(QWebEngineSettings& s) {
    s.setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s.setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s.setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s.setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s.setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s.setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // File access stays on so the document can load its own stylesheets and images; the
    // interceptor decides which files.
    s.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s.setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s.setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s.setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s.setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    s.setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s.setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s.setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s.setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s.setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    // Keeps background colours and images in the PDF.
    s.setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    s.setAttribute(QWebEngineSettings::AutoLoadImages, true);
}

}  // namespace vantalo
