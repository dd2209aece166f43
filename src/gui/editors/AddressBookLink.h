#pragma once

class QWidget;

namespace vantalo {

class AppController;
class DXCompany;

// The card chooser: links the company to the card the person picks (its
// contact fields are then read from the card). True when a card was linked.
bool linkCompanyToAddressBookCard(QWidget* parent, AppController& app, DXCompany& company);
// Opens the address book's folder of cards with the desktop; false when none is set.
bool openAddressBook(AppController& app, class DesktopChooser& chooser);

}  // namespace vantalo
