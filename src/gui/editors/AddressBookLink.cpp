/*
 * Links a company to a card of the address book and opens that address book's folder. The chooser
 * dialog lists the cards in the order book->cards() returns them, so a list row indexes that same
 * vector directly. Picking a card stores its id, turns syncing on and copies the card's contact
 * fields into the company.
 */
#include "editors/AddressBookLink.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DesktopChooser.h"
#include "app/AppController.h"
#include "model/DXCompany.h"
#include "platform/AddressBook.h"
#include "platform/Settings.h"
#include "VCardAddressBook.h"
#include "widgets/Formatters.h"

namespace vantalo {

namespace addressbooklinktext {
inline constexpr const char* noAddressBook = "No address book folder is set.";
inline constexpr const char* noAddressBookInformative =
    "Choose the folder of your address book's vCard files in the preferences first.";
}  // namespace addressbooklinktext

namespace {
// Prefers a non-empty organization, then "first last" trimmed, so an empty first name and "Ortiz"
// give "Ortiz". With both empty the result is "(No Name)".
QString cardName(const AddressBookCard& card) {
    if (card.organization && !card.organization->empty()) return toQString(*card.organization);
    QString name = (toQString(card.firstName) + " " + toQString(card.lastName)).trimmed();
    return name.isEmpty() ? QObject::tr("(No Name)") : name;
}
}  // namespace

bool linkCompanyToAddressBookCard(QWidget* parent, AppController& app, DXCompany& company) {
    using namespace addressbooklinktext;
    AddressBook* book = app.services().addressBook;
    // Without an address book the person is told to set its folder first, and nothing changes.
    if (!book) {
        app.services().ui.runAlert({noAddressBook, noAddressBookInformative, {"OK"}, false, Alert::Style::Informational});
        return false;
    }
    QDialog chooser(parent);
    chooser.setObjectName("cardChooser");
    chooser.setWindowTitle(QObject::tr("Choose a Card"));
    auto* layout = new QVBoxLayout(&chooser);
    auto* cards = new QListWidget(&chooser);
    cards->setAccessibleName(QObject::tr("Cards"));
    auto all = book->cards();
    for (const auto& card : all) {
        auto* item = new QListWidgetItem(cardName(card), cards);
        // Preselects the card the company is already linked to, but only while syncing is on.
        if (company.shouldSyncWithAddressBook() && company.addressBookID() == card.uniqueId) cards->setCurrentItem(item);
    }
    layout->addWidget(cards);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &chooser);
    buttons->button(QDialogButtonBox::Ok)->setText(QObject::tr("Link"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &chooser, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &chooser, &QDialog::reject);
    QObject::connect(cards, &QListWidget::itemDoubleClicked, &chooser, &QDialog::accept);
    if (chooser.exec() != QDialog::Accepted) return false;
    QList<QListWidgetItem*> chosen = cards->selectedItems();
    // Accepting with nothing selected links nothing.
    if (chosen.size() != 1) return false;
    // Rows were added in the order of `all`, so the row number is the card's index.
    const AddressBookCard& card = all[size_t(cards->row(chosen.front()))];
    company.setAddressBookID(card.uniqueId);
    company.setShouldSyncWithAddressBook(true);
    company.copyContactInfoFromCard(card);
    return true;
}

bool openAddressBook(AppController& app, DesktopChooser& chooser) {
    std::string folder = app.services().settings.stringForKey(VCardAddressBook::kFolderSetting);
    // An unset folder and a failed open both just beep.
    if (folder.empty() || !chooser.openFile(folder)) {
        app.services().ui.beep();
        return false;
    }
    return true;
}

}  // namespace vantalo
