#pragma once

#include <QMutex>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <string>
#include <vector>

class QWebEngineProfile;
class QWebEngineSettings;

namespace vantalo {

// The browser engine shows outside HTML (client data, installed themes and report
// templates), so every page of ours is locked down alike: no JavaScript, plugins,
// storage, prefetching or navigation away from the document, and this interceptor
// refuses every request but `file:` URLs among the readable paths and inline `data:`.
class LockedDownInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // A folder allows what lies inside it; a file allows itself.
    void setReadablePaths(const QStringList& paths);
    std::vector<std::string> takeRefused();
    bool allows(const QUrl& url) const;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    mutable QMutex mutex_;
    QStringList folders_;
    QStringList files_;
    std::vector<std::string> refused_;
};

// Shows the one document it was asked to load and goes nowhere else: a link, a
// form or a <meta http-equiv="refresh"> cannot replace it.
class DocumentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QUrl document;
    std::vector<std::string>* refused = nullptr;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// An off-the-record profile with no cache and no cookies, whose requests go
// through `interceptor`.
void lockDownProfile(QWebEngineProfile& profile, LockedDownInterceptor& interceptor);
// No script, plugins, storage or prefetching; page backgrounds printed.
void lockDownSettings(QWebEngineSettings& settings);

}  // namespace vantalo
