/*
 * Edits the invoice number scheme of one business, set with setBusiness, through three linked
 * views. A row of tokens is rebuilt from the scheme array, six check boxes each add or remove one
 * token type, and a field shows the scheme as typed text. A label shows the next number the scheme
 * would give. Every change goes through the numbering helpers on the business; refresh then
 * redraws all the views and schemeChanged is emitted. refresh sets showing_ while it sets the
 * boxes and text, so their own signals do not write back into the scheme.
 */
#include "editors/SchemeEditor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "model/DXCompany.h"
#include "numbering/InvoiceNumbering.h"
#include "numbering/SchemeEditing.h"
#include "numbering/SchemeTokens.h"
#include "platform/Clock.h"
#include "widgets/Formatters.h"

namespace vantalo {

namespace {

// Tags run 1 to 6 in grid order; tag 6 and any tag outside 1 to 5 fall to "Client Number".
const char* checkBoxTitle(int tag) {
    switch (tag) {
    case 1: return "Month";
    case 2: return "Day";
    case 3: return "Year";
    case 4: return "Client Name";
    case 5: return "Business Number";
    default: return "Client Number";
    }
}

// How many formats each token type's menu offers.
int formatCount(std::string_view type) {
    // Month offers format tags 0 to 2, the two counters 0 to 4 and every other type 0 to 1;
    // rebuildTokens skips any tag for which schemeToken gives no format.
    if (type == tokentype::month) return 3;
    if (type == tokentype::businessNumber || type == tokentype::clientNumber) return 5;
    return 2;
}

// Reads one text entry from a dictionary value; a value that is not a dictionary, lacks the key or
// holds no text gives an empty string.
std::string textOf(const Value& v, const char* key) {
    if (auto d = v.dictionaryValue())
        if (auto it = d->find(key); it != d->end())
            if (auto t = it->second.textValue()) return *t;
    return {};
}

// Answers the example's lookups: one business and its one client.
struct ExampleCompanies : CompanyLookup {
    std::shared_ptr<DXCompany> business;
    // Finds only the copied business, by its UUID, and returns no clients for any business, so the
    // example works from one business and its one client alone.
    std::shared_ptr<DXCompany> companyWithUUID(std::string_view uuid) const override {
        return business && business->uuid() == uuid ? business : nullptr;
    }
    std::vector<std::shared_ptr<DXCompany>> clientsOfBusinessWithUUID(std::string_view) const override { return {}; }
};

}  // namespace

SchemeEditor::SchemeEditor(AppController& app, QWidget* parent) : QWidget(parent), app_(app) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Invoice numbers are built from these parts, in order:"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    tokens_ = new QWidget(this);
    tokens_->setAccessibleName(tr("Invoice number scheme"));
    tokenRow_ = new QHBoxLayout(tokens_);
    tokenRow_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tokens_);

    auto* form = new QFormLayout;
    typed_ = new QLineEdit(this);
    typed_->setObjectName("schemeField");
    typed_->setAccessibleName(tr("Scheme"));
    typed_->setToolTip(tr("Type the scheme: %B, %b or %m for the month, %e or %d for the day, %Y or %y for the "
                          "year, {{nextBusinessInvoiceNumber0}} to {{nextBusinessInvoiceNumber4}} and "
                          "{{nextClientInvoiceNumber0}} to {{nextClientInvoiceNumber4}} for the counters, "
                          "{{clientName}} or {{clientNameAbbreviation}} for the client."));
    form->addRow(tr("Scheme:"), typed_);
    example_ = new QLabel(this);
    example_->setObjectName("schemeExample");
    example_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Next number:"), example_);
    layout->addLayout(form);

    auto* grid = new QGridLayout;
    // The six tags fill two rows of three: for example, tag 4 goes to row (4-1)/3 = 1, column
    // (4-1)%3 = 0.
    for (int tag = 1; tag <= 6; ++tag) {
        auto* box = new QCheckBox(tr(checkBoxTitle(tag)), this);
        box->setObjectName(QString("schemeToken%1").arg(tag));
        boxes_[size_t(tag - 1)] = box;
        grid->addWidget(box, (tag - 1) / 3, (tag - 1) % 3);
        connect(box, &QCheckBox::toggled, this, [this, tag](bool on) {
            // Ignored while refresh sets the boxes, or every refresh would toggle tokens in or out
            // again.
            if (!showing_) toggle(tag, on);
        });
    }
    layout->addLayout(grid);
    auto* clear = new QPushButton(tr("Clear Scheme"), this);
    clear->setObjectName("clearSchemeButton");
    auto* row = new QHBoxLayout;
    row->addWidget(clear);
    row->addStretch();
    layout->addLayout(row);
    connect(clear, &QPushButton::clicked, this, [this] {
        // Without a business the button does nothing; otherwise clearScheme changes the business
        // directly and the views redraw.
        if (!business_) return;
        clearScheme(*business_);
        refresh();
        emit schemeChanged();
    });
    // Typed text is committed on Return or when the field loses focus, not on each keystroke.
    connect(typed_, &QLineEdit::editingFinished, this, &SchemeEditor::commitTypedScheme);
    refresh();
}

void SchemeEditor::setBusiness(std::shared_ptr<DXCompany> business) {
    business_ = std::move(business);
    refresh();
}

void SchemeEditor::toggle(int tag, bool on) {
    if (!business_) return;
    // If an edit elsewhere cannot be ended, the toggle is refused: it beeps, and refresh puts the
    // box back to what the scheme holds.
    if (!app_.services().ui.endEditing()) {
        app_.services().ui.beep();
        refresh();
        return;
    }
    toggleTokenOfCheckBoxTag(*business_, tag, on);
    refresh();
    emit schemeChanged();
}

void SchemeEditor::commitTypedScheme() {
    // Skips while refresh runs, with no business, or when the text was not edited since the last
    // commit. Clearing the modified flag first makes a second editingFinished for the same edit a
    // no-op.
    if (showing_ || !business_ || !typed_->isModified()) return;
    typed_->setModified(false);
    std::string text = toStdString(typed_->text());
    // Text equal to the current scheme string leaves the scheme untouched and emits nothing.
    if (text == business_->invoiceNumberSchemeString()) return;
    business_->setInvoiceNumberSchemeMutableArray(schemeFromString(text));
    refresh();
    emit schemeChanged();
}

void SchemeEditor::refresh() {
    showing_ = true;
    setEnabled(business_ != nullptr);
    const ValueList empty;
    // With no business the boxes are checked against an empty list, so all come out unchecked. A
    // box is checked only when its tag maps to a type that the scheme contains.
    const ValueList& scheme = business_ ? business_->invoiceNumberSchemeMutableArray() : empty;
    for (int tag = 1; tag <= 6; ++tag) {
        auto type = tokenTypeForCheckBoxTag(tag);
        boxes_[size_t(tag - 1)]->setChecked(type && tokenFieldContainsTokenOfType(scheme, *type));
    }
    // Keeps text the user is typing while the field has focus; otherwise shows the stored scheme
    // string, so a refresh caused by another change does not wipe an edit in progress.
    if (!typed_->hasFocus() || !typed_->isModified())
        typed_->setText(business_ ? toQString(business_->invoiceNumberSchemeString()) : QString());
    example_->setText(exampleNumber());
    rebuildTokens();
    showing_ = false;
}

void SchemeEditor::rebuildTokens() {
    // Empties the row each time. Widgets are deleted later rather than at once, because refresh
    // can run from a token's own menu action, whose button must outlive that call.
    while (QLayoutItem* item = tokenRow_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!business_) return;
    const ValueList& scheme = business_->invoiceNumberSchemeMutableArray();
    for (size_t i = 0; i < scheme.size(); ++i) {
        const Value& element = scheme[i];
        auto type = tokenTypeOf(element);
        // An element with no token type is literal text and is shown as a label; an element
        // holding no text shows as an empty label.
        if (!type) {
            auto* text = new QLabel(element.textValue() ? toQString(*element.textValue()) : QString(), tokens_);
            tokenRow_->addWidget(text);
            continue;
        }
        auto* token = new QToolButton(tokens_);
        token->setText(toQString(textOf(element, "displayName")));
        token->setPopupMode(QToolButton::InstantPopup);
        token->setAccessibleName(tr("Token %1").arg(token->text()));
        auto* menu = new QMenu(token);
        for (int tag = 0; tag < formatCount(*type); ++tag) {
            auto format = schemeToken(*type, tag);
            if (!format) continue;
            QAction* a = menu->addAction(toQString(textOf(*format, "displayName")));
            // Captures the element index and format tag; the index matches the scheme because
            // every change rebuilds the row.
            connect(a, &QAction::triggered, this, [this, i, tag] {
                if (!business_) return;
                setFormatOfTokenAtIndex(*business_, i, tag);
                refresh();
                emit schemeChanged();
            });
        }
        token->setMenu(menu);
        tokenRow_->addWidget(token);
    }
    // The trailing stretch keeps the tokens packed to the left.
    tokenRow_->addStretch();
}

QString SchemeEditor::exampleNumber() const {
    if (!business_) return {};
    // A copy of the business and a client, so drawing the number changes no counter.
    const Date now = app_.services().clock.now();
    ExampleCompanies lookup;
    RecordContext context;
    context.companies = &lookup;
    auto business = std::make_shared<DXCompany>(app_.recordContext().newUUID(), now);
    business->setIsBusiness(true);
    business->setInvoiceNumberSchemeMutableArray(business_->invoiceNumberSchemeMutableArray());
    business->setNextInvoiceNumber(business_->nextInvoiceNumber());
    lookup.business = business;
    auto client = std::make_shared<DXCompany>(app_.recordContext().newUUID(), now);
    // The client's context points at the local lookup, so when the numbering resolves the client's
    // business it finds the copy; lookup and context are locals that live only for this call.
    client->setContext(&context);
    client->setClientOfBusinessUUID(business->uuid());
    // Takes the name, abbreviation and own counter from the first real client of the business, so
    // client tokens show real values; with no clients the name is "Sample Client".
    auto clients = app_.companyController().clientsOfBusinessWithUUID(business_->uuid());
    if (!clients.empty()) {
        client->setCompanyName(clients.front()->companyName());
        client->setFirstName(clients.front()->firstName());
        client->setLastName(clients.front()->lastName());
        client->setIsCompany(clients.front()->isCompany());
        client->setAbbreviation(clients.front()->abbreviation());
        client->setNextInvoiceNumber(clients.front()->nextInvoiceNumber());
    } else {
        client->setCompanyName(std::string("Sample Client"));
    }
    return toQString(newInvoiceNumberBasedOnClient(*client, now, true));
}

}  // namespace vantalo
