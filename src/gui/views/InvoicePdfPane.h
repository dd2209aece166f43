#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "formats/Value.h"

class QBuffer;
class QComboBox;
class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;

namespace vantalo {

// The selected invoice's PDF, with the theme popup above it and the notice that
// the PDF shown no longer matches the invoice.
class InvoicePdfPane : public QWidget {
    Q_OBJECT
public:
    explicit InvoicePdfPane(QWidget* parent = nullptr);
    ~InvoicePdfPane() override;

    // Shows these bytes (none: an empty pane). The same bytes again change nothing,
    // so switching back to an invoice does not reload its document.
    void showPdf(const std::optional<Bytes>& pdf);
    void setOutOfDate(bool outOfDate);
    bool isOutOfDate() const;
    void setThemes(const std::vector<std::string>& names, const std::string& current, bool enabled);

    QPdfDocument* document() const { return document_; }
    QPdfView* pdfView() const { return view_; }
    QComboBox* themePopup() const { return themes_; }
    QLabel* notice() const { return notice_; }

signals:
    void themeChosen(const QString& name);
    void rebuildRequested();

private:
    QPdfDocument* document_;
    QPdfView* view_;
    QBuffer* buffer_;
    QComboBox* themes_;
    QWidget* noticeBar_;
    QLabel* notice_;
    QPushButton* rebuild_;
    QLabel* empty_;
};

}  // namespace vantalo
