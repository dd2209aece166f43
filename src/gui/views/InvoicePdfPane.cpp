/*
 * Builds a pane with a theme combo box on top, a hidden "out of date" bar with a rebuild button,
 * and a stacked area that shows either a disabled placeholder label or a multi-page PDF view.
 * showPdf copies the given bytes into a buffer the pane owns, loads the document from that buffer
 * and switches the stack. It skips the reload when the bytes are unchanged and already loaded.
 * setThemes refills the combo only when its list of names differs, then selects the current name.
 * User choices leave the pane only as the themeChosen and rebuildRequested signals.
 */
#include "views/InvoicePdfPane.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "widgets/Formatters.h"

namespace vantalo {

InvoicePdfPane::InvoicePdfPane(QWidget* parent) : QWidget(parent) {
    setObjectName("invoicePdfPane");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    auto* themeLabel = new QLabel(tr("Theme:"), this);
    themes_ = new QComboBox(this);
    themes_->setObjectName("themePopup");
    themes_->setAccessibleName(tr("Invoice theme"));
    themes_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    themeLabel->setBuddy(themes_);
    top->addWidget(themeLabel);
    top->addWidget(themes_);
    top->addStretch();
    layout->addLayout(top);

    noticeBar_ = new QWidget(this);
    noticeBar_->setObjectName("pdfOutOfDateNotice");
    auto* bar = new QHBoxLayout(noticeBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(noticeBar_);
    // The warning icon is sized by the style's small-icon metric, so it matches the text height of
    // the current style.
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    notice_ = new QLabel(tr("The PDF shown is out of date."), noticeBar_);
    notice_->setWordWrap(true);
    rebuild_ = new QPushButton(tr("Rebuild PDF"), noticeBar_);
    rebuild_->setObjectName("noticeRebuildButton");
    bar->addWidget(icon);
    bar->addWidget(notice_, 1);
    bar->addWidget(rebuild_);
    // The bar starts hidden, so isOutOfDate reports false until setOutOfDate(true) is called.
    noticeBar_->hide();
    layout->addWidget(noticeBar_);

    document_ = new QPdfDocument(this);
    buffer_ = new QBuffer(this);
    view_ = new QPdfView(this);
    view_->setObjectName("invoicePdfView");
    view_->setAccessibleName(tr("Invoice PDF"));
    view_->setDocument(document_);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // Fitted to the width, the page's height follows the width, and a scroll bar that
    // comes and goes with that height changes the width again: at some widths that
    // never settled (a scroll bar shown and hidden for ever, the window deaf to input).
    // With the bar always there the width no longer depends on the page.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    empty_ = new QLabel(tr("No Invoice Selected"), this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setEnabled(false);
    // Index 0 is the placeholder, so the pane starts empty. showPdf finds this stack as the last
    // item of the vertical layout, so it must stay the last thing added to it.
    auto* stack = new QStackedLayout;
    stack->addWidget(empty_);
    stack->addWidget(view_);
    layout->addLayout(stack, 1);

    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex. Refilling or
    // reselecting in setThemes therefore never emits themeChosen.
    connect(themes_, &QComboBox::activated, this, [this](int i) { emit themeChosen(themes_->itemText(i)); });
    connect(rebuild_, &QPushButton::clicked, this, &InvoicePdfPane::rebuildRequested);
}

// Closing the document first stops it reading from buffer_ while the pane's children are torn
// down.
InvoicePdfPane::~InvoicePdfPane() { document_->close(); }

void InvoicePdfPane::showPdf(const std::optional<Bytes>& pdf) {
    QByteArray bytes;
    // A missing optional and a zero-length byte vector both end up as an empty QByteArray, and
    // both show the placeholder.
    if (pdf && !pdf->empty()) bytes = QByteArray(reinterpret_cast<const char*>(pdf->data()), qsizetype(pdf->size()));
    // Same non-empty bytes with the document Ready: return. Same bytes but the document failed or
    // is still loading: load again. Empty bytes with an empty buffer: return, because the
    // placeholder is already right.
    if (bytes == buffer_->data() && (bytes.isEmpty() || document_->status() == QPdfDocument::Status::Ready)) return;
    // The document is closed before the buffer is closed and refilled, so it never reads a closed
    // or half-replaced device.
    document_->close();
    buffer_->close();
    // The pane keeps its own copy: the invoice's bytes may be replaced while the
    // document still reads from them.
    buffer_->setData(bytes);
    auto* stack = static_cast<QStackedLayout*>(layout()->itemAt(layout()->count() - 1)->layout());
    if (bytes.isEmpty()) {
        stack->setCurrentWidget(empty_);
        return;
    }
    // The buffer must be open for reading before load, which reads the PDF through the device.
    buffer_->open(QIODevice::ReadOnly);
    document_->load(buffer_);
    stack->setCurrentWidget(view_);
}

void InvoicePdfPane::setOutOfDate(bool outOfDate) { noticeBar_->setVisible(outOfDate); }

// isHidden reads the bar's own hidden flag. The answer therefore stays right while the pane or its
// window is itself not shown, where isVisible would report false.
bool InvoicePdfPane::isOutOfDate() const { return !noticeBar_->isHidden(); }

void InvoicePdfPane::setThemes(const std::vector<std::string>& names, const std::string& current, bool enabled) {
    QStringList items;
    for (const auto& n : names) items << toQString(n);
    QStringList shown;
    // The texts shown are compared with the new names, so an unchanged list is not cleared and
    // refilled on every update.
    for (int i = 0; i < themes_->count(); ++i) shown << themes_->itemText(i);
    if (shown != items) {
        themes_->clear();
        themes_->addItems(items);
    }
    // A name not in the list, including the empty name passed when no invoice is selected, gives
    // indexOf -1. The combo is then left with no current item.
    themes_->setCurrentIndex(int(items.indexOf(toQString(current))));
    themes_->setEnabled(enabled);
}

}  // namespace vantalo
