/*
 * Keeps one list of companies, businesses and clients alike, with the selections around it: the
 * active business, the selected clients, the business editor's selection and its selected word
 * pairs. The list is built with hooks: adopt wires each record to the shared context and to one
 * tracker of word-pair edits, release unhooks it, and the insert, remove and change hooks send
 * named notifications and clear invoice caches. Deleting a business, client or word pair only
 * stamps deletedOn, with an undo step for companies. Loaded word pairs and stored selections find
 * companies by uuid, so setCompanies must run before installLoadedWordPairs and restoreSelections.
 */
#include "controllers/CompanyController.h"

#include <algorithm>
#include <map>

#include "controllers/AlertSuppression.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "formats/NameOrder.h"
#include "formats/strings.h"
#include "model/DXWordPair.h"
#include "numbering/InvoiceNumbering.h"
#include "numbering/SchemeTokens.h"
#include "platform/AddressBook.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"

namespace vantalo {

namespace {

// Stable sort by the source-list name under the user's collation locale, so companies with equal
// names keep their order in the list.
void sortByName(std::vector<std::shared_ptr<DXCompany>>& list, const UserLocale& locale) {
    NameOrder order(locale.collate.localeName);
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        return order.less(a->sourceListDescription(), b->sourceListDescription());
    });
}

}  // namespace

CompanyController::CompanyController(CompanyServices services)
    : services_(services),
      wordPairTracker_(services_.undoManager, services_.finishedLoading, DXWordPair::mapping()),
      companies_(services_.undoManager, services_.finishedLoading, services_.context.removedRecords,
                 DXCompany::mapping(),
                 {.insertAction = companytext::insertCompany,
                  .removeAction = companytext::deleteCompany,
                  .adopt =
                      [this](DXCompany& c) {
                          // Runs on each record entering the list: its word-pair list reports
                          // edits to the one shared tracker, whose follow-up is wordPairDidChange.
                          c.setContext(&services_.context);
                          c.wordPairList().attach(&wordPairTracker_);
                      },
                  // Its word pairs leave the save with it; re-inserting brings them back.
                  .release = [](DXCompany& c) { c.wordPairList().attach(nullptr); },
                  .didInsert =
                      [this](const std::shared_ptr<DXCompany>& company) {
                          // A new business only refreshes the business menu; a new client gets its
                          // overdue flag computed and becomes the only selected client.
                          if (company->isBusiness()) {
                              notify("businessMenu");
                          } else {
                              company->updateOverdueInvoicesFlag();
                              selectedClients = {company};
                              notify("clientList");
                          }
                      },
                  .didRemove =
                      [this](const std::shared_ptr<DXCompany>& company) {
                          if (company->isBusiness()) {
                              notify("businessMenu");
                          } else {
                              // A removed client leaves the selection so later commands do not act
                              // on it.
                              std::erase(selectedClients, company);
                              notify("clientList");
                          }
                      },
                  .didChange = [this](DXCompany& r, std::string_view key,
                                      const Value&) { companyDidChange(r, key); }}) {
    // Every word-pair edit the tracker sees goes on to wordPairDidChange, which clears invoice
    // caches for the pair's business.
    wordPairTracker_.setFollowUp([this](DXBaseObject& r, std::string_view, const Value&) { wordPairDidChange(r); });
}

// Companies are shared pointers and may outlive the controller, so each is unhooked from this
// controller's tracker and from the context first.
CompanyController::~CompanyController() {
    for (auto& c : companies_) {
        c->wordPairList().attach(nullptr);
        c->setContext(nullptr);
    }
}

// ---- the company list -------------------------------------------------------

void CompanyController::setCompanies(std::vector<std::shared_ptr<DXCompany>> companies) {
    companies_.replace(std::move(companies));
    // Selected clients point into the old list, so the selection is dropped and both lists are
    // redrawn.
    selectedClients.clear();
    notify("clientList");
    notify("businessMenu");
}

std::shared_ptr<DXCompany> CompanyController::companyWithUUID(std::string_view uuid) const {
    return companies_.recordWithUUID(uuid);
}

// Empty for an unknown uuid or one naming a client; clients marked deleted are left out.
std::vector<std::shared_ptr<DXCompany>> CompanyController::clientsOfBusinessWithUUID(std::string_view uuid) const {
    auto business = companyWithUUID(uuid);
    if (!business || !business->isBusiness()) return {};
    std::vector<std::shared_ptr<DXCompany>> clients;
    for (const auto& c : companies_)
        if (!c->isDeleted() && c->clientOfBusinessUUID() == uuid) clients.push_back(c);
    return clients;
}

// Includes deleted businesses, unlike businessEditorList, which drops any with a deletedOn stamp.
std::vector<std::shared_ptr<DXCompany>> CompanyController::businesses() const {
    std::vector<std::shared_ptr<DXCompany>> list;
    for (const auto& c : companies_)
        if (c->isBusiness()) list.push_back(c);
    return list;
}

std::vector<std::shared_ptr<DXCompany>> CompanyController::businessEditorList() const {
    std::vector<std::shared_ptr<DXCompany>> list;
    for (const auto& c : companies_)
        if (c->isBusiness() && !c->deletedOn()) list.push_back(c);
    // By name, as the active-business menu lists them.
    sortByName(list, services_.context.userLocale());
    return list;
}

// Groups pairs by their business first, then appends each group to that business's array with one
// set call per business. Example: three pairs, two naming business A and one naming a uuid no
// company has, leave A with two more pairs and drop the third. Companies must already be in the
// list, since the lookup goes through companyWithUUID.
void CompanyController::installLoadedWordPairs(std::vector<std::shared_ptr<DXWordPair>> loaded) {
    std::map<DXCompany*, std::vector<std::shared_ptr<DXWordPair>>> pairsByBusiness;
    for (auto& pair : loaded) {
        auto business = pair->wordPairOfBusinessUUID() ? companyWithUUID(*pair->wordPairOfBusinessUUID()) : nullptr;
        if (!business) continue;  // its business is gone: the pair is dropped
        pairsByBusiness[business.get()].push_back(std::move(pair));
    }
    for (auto& [business, pairs] : pairsByBusiness) {
        auto all = business->wordPairArray();
        all.insert(all.end(), pairs.begin(), pairs.end());
        business->setWordPairArray(std::move(all));
    }
}

// ---- active business and lists ----------------------------------------------

void CompanyController::setActiveBusiness(std::shared_ptr<DXCompany> business) {
    // Choosing the business already active does nothing and sends no notification.
    if (business == activeBusiness_) return;
    activeBusiness_ = std::move(business);
    // The choice is written to settings only after loading, so launch-time changes do not
    // overwrite the stored business; a null business is never written.
    if (services_.finishedLoading && activeBusiness_)
        services_.settings.setValueForKey(settingkey::activeBusinessUUID, Value(activeBusiness_->uuid()));
    selectedClients.clear();
    services_.expenses.clearSelections();
    notify("activeBusiness");
}

// Restores the active business and selected client from stored uuids without writing settings
// back, unlike setActiveBusiness.
void CompanyController::restoreSelections(std::string_view activeBusinessUUID, std::string_view clientUUID) {
    // The setting is per user, the store per data folder: a business of another
    // folder's store counts as none stored.
    auto stored = activeBusinessUUID.empty() ? nullptr : companyWithUUID(activeBusinessUUID);
    // A deleted business is never the active one (its clients would be hidden).
    if (!stored || !stored->isBusiness() || stored->isDeleted()) {
        // Falls back to the last non-deleted business in list order, not name order; with none, no
        // business is active.
        stored = nullptr;
        for (const auto& business : businesses())
            if (!business->isDeleted()) stored = business;
    }
    // Expense selections are cleared and observers told only when the active business really
    // changes.
    if (stored != activeBusiness_) {
        activeBusiness_ = std::move(stored);
        services_.expenses.clearSelections();
        notify("activeBusiness");
    }
    selectedClients.clear();
    // The client is found by uuid alone, with no check that it belongs to the active business.
    if (!clientUUID.empty())
        if (auto c = companyWithUUID(clientUUID)) selectedClients.push_back(c);
}

// Businesses in name order get tags 0 to n-1 and the closing edit item gets tag n; with two
// businesses the edit item has tag 2 and sits at index 2, the last of three.
std::vector<CompanyController::MenuItem> CompanyController::activeBusinessMenu() const {
    auto list = businessEditorList();
    sortByName(list, services_.context.userLocale());
    std::vector<MenuItem> items;
    int tag = 0;
    for (auto& b : list) items.push_back({b, b->sourceListDescription().value_or(""), tag++});
    items.push_back({nullptr, companytext::editMenuItem, tag});
    return items;
}

// Commits any edit in progress; when the interface refuses, the failure is logged and beeped and
// the caller stops.
bool CompanyController::endEditing() {
    if (services_.ui.endEditing()) return true;
    services_.logger.log(companytext::unableToEndEditing);
    services_.ui.beep();
    return false;
}

void CompanyController::changeActiveBusiness(size_t menuIndex) {
    if (!endEditing()) return;
    auto items = activeBusinessMenu();
    if (menuIndex >= items.size()) return;
    // The last index is always the edit item; with three items, index 2 opens the editor instead
    // of changing business.
    if (menuIndex + 1 == items.size()) {
        // "Edit…" opens the business editor on the active business.
        businessEditorIsOpen = true;
        // An existing editor selection is kept; only an empty one is seeded with the active
        // business.
        if (businessEditorSelection.empty() && activeBusiness_) businessEditorSelection = {activeBusiness_};
        notify("businessEditor");
        return;
    }
    setActiveBusiness(items[menuIndex].business);
}

// Only non-deleted clients of the active business, split by their active flag with each half
// sorted by name; with no active business both halves are empty.
CompanyController::ClientList CompanyController::clientList() const {
    ClientList list;
    if (!activeBusiness_) return list;
    for (const auto& c : companies_) {
        if (c->isBusiness() || c->clientOfBusinessUUID() != activeBusiness_->uuid() || c->deletedOn()) continue;
        (c->isActiveClient() ? list.active : list.inactive).push_back(c);
    }
    sortByName(list.active, services_.context.userLocale());
    sortByName(list.inactive, services_.context.userLocale());
    return list;
}

// ---- commands ---------------------------------------------------------------

void CompanyController::prepareNewBusiness(DXCompany& company) {
    // A business gets a numbering scheme of one business-number token and four starting expense
    // categories; the mileage cost below is set whether or not the company is a business.
    if (company.isBusiness()) {
        company.setInvoiceNumberSchemeMutableArray({*schemeToken(tokentype::businessNumber, 0)});
        services_.expenses.createExpenseCategoriesForBusiness(
            company, {"Travel", "Office Supplies", "Marketing", "Publications"});
        // Due in 14 days: due on receipt would make every invoice overdue once sent.
        company.setDefaultDueOnReceipt(false);
    }
    company.setDefaultMileageCost(*Decimal::parse("0.55"));
}

// Builds the first business, filled from the address book's own card when both the book and the
// card exist, appends it and makes it active.
std::shared_ptr<DXCompany> CompanyController::createFirstBusiness() {
    auto business = std::make_shared<DXCompany>(services_.context.newUUID(), services_.clock.now());
    business->setContext(&services_.context);
    business->setIsBusiness(true);
    if (const AddressBook* book = services_.context.addressBook)
        if (auto me = book->meCard()) {
            business->setAddressBookID(me->uniqueId);
            business->setShouldSyncWithAddressBook(true);
            business->copyContactInfoFromCard(*me);
        }
    prepareNewBusiness(*business);
    insertObjectInCompaniesAtIndex(business, companies_.size());
    // Made active after insertion; setActiveBusiness writes the setting only once loading has
    // finished.
    setActiveBusiness(business);
    return business;
}

std::shared_ptr<DXCompany> CompanyController::createNewBusiness() {
    auto business = std::make_shared<DXCompany>(services_.context.newUUID(), services_.clock.now());
    business->setContext(&services_.context);
    business->setIsBusiness(true);
    business->setCompanyName(std::string(companytext::newBusinessName));
    // The new business does not become active, at the next launch either: with no
    // setting naming the active business, a launch takes the last one, the new one.
    if (activeBusiness_ && services_.finishedLoading &&
        services_.settings.stringForKey(settingkey::activeBusinessUUID) != activeBusiness_->uuid())
        services_.settings.setValueForKey(settingkey::activeBusinessUUID, Value(activeBusiness_->uuid()));
    prepareNewBusiness(*business);
    insertObjectInCompaniesAtIndex(business, companies_.size());
    // reloadTemplates is an optional callback and is skipped when unset.
    if (reloadTemplates) reloadTemplates();
    // The new business is selected in the editor, not made active.
    businessEditorSelection = {business};
    notify("businessEditor");
    return business;
}

std::shared_ptr<DXCompany> CompanyController::createNewClient() {
    // A client needs a business to belong to; without an active one nothing is created.
    if (!activeBusiness_) {
        services_.logger.log(companytext::noActiveBusinessForClient);
        services_.ui.beep();
        return nullptr;
    }
    // The client starts with the business's eleven defaults, the same fields that
    // updatableClientFields lists for later propagation.
    const DXCompany& b = *activeBusiness_;
    auto client = std::make_shared<DXCompany>(services_.context.newUUID(), services_.clock.now());
    client->setContext(&services_.context);
    client->setClientOfBusinessUUID(b.uuid());
    client->setCompanyName(std::string(companytext::newClientName));
    client->setDefaultHourlyRate(b.defaultHourlyRate());
    client->setDefaultMileageCost(b.defaultMileageCost());
    client->setDefaultDueDateIncrement(b.defaultDueDateIncrement());
    client->setDefaultDueOnReceipt(b.defaultDueOnReceipt());
    client->setDefaultTax1Label(b.defaultTax1Label());
    client->setDefaultTax2Label(b.defaultTax2Label());
    client->setDefaultTax1Rate(b.defaultTax1Rate());
    client->setDefaultTax2Rate(b.defaultTax2Rate());
    client->setDefaultTax2Cumulative(b.defaultTax2Cumulative());
    client->setDefaultTemplate(b.defaultTemplate());
    client->setDefaultInvoiceFooter(b.defaultInvoiceFooter());
    insertObjectInCompaniesAtIndex(client, companies_.size());
    return client;
}

// Built once on first call; each name is used as a record key with valueForKey and setValueForKey,
// so it must match the company record's key names.
const std::vector<std::string>& CompanyController::updatableClientFields() {
    static const std::vector<std::string> fields = {
        "defaultHourlyRate", "defaultMileageCost", "defaultDueDateIncrement", "defaultDueOnReceipt",
        "defaultTax1Label",  "defaultTax1Rate",    "defaultTax2Label",        "defaultTax2Rate",
        "defaultTax2Cumulative", "defaultTemplate", "defaultInvoiceFooter"};
    return fields;
}

// Copies only fields that are both in this list and in the caller's set, to each non-deleted
// client of the business. Example: fields {defaultTemplate, notes} copies defaultTemplate alone,
// since notes is not listed.
void CompanyController::updateExistingClients(const DXCompany& business, const std::set<std::string>& fields) {
    for (auto& client : clientsOfBusinessWithUUID(business.uuid()))
        for (const auto& field : updatableClientFields())
            if (fields.count(field)) client->setValueForKey(field, business.valueForKey(field));
}

// Nothing happens without a selected client.
void CompanyController::toggleActiveStatusForSelectedClient() {
    auto client = selectedClient();
    if (!client) return;
    client->setIsActiveClient(!client->isActiveClient());
}

// Soft delete: the record stays in the list with a deletedOn time, and undo calls
// markCompanyAsNotDeleted, which in turn registers this call again.
void CompanyController::markCompanyAsDeleted(const std::shared_ptr<DXCompany>& company) {
    company->setDeletedOn(services_.clock.now());
    services_.undoManager.registerUndo([this, company] { markCompanyAsNotDeleted(company); });
    if (company->isBusiness()) {
        notify("businessMenu");
    } else {
        // A deleted client leaves the selection at once so commands stop acting on it.
        std::erase(selectedClients, company);
        notify("clientList");
    }
}

// Clears the stamp and registers markCompanyAsDeleted as its own undo step.
void CompanyController::markCompanyAsNotDeleted(const std::shared_ptr<DXCompany>& company) {
    company->setDeletedOn(std::nullopt);
    services_.undoManager.registerUndo([this, company] { markCompanyAsDeleted(company); });
    notify(company->isBusiness() ? "businessMenu" : "clientList");
}

void CompanyController::deletedCurrentlySelectedBusiness() {
    auto list = businessEditorList();
    // At least one non-deleted business must remain: with one or none listed, the user is told and
    // nothing is deleted.
    if (list.size() <= 1) {
        services_.ui.runAlert(
            {companytext::cannotDeleteBusiness, companytext::cannotDeleteBusinessInformative, {companytext::ok}});
        return;
    }
    if (businessEditorSelection.empty()) return;
    // Only the last selected business is deleted, even when several are selected.
    auto business = businessEditorSelection.back();
    std::string name = business->displayName().value_or("");
    Alert question{formatWithObjects(companytext::deleteBusinessQuestion, {name}),
                   formatWithObjects(companytext::deleteBusinessInformative, {name}),
                   {companytext::deleteButton, companytext::cancel},
                   true};
    // The question is skipped and taken as confirmed once its suppression box has been ticked.
    if (!services_.alerts.confirm(question, alertkey::deleteWarningForBusinesses)) return;

    std::shared_ptr<DXCompany> selectAfter;
    // Picks the business to select afterwards, beside the first selected one: the previous one in
    // name order, or the second when the first is at position 0. Example: list A, B, C with B
    // selected gives A; with A selected it gives B.
    if (list.size() > businessEditorSelection.size()) {
        auto first = std::find(list.begin(), list.end(), businessEditorSelection.front());
        size_t position = first == list.end() ? 0 : size_t(first - list.begin());
        selectAfter = position == 0 ? list[1] : list[position - 1];
    }
    // Deleting the active business first makes the last other business in name order active, so a
    // deleted business is not left active.
    if (business == activeBusiness_) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (*it != business) {
                setActiveBusiness(*it);
                break;
            }
    }
    markCompanyAsDeleted(business);
    businessEditorSelection.clear();
    if (selectAfter) businessEditorSelection.push_back(selectAfter);
}

// Each selected client gets its own question. Deleting waits until all are asked, because
// markCompanyAsDeleted erases clients from selectedClients, the vector being looped over.
void CompanyController::deletedCurrentlySelectedClientsInSourceList() {
    std::vector<std::shared_ptr<DXCompany>> taken;
    for (const auto& client : selectedClients) {
        std::string name = client->displayName().value_or("");
        Alert question{formatWithObjects(companytext::deleteClientQuestion, {name}),
                       formatWithObjects(companytext::deleteClientInformative, {name}),
                       {companytext::deleteButton, companytext::cancel},
                       true};
        if (services_.alerts.confirm(question, alertkey::deleteWarningForClients)) taken.push_back(client);
    }
    for (const auto& client : taken) markCompanyAsDeleted(client);
}

void CompanyController::updateAllCompanyAddressBookInfo() {
    // Without an address book on this desktop, companies keep their stored contact data.
    const AddressBook* book = services_.context.addressBook;
    if (!book) return;
    // Loops over a copy of the records, so the loop does not depend on the list staying unchanged
    // while setters run and alerts are shown.
    for (const auto& company : std::vector(companies_.records())) {
        if (!company->shouldSyncWithAddressBook()) continue;
        auto card = company->addressBookID() ? book->cardWithUniqueId(*company->addressBookID()) : std::nullopt;
        // When a linked card is no longer found, syncing ends for that company, its card id is
        // cleared and the user is told, one alert per company.
        if (!card) {
            company->setShouldSyncWithAddressBook(false);
            company->setAddressBookID(std::string());
            std::string name = company->sourceListDescription().value_or("");
            services_.ui.runAlert({companytext::cardMissing,
                                   formatWithObjects(companytext::cardMissingInformative, {name}),
                                   {companytext::ok}});
            continue;
        }
        company->copyContactInfoFromCard(*card);
    }
}

bool CompanyController::regenerateInvoiceNumbers(std::optional<int64_t> startingValue) {
    // Needs a finished edit and a business selected in the editor; the last selected one is
    // renumbered from the given value or the default start.
    if (!endEditing() || businessEditorSelection.empty()) return false;
    return services_.invoices.regenerateInvoiceNumbers(*businessEditorSelection.back(),
                                                       startingValue.value_or(numberingtext::defaultStartingValue));
}

// ---- word pairs -------------------------------------------------------------

std::shared_ptr<DXWordPair> CompanyController::createNewWordPair() {
    // The business is checked before editing is ended, so with none selected the command fails
    // without committing the edit in progress.
    if (businessEditorSelection.empty()) {
        services_.logger.log(companytext::noBusinessForWordPair);
        services_.ui.beep();
        return nullptr;
    }
    if (!endEditing()) return nullptr;
    auto business = businessEditorSelection.back();
    auto pair = std::make_shared<DXWordPair>(services_.context.newUUID(), services_.clock.now());
    pair->setWordPairOfBusinessUUID(business->uuid());
    // The new pair goes to the end of the last selected business's array and becomes the only
    // selected pair.
    business->insertObjectInWordPairArrayAtIndex(pair, business->wordPairArray().size());
    selectedWordPairs = {pair};
    notify("wordPairs");
    return pair;
}

// Word pairs are only stamped deleted; the selection then moves to the last pair of the editor's
// business that is not deleted, or stays empty.
void CompanyController::deletedCurrentlySelectedWordPairs() {
    for (const auto& pair : selectedWordPairs) pair->setDeletedOn(services_.clock.now());
    selectedWordPairs.clear();
    if (!businessEditorSelection.empty()) {
        const auto& pairs = businessEditorSelection.back()->wordPairArray();
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
            if (!(*it)->deletedOn()) {
                selectedWordPairs = {*it};
                break;
            }
    }
    notify("wordPairs");
}

// ---- change follow-ups ------------------------------------------------------

void CompanyController::companyDidChange(DXCompany& company, std::string_view key) {
    // Name, kind and deletion changes redraw the list the company appears in; isActiveClient moves
    // a client between the active and inactive halves.
    if (key == "firstName" || key == "lastName" || key == "companyName" || key == "isCompany" || key == "deletedOn")
        notify(company.isBusiness() ? "businessMenu" : "clientList");
    if (key == "isActiveClient") notify("clientList");
    // During loading no caches are cleared; afterwards a business change clears the invoice caches
    // of all its clients, and a client change clears only its own.
    if (services_.finishedLoading) {
        if (company.isBusiness())
            company.invalidateInvoiceCachesForAllClients();
        else
            company.invalidateInvoiceCaches();
    }
}

void CompanyController::wordPairDidChange(DXBaseObject& record) {
    if (!services_.finishedLoading) return;
    // The cast holds because the tracker is attached only to companies' word-pair lists; pairs
    // without a business uuid, or whose business is not found, change nothing.
    auto& pair = static_cast<DXWordPair&>(record);
    if (!pair.wordPairOfBusinessUUID()) return;
    if (auto business = companyWithUUID(*pair.wordPairOfBusinessUUID())) business->invalidateInvoiceCachesForAllClients();
}

}  // namespace vantalo
