#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

namespace vantalo {

class AppController;
class LockedDownWebView;

// The report gallery: the page of the application's "AddReportHTML" folder,
// which shows what each report template is for, and under it the choice of a
// template with a button that adds a report of it to the active business, and one
// that adds a report without a template.
class ReportGalleryWindow : public QWidget {
    Q_OBJECT
public:
    ReportGalleryWindow(AppController& app, QWidget* parent);

    // Loads the page again and the templates offered; centred over the parent, in front.
    void showAndRaise();
    QComboBox* templatePopup() const { return templates_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* addWithoutTemplateButton() const { return addBlank_; }
    LockedDownWebView* page() const { return page_; }

signals:
    // A report was added and should be selected.
    void reportAdded();

private:
    void addReport();

    AppController& app_;
    LockedDownWebView* page_ = nullptr;  // none where the browser engine cannot start
    QComboBox* templates_;
    QPushButton* add_;
    QPushButton* addBlank_;
};

}  // namespace vantalo
