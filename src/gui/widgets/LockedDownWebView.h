#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QTemporaryDir;
class QWebEngineProfile;
class QWebEngineView;

namespace vantalo {

class DocumentPage;
class LockedDownInterceptor;

// A browser view for HTML that is outside input (report templates, the report
// gallery), locked down as the PDF printer is: no script, no network, no
// navigation, `file:` requests only inside the readable folders. Each document
// goes through a file of its own in a private folder, so it may be of any size
// and may reach its template's files by path.
class LockedDownWebView : public QWidget {
    Q_OBJECT
public:
    explicit LockedDownWebView(QWidget* parent = nullptr);
    ~LockedDownWebView() override;

    // The browser engine can only start in a process prepared for it before the
    // application object was made (WebEngineHtmlPrinter::prepareProcess).
    static bool browserEngineReady();

    // Shows the HTML; `readable` adds the folders or files it may load. False when
    // the document could not be handed to the view (loadFinished(false) follows).
    bool showHtml(const QString& html, const QStringList& readable);
    QWebEngineView* view() const { return view_; }
    // The requests and navigations refused since the last call.
    std::vector<std::string> takeRefused();

signals:
    void loadFinished(bool ok);

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<LockedDownInterceptor> interceptor_;
    std::unique_ptr<QWebEngineProfile> profile_;
    DocumentPage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    std::vector<std::string> refusedNavigations_;
    int counter_ = 0;
};

}  // namespace vantalo
