/*
 * Edits businesses in a window with a list on the left and tabbed pages on the right. The list
 * shows the controller's businessEditorList, and the pages all write into one RecordForm bound to
 * the selected business. The selection lives in the controller's businessEditorSelection.
 * selectionChanged() copies it from the list, while refresh() and showSelection() copy it back,
 * and syncing_ stops those two directions from feeding each other. Form edits refresh the scheme
 * editor and the list and notify "businessMenu". showAndRaise() and closeEvent() keep
 * businessEditorIsOpen in step with the window.
 */
#include "editors/BusinessEditor.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DesktopChooser.h"
#include "app/AppController.h"
#include "editors/AddressBookLink.h"
#include "editors/SchemeEditor.h"
#include "formats/ImageInfo.h"
#include "model/DXCompany.h"
#include "model/DXWordPair.h"
#include "models/SimpleRecordModels.h"
#include "platform/AddressBook.h"
#include "platform/Settings.h"
#include "VCardAddressBook.h"
#include "sheets/RenumberSheet.h"
#include "sheets/UpdateClientsSheet.h"
#include "widgets/CompanyFields.h"
#include "widgets/EInvoiceFormFields.h"
#include "widgets/FormattedLineEdit.h"
#include "widgets/RecordForm.h"
#include "widgets/CloseKeys.h"

namespace vantalo {

namespace businesseditortext {
inline constexpr const char* notALogo = "The file is not a PNG, JPEG or PDF image.";
inline constexpr const char* logoTooLarge = "The logo file is too large.";
inline constexpr const char* logoUnreadable = "The logo file could not be read.";
// 16 MiB; the file size is checked before the file is read.
inline constexpr qint64 maximumLogoBytes = 16 * 1024 * 1024;
}  // namespace businesseditortext

namespace {

// The accessible name repeats the visible text so assistive tools announce the button as it reads.
QPushButton* button(const QString& text, QWidget* parent, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    return b;
}

}  // namespace

BusinessEditor::BusinessEditor(AppController& app, const Formatters& formatters, DesktopChooser& chooser,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app), formatters_(formatters), chooser_(chooser) {
    closeWithEscapeAndCloseKey(this);
    setObjectName("businessEditor");
    setWindowTitle(tr("Businesses"));
    // Created before the pages, because each build*Page adds its fields to this form.
    form_ = new RecordForm(formatters_, this);

    auto* split = new QSplitter(this);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    model_ = new BusinessListModel(this);
    // Evaluated on every resync, so the list always reflects the controller's current list.
    model_->source = [this] { return asRecords(app_.companyController().businessEditorList()); };
    list_ = new QListView(left);
    list_->setObjectName("businessList");
    list_->setAccessibleName(tr("Businesses"));
    list_->setModel(model_);
    // Several businesses may be selected; the pages show only the one selectedBusiness() returns.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    leftLayout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    auto* add = new QToolButton(left);
    add->setIcon(QIcon::fromTheme("list-add"));
    add->setText("+");
    add->setObjectName("addBusiness");
    add->setAccessibleName(tr("Add Business"));
    add->setToolTip(add->accessibleName());
    auto* remove = new QToolButton(left);
    remove->setIcon(QIcon::fromTheme("list-remove"));
    remove->setText("\u2212");
    remove->setObjectName("removeBusiness");
    remove->setAccessibleName(tr("Delete Business"));
    remove->setToolTip(remove->accessibleName());
    for (auto* b : {add, remove}) {
        b->setAutoRaise(true);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    leftLayout->addLayout(buttons);

    // The tab order must match the page indexes used elsewhere, such as NumbersPage in
    // showSchemePage().
    tabs_ = new QTabWidget(split);
    tabs_->addTab(buildContactPage(), tr("Business"));
    tabs_->addTab(buildDefaultsPage(), tr("Defaults"));
    tabs_->addTab(buildNumbersPage(), tr("Invoice Numbers"));
    tabs_->addTab(buildWordsPage(), tr("Words"));
    tabs_->addTab(buildEInvoicePage(), tr("E-Invoicing"));
    // Extra width goes to the tabs rather than the list.
    split->setStretchFactor(1, 1);
    // Sizes are in average character widths: 30 for the list and 110 for the tabs, in a window 145
    // characters wide and 42 lines tall.
    const int em = fontMetrics().averageCharWidth();
    split->setSizes({em * 30, em * 110});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    resize(em * 145, fontMetrics().height() * 42);

    // refresh() resyncs the list and then reselects whatever the controller now holds as the
    // selection.
    connect(add, &QToolButton::clicked, this, [this] {
        app_.companyController().createNewBusiness();
        refresh();
    });
    connect(remove, &QToolButton::clicked, this, [this] {
        app_.companyController().deletedCurrentlySelectedBusiness();
        refresh();
    });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &BusinessEditor::selectionChanged);
    // Runs after each field edit. scheme_ exists by then because buildNumbersPage ran in the
    // constructor.
    form_->didEdit = [this](const std::string&) {
        scheme_->refresh();
        model_->redrawAll();
        if (app_.companyController().onChange) app_.companyController().onChange("businessMenu");
    };
    // Fills the list and pages with the controller's current state.
    refresh();
}

QWidget* BusinessEditor::buildContactPage() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* form = new QFormLayout(page);
    addContactFields(*form_, form);

    logo_ = new QLabel(page);
    logo_->setObjectName("logoPreview");
    logo_->setAccessibleName(tr("Logo"));
    logo_->setMinimumHeight(fontMetrics().height() * 4);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(logo_, 1);
    auto* choose = button(tr("Choose Logo\u2026"), page, "chooseLogo");
    removeLogo_ = button(tr("Remove Logo"), page, "removeLogo");
    logoRow->addWidget(choose);
    logoRow->addWidget(removeLogo_);
    form->addRow(tr("Logo:"), logoRow);
    connect(choose, &QPushButton::clicked, this, &BusinessEditor::chooseLogo);
    // Clearing the logo also disables this button through showLogo().
    connect(removeLogo_, &QPushButton::clicked, this, [this] {
        if (auto b = selectedBusiness()) b->setBusinessLogo(std::nullopt);
        showLogo();
    });

    cardState_ = new QLabel(page);
    auto* cardRow = new QHBoxLayout;
    auto* link = button(tr("Address Book Card\u2026"), page, "linkCard");
    auto* open = button(tr("Open Address Book"), page, "openAddressBook");
    cardRow->addWidget(cardState_, 1);
    cardRow->addWidget(link);
    cardRow->addWidget(open);
    form->addRow(tr("Address book:"), cardRow);
    connect(link, &QPushButton::clicked, this, &BusinessEditor::linkAddressBookCard);
    connect(open, &QPushButton::clicked, this, [this] { openAddressBook(app_, chooser_); });
    scroll->setWidget(page);
    return scroll;
}

QWidget* BusinessEditor::buildDefaultsPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    auto* intro = new QLabel(tr("New clients of this business start with these values."), page);
    intro->setWordWrap(true);
    form->addRow(intro);
    addDefaultFields(*form_, form);
    auto* update = button(tr("Update Existing Clients\u2026"), page, "updateClients");
    form->addRow(QString(), update);
    connect(update, &QPushButton::clicked, this, [this] { openUpdateClientsSheet(); });
    return page;
}

QWidget* BusinessEditor::buildEInvoicePage() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* form = new QFormLayout(page);
    auto* intro = new QLabel(tr("Business clients in the EU take invoices as data (Factur-X, XRechnung). These are "
                                "the details such an invoice carries about you; the bank account also gives "
                                "invoices their payment details."),
                             page);
    intro->setWordWrap(true);
    form->addRow(intro);
    addBusinessEInvoiceFields(*form_, form);
    scroll->setWidget(page);
    return scroll;
}

QWidget* BusinessEditor::buildNumbersPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    scheme_ = new SchemeEditor(app_, page);
    layout->addWidget(scheme_);
    auto* form = new QFormLayout;
    // The next number may be negative; the range is ±999,999,999.
    form_->addInteger(form, tr("Next Business Number"), "nextInvoiceNumber", -999999999, 999999999);
    layout->addLayout(form);
    auto* renumber = button(tr("Renumber Invoices\u2026"), page, "renumberInvoices");
    auto* row = new QHBoxLayout;
    row->addWidget(renumber);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(renumber, &QPushButton::clicked, this, [this] { openRenumberSheet(); });
    // A change of scheme refreshes the form so fields that depend on it show current values.
    connect(scheme_, &SchemeEditor::schemeChanged, this, [this] { form_->refresh(); });
    return page;
}

QWidget* BusinessEditor::buildWordsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* intro = new QLabel(tr("Invoice themes print these words; change a text to reword or translate it."), page);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    wordModel_ = new WordPairTableModel(this);
    // Rows are the selected business's word pairs, leaving out those marked with deletedOn.
    wordModel_->source = [this] {
        std::vector<RecordTableModel::Record> rows;
        if (auto b = selectedBusiness())
            for (const auto& p : b->wordPairArray())
                if (!p->deletedOn()) rows.push_back(p);
        return rows;
    };
    words_ = new QTableView(page);
    words_->setObjectName("wordPairTable");
    words_->setAccessibleName(tr("Words"));
    words_->setModel(wordModel_);
    words_->setSelectionBehavior(QAbstractItemView::SelectRows);
    words_->verticalHeader()->hide();
    words_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(words_);
    auto* row = new QHBoxLayout;
    auto* add = button(tr("New Word"), page, "addWordPair");
    auto* remove = button(tr("Delete"), page, "removeWordPair");
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    layout->addLayout(row);
    // After adding, the new pair's row is selected and its first column opened for editing; if the
    // row cannot be found, only the resync happens.
    connect(add, &QPushButton::clicked, this, [this] {
        auto pair = app_.companyController().createNewWordPair();
        wordModel_->resync();
        if (pair) {
            int r = wordModel_->rowOf(pair.get());
            if (r >= 0) {
                words_->setCurrentIndex(wordModel_->index(r, 0));
                words_->edit(wordModel_->index(r, 0));
            }
        }
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // The controller deletes whatever is in selectedWordPairs, so the list is rebuilt from the
        // table's selected rows first.
        app_.companyController().selectedWordPairs.clear();
        for (const QModelIndex& i : words_->selectionModel()->selectedRows())
            if (auto p = wordModel_->pairAt(i.row())) app_.companyController().selectedWordPairs.push_back(p);
        // With no rows selected there is nothing to delete, so it only beeps.
        if (app_.companyController().selectedWordPairs.empty()) return app_.services().ui.beep();
        app_.companyController().deletedCurrentlySelectedWordPairs();
        wordModel_->resync();
        // After deleting, the last remaining row is selected so a selection stays in place.
        if (wordModel_->rowCount() > 0) words_->selectRow(wordModel_->rowCount() - 1);
    });
    return page;
}

void BusinessEditor::showAndRaise() {
    // The flag is set before refresh so the controller already counts the editor as open.
    app_.companyController().businessEditorIsOpen = true;
    refresh();
    show();
    raise();
    activateWindow();
}

void BusinessEditor::showSchemePage() { tabs_->setCurrentIndex(NumbersPage); }

// The last entry of the selection; selectionChanged sorts it by row, so this is the lowest
// selected row in the list.
std::shared_ptr<DXCompany> BusinessEditor::selectedBusiness() const {
    const auto& sel = app_.companyController().businessEditorSelection;
    return sel.empty() ? nullptr : sel.back();
}

void BusinessEditor::refresh() {
    // A model reset emits selectionChanged, which would otherwise clear the controller's
    // selection; showSelection() then reapplies it.
    syncing_ = true;
    model_->resync();
    model_->redrawAll();
    syncing_ = false;
    showSelection();
}

void BusinessEditor::selectionChanged() {
    if (syncing_) return;
    // Switching businesses commits the field being edited first.
    app_.services().ui.endEditing();
    app_.companyController().businessEditorSelection.clear();
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    // Sorted by row, so the selection's order, and with it selectedBusiness(), does not depend on
    // the order of clicks.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows)
        if (auto b = model_->businessAt(i.row())) app_.companyController().businessEditorSelection.push_back(b);
    showSelection();
}

void BusinessEditor::showSelection() {
    syncing_ = true;
    QItemSelection selection;
    for (const auto& b : app_.companyController().businessEditorSelection) {
        int r = model_->rowOf(b.get());
        // Businesses no longer in the list are skipped.
        if (r >= 0) selection.select(model_->index(r, 0), model_->index(r, 0));
    }
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
    auto business = selectedBusiness();
    // Rebinding only on a real change keeps the form's state when the same business is shown
    // again; otherwise its fields are just reread.
    if (form_->record().get() != business.get())
        form_->setRecord(business);
    else
        form_->refresh();
    scheme_->setBusiness(business);
    wordModel_->resync();
    wordModel_->redrawAll();
    // With no business selected, every page is disabled.
    tabs_->setEnabled(business != nullptr);
    showLogo();
    if (cardState_)
        cardState_->setText(business && business->shouldSyncWithAddressBook() ? tr("Linked to a card")
                                                                               : tr("Not linked"));
}

// Raster logos show as a preview four text lines tall. PDF logos are not decoded; the label gives
// their size in points instead.
void BusinessEditor::showLogo() {
    auto business = selectedBusiness();
    removeLogo_->setEnabled(business && business->hasLogo());
    if (!business || !business->hasLogo()) {
        logo_->setPixmap({});
        logo_->setText(tr("No logo"));
        return;
    }
    const Bytes& bytes = *business->businessLogo();
    QPixmap pixmap;
    if (!business->businessLogoIsPDF() &&
        pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), uint(bytes.size()))) {
        const int height = fontMetrics().height() * 4;
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        // The height is scaled by the pixel ratio so the preview stays sharp: 16-pixel lines at
        // ratio 2 give 128 pixels.
        logo_->setPixmap(pixmap.scaledToHeight(int(height * devicePixelRatioF()), Qt::SmoothTransformation));
    } else {
        logo_->setPixmap({});
        logo_->setText(tr("PDF logo, %1 \u00d7 %2 pt").arg(business->businessLogoWidth()).arg(business->businessLogoHeight()));
    }
}

void BusinessEditor::chooseLogo() {
    using namespace businesseditortext;
    auto business = selectedBusiness();
    // Beeps when no business is selected; a cancelled file dialog changes nothing.
    if (!business) return app_.services().ui.beep();
    auto path = chooser_.chooseFileToOpen(toStdString(tr("Choose a Logo")),
                                          toStdString(tr("Images (*.png *.jpg *.jpeg *.pdf)")));
    if (!path) return;
    QFile file(toQString(*path));
    auto fail = [this](const char* message) {
        app_.services().ui.runAlert({message, "", {"OK"}, false, Alert::Style::Warning});
    };
    if (!file.open(QIODevice::ReadOnly)) return fail(logoUnreadable);
    if (file.size() > maximumLogoBytes) return fail(logoTooLarge);
    QByteArray data = file.readAll();
    Bytes bytes(data.begin(), data.end());
    // The kind is judged from the file's bytes, not its extension.
    ImageKind kind = imageKindOf(bytes);
    if (kind != ImageKind::PNG && kind != ImageKind::JPEG && kind != ImageKind::PDF) return fail(notALogo);
    business->setBusinessLogo(std::move(bytes));
    showLogo();
}

void BusinessEditor::linkAddressBookCard() {
    auto business = selectedBusiness();
    if (!business) return app_.services().ui.beep();
    // refresh() after linking shows the copied contact fields and the "Linked to a card" state.
    if (linkCompanyToAddressBookCard(this, app_, *business)) refresh();
}

QWidget* BusinessEditor::openRenumberSheet() {
    // The field being edited must commit first; if it cannot, no sheet opens and the result is
    // nullptr.
    if (!app_.companyController().endEditing()) return nullptr;
    auto* sheet = new RenumberSheet(app_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet deletes itself on close; accepting it refreshes the editor to show the new
    // numbers.
    connect(sheet, &QDialog::accepted, this, &BusinessEditor::refresh);
    sheet->open();
    return sheet;
}

QWidget* BusinessEditor::openUpdateClientsSheet() {
    // Like the renumber sheet, it opens only after editing commits, and it works on the currently
    // selected business.
    if (!app_.companyController().endEditing()) return nullptr;
    auto* sheet = new UpdateClientsSheet(app_, selectedBusiness(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

void BusinessEditor::closeEvent(QCloseEvent* event) {
    // A field that cannot commit keeps the window open with a beep, and businessEditorIsOpen stays
    // true.
    if (!app_.services().ui.endEditing()) {
        app_.services().ui.beep();
        event->ignore();
        return;
    }
    app_.companyController().businessEditorIsOpen = false;
    event->accept();
}

}  // namespace vantalo
