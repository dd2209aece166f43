/*
 * DXCompany is a company record that acts either as a business or as a client linked to one
 * through clientOfBusinessUUID. It holds contact, address, tax and invoicing defaults as observed
 * fields, plus an archived invoice number scheme, a logo and a list of word pairs. Owners,
 * clients, balances, transactions and address book cards are not stored here. They are fetched
 * through the RecordContext given to setContext, so these lookups return empty results until a
 * context is attached. propertyTable exposes fields and derived values by key, mapping ties fields
 * to database columns, and loading sets the context before columns are read and then rewrites each
 * logo cache file.
 */
#include "model/DXCompany.h"

#include "store/RemovedRecords.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "formats/ImageInfo.h"
#include "formats/strings.h"
#include "model/EInvoiceFields.h"
#include "model/ReminderSettings.h"
#include "model/CompanyArchives.h"
#include "platform/AddressBook.h"
#include "model/DXTransaction.h"
#include "model/DXWordPair.h"
#include "model/RecordContext.h"
#include "platform/FileOps.h"
#include "platform/RandomSource.h"
#include "platform/Logger.h"
#include "platform/UndoManager.h"
#include "store/Schema.h"

namespace vantalo {

namespace {

// One hooks object, carrying the word pair create and delete actions, is built once and shared by
// every company's word pair list.
std::shared_ptr<const RecordList<DXWordPair>::Hooks> wordPairHooks() {
    static const auto hooks = [] {
        RecordList<DXWordPair>::Hooks h;
        h.insertAction = companytext::createWordPair;
        h.removeAction = companytext::deleteWordPair;
        return std::make_shared<const RecordList<DXWordPair>::Hooks>(std::move(h));
    }();
    return hooks;
}

}  // namespace

// The word pair list is tied to this company, the word pair column mapping and the shared hooks at
// construction.
DXCompany::DXCompany(std::string_view uuid, Date now)
    : DXBaseObject(uuid, now), wordPairs_(*this, DXWordPair::mapping(), wordPairHooks()) {}

// Hands the context's undo manager and removed-record store to the word pair list, or nulls when
// the context is cleared. It then sets the same context on every current pair, so the company and
// its pairs never disagree.
void DXCompany::setContext(const RecordContext* context) {
    context_ = context;
    wordPairs_.setServices(context ? &context->undoManager : nullptr, context ? &context->removedRecords : nullptr);
    for (const auto& p : wordPairs_) p->setContext(context);
}

// Turning sync on pulls the linked card at once; turning it off leaves the copied fields as they
// are.
void DXCompany::setShouldSyncWithAddressBook(bool v) {
    setObserved(shouldSyncWithAddressBook_, v, "shouldSyncWithAddressBook");
    if (v) updateContactInfoFromAddressBookCard();
}

void DXCompany::updateContactInfoFromAddressBookCard() {
    // Does nothing without a linked card ID, a context or an address book in it.
    if (!addressBookID_ || !context_ || !context_->addressBook) return;
    auto card = context_->addressBook->cardWithUniqueId(*addressBookID_);
    if (card) copyContactInfoFromCard(*card);
}

// Every setter is called even when the card has no value, so a missing entry clears the matching
// field instead of keeping the old one. chosen takes the value of the entry that
// preferring("work") returns, or nothing if it returns none.
void DXCompany::copyContactInfoFromCard(const AddressBookCard& card) {
    auto chosen = [](const auto& list) -> std::optional<std::string> {
        const auto* entry = list.preferring("work");
        return entry ? std::optional<std::string>(entry->value) : std::nullopt;
    };
    setCompanyName(card.organization);
    setAbbreviation(card.nickname);
    setFirstName(card.firstName);
    setLastName(card.lastName);
    setEmailAddress(chosen(card.emails));
    setWebsiteURL(chosen(card.urls));
    setPhoneNumber(chosen(card.phones));
    const AddressBookAddress* address = card.addresses.preferring("work");
    setAddressStreet(address ? address->street : std::nullopt);
    setAddressCity(address ? address->city : std::nullopt);
    setAddressState(address ? address->state : std::nullopt);
    setAddressZipcode(address ? address->postalCode : std::nullopt);
    setAddressCountryKey(address ? address->country : std::nullopt);
    setAddressCountryCode(address ? address->countryCode : std::nullopt);
    setIsCompany(card.showsAsCompany);
}

// An equal scheme returns early, so it is neither announced to observers nor marked as changed.
void DXCompany::setInvoiceNumberSchemeMutableArray(ValueList scheme) {
    if (scheme == invoiceNumberScheme_) return;
    setObserved(invoiceNumberScheme_, std::move(scheme), "invoiceNumberSchemeMutableArray");
    // Also while loading or outside any list: a scheme put right then must be written.
    setHasChangedSinceSave(true);
}

void DXCompany::insertObjectInInvoiceNumberSchemeAtIndex(Value element, size_t index) {
    // Edits work on a copy and go through the setter, so observers and the changed flag see every
    // edit.
    ValueList scheme = invoiceNumberScheme_;
    // An index past the end is clamped, so the element is appended: inserting at 9 into a
    // 3-element scheme puts it at index 3.
    scheme.insert(scheme.begin() + long(std::min(index, scheme.size())), std::move(element));
    setInvoiceNumberSchemeMutableArray(std::move(scheme));
}

void DXCompany::removeObjectFromInvoiceNumberSchemeAtIndex(size_t index) {
    // Out-of-range indexes are ignored, as in replace below.
    if (index >= invoiceNumberScheme_.size()) return;
    ValueList scheme = invoiceNumberScheme_;
    scheme.erase(scheme.begin() + long(index));
    setInvoiceNumberSchemeMutableArray(std::move(scheme));
}

void DXCompany::replaceObjectInInvoiceNumberSchemeAtIndex(size_t index, Value element) {
    if (index >= invoiceNumberScheme_.size()) return;
    ValueList scheme = invoiceNumberScheme_;
    scheme[index] = std::move(element);
    setInvoiceNumberSchemeMutableArray(std::move(scheme));
}

// Text elements are joined as they are and dictionary tokens by their tokenValue text; any other
// element adds nothing. Example: ["INV-", {tokenValue: "%Y"}] gives "INV-%Y".
std::string DXCompany::invoiceNumberSchemeString() const {
    std::string text;
    for (const Value& element : invoiceNumberScheme_) {
        if (auto t = element.textValue()) {
            text += *t;
        } else if (auto d = element.dictionaryValue()) {
            auto it = d->find("tokenValue");
            if (it != d->end())
                if (auto v = it->second.textValue()) text += *v;
        }
    }
    return text;
}

bool DXCompany::invoiceNumberSchemeContainsDateElement() const {
    // Any '%' in the joined text counts, whether it came from a plain text element or a token.
    return invoiceNumberSchemeString().find('%') != std::string::npos;
}

void DXCompany::setBusinessLogo(std::optional<Bytes> logo) {
    setObserved(businessLogo_, std::move(logo), "businessLogo");
    // The cache file is rewritten after each change. writeLogoCache returns early for a cleared
    // logo, so an earlier file stays on disk.
    writeLogoCache();
}

// A business never has an owner. A client looks its owner up by UUID in the context's company
// store, which may return null.
std::shared_ptr<DXCompany> DXCompany::business() const {
    if (isBusiness_ || !clientOfBusinessUUID_ || !context_ || !context_->companies) return nullptr;
    return context_->companies->companyWithUUID(*clientOfBusinessUUID_);
}

std::vector<std::shared_ptr<DXCompany>> DXCompany::clients() const {
    // Only a business has clients, looked up by its own UUID.
    if (!isBusiness_ || !context_ || !context_->companies) return {};
    return context_->companies->clientsOfBusinessWithUUID(uuid_);
}

std::vector<std::shared_ptr<DXCompany>> DXCompany::sortedClients() const {
    auto list = clients();
    // Stable, so clients with equal names keep the store's order. A missing display name sorts as
    // the empty string, before any named client.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->displayName().value_or("") < b->displayName().value_or("");
    });
    return list;
}

// A client also counts as deleted when its owning business has a deletion date, unless the owner
// found is this very record.
bool DXCompany::isDeleted() const {
    if (deletedOn_) return true;
    if (isBusiness_) return false;
    auto owner = business();
    return owner && owner.get() != this && owner->deletedOn().has_value();
}

std::optional<std::string> DXCompany::fullName() const {
    // The first name gets a trailing space even without a last name, so "Ann" alone gives "Ann ".
    // With neither name, the result is no value.
    std::string name;
    if (firstName_) name = *firstName_ + " ";
    if (lastName_) name += *lastName_;
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> DXCompany::sourceListDescription() const {
    // In company mode a missing company name yields the no-company-name placeholder text rather
    // than no value.
    if (useCompanyNameAsDisplayName()) return companyName_ ? *companyName_ : std::string(companytext::noCompanyName);
    return fullName();
}

std::string DXCompany::description() const { return companyName_.value_or("(null)") + " " + objectDescription(); }

bool DXCompany::businessLogoIsPDF() const {
    return businessLogo_ && imageKindOf(*businessLogo_) == ImageKind::PDF;
}

// Points are rounded half up to whole numbers, so 72.5 becomes 73. An image whose size cannot be
// read gives 0.
int64_t DXCompany::businessLogoWidth() const {
    if (!businessLogo_) return 0;
    auto size = imageSizeInPoints(*businessLogo_);
    return size ? int64_t(size->width + 0.5) : 0;
}

int64_t DXCompany::businessLogoHeight() const {
    if (!businessLogo_) return 0;
    auto size = imageSizeInPoints(*businessLogo_);
    return size ? int64_t(size->height + 0.5) : 0;
}

// The extension follows the logo's kind, so a PDF logo and a PNG logo of the same company use
// different file names.
std::string DXCompany::logoCachePath() const {
    std::string folder = context_ ? context_->applicationSupportFolder : std::string();
    return folder + "/" + uuid_ + (businessLogoIsPDF() ? ".pdf" : ".png");
}

std::string DXCompany::pathToLogoCache() const {
    // A changing query keeps a renderer from showing a stale cached image.
    uint32_t number = context_ && context_->random ? context_->random->next() % 9999999 : 0;
    return logoCachePath() + "?" + std::to_string(number);
}

void DXCompany::writeLogoCache() const {
    // Skipped with no logo, context, file service or support folder, so the cache file only
    // appears once all of them are set.
    if (!businessLogo_ || !context_ || !context_->fileOps || context_->applicationSupportFolder.empty()) return;
    std::error_code ec;
    // A directory error is not checked here; if the folder is missing, the atomic write below
    // fails and that failure is logged.
    std::filesystem::create_directories(context_->applicationSupportFolder, ec);
    std::string path = logoCachePath();
    std::string error;
    // A renderer reading the cache meanwhile sees the old logo or the new one, never half.
    if (!context_->fileOps->writeFileAtomically(path, *businessLogo_, error) && context_->logger)
        context_->logger->log("Could not write the logo cache " + path);
}

bool DXCompany::hasTaxLabelForSlot(int slot) const {
    // Slots other than 1 and 2 have no label, and an empty label counts as none.
    const auto& label = slot == 1 ? defaultTax1Label_ : slot == 2 ? defaultTax2Label_ : std::optional<std::string>();
    return label && !label->empty();
}

std::string DXCompany::footerTextAsHTML() const {
    // With no footer the result is empty; otherwise newlines become <br /> breaks.
    if (!defaultInvoiceFooter_) return "";
    return replaceNewLinesWithBRs(*defaultInvoiceFooter_);
}

std::string DXCompany::mailingAddressAsHTML() const {
    // Each part is HTML-escaped before joining, and newlines inside parts become breaks in the
    // final pass.
    auto esc = [](const std::optional<std::string>& v) { return v ? escapedForHTML(*v) : std::string(); };
    std::string html;
    if (addressStreet_) html += esc(addressStreet_);
    html += "<br />";
    // City, state and zip share one line, each followed by its separator only when it has text:
    // city "A", no state and zip "1" gives "A, 1".
    if (addressCity_ || addressState_ || addressZipcode_) {
        std::string city = esc(addressCity_), state = esc(addressState_), zip = esc(addressZipcode_);
        if (!city.empty()) html += city + ", ";
        if (!state.empty()) html += state + " ";
        if (!zip.empty()) html += zip;
        html += "<br />";
    }
    if (addressCountryKey_) html += esc(addressCountryKey_);
    html += "</p>";
    return replaceNewLinesWithBRs(html);
}

namespace {

bool isLinkableURL(std::string_view url) {
    std::string lower;
    for (char c : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
}

}  // namespace

std::string DXCompany::otherContactInfoAsHTML() const {
    // Escaped so that imported contact data cannot inject markup into an invoice.
    std::string html = "<p class=\"contactinfo\">";
    if (phoneNumber_) html += escapedForHTML(*phoneNumber_) + "<br />";
    if (emailAddress_) {
        std::string e = escapedForHTML(*emailAddress_);
        // The same escaped address serves as both the link target and the link text.
        html += "<a href=\"mailto:" + e + "\">" + e + "</a><br />";
    }
    if (websiteURL_) {
        // Only web and mail addresses become links: a javascript: or data: URL from a
        // contact card must never turn into something a click runs.
        std::string w = escapedForHTML(*websiteURL_);
        if (isLinkableURL(*websiteURL_))
            html += "<a href=\"" + w + "\">" + w + "</a><br />";
        else
            html += w + "<br />";
    }
    html += "</p>";
    // Missing fields can leave runs of breaks. Triples are collapsed first, then pairs: four
    // breaks become two after the first pass and one after the second.
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        std::string out;
        size_t pos = 0;
        for (size_t at; (at = s.find(from, pos)) != std::string::npos; pos = at + from.size())
            out.append(s, pos, at - pos).append(to);
        return out.append(s, pos);
    };
    html = replaceAll(html, "<br /><br /><br />", "<br />");
    return replaceAll(html, "<br /><br />", "<br />");
}

void DXCompany::setWordPairArray(std::vector<std::shared_ptr<DXWordPair>> pairs) {
    // Pairs get this company's context before the list takes them, as in the single insert below.
    for (auto& p : pairs) p->setContext(context_);
    wordPairs_.replace(std::move(pairs));
}

void DXCompany::insertObjectInWordPairArrayAtIndex(std::shared_ptr<DXWordPair> pair, size_t index) {
    // A null pair is ignored.
    if (!pair) return;
    pair->setContext(context_);
    wordPairs_.insert(std::move(pair), index);
}

void DXCompany::removeObjectFromWordPairArrayAtIndex(size_t index) { wordPairs_.remove(index); }

// The map comes from labelsOfWordPairs over the current word pairs.
std::map<std::string, std::string> DXCompany::labels() const { return labelsOfWordPairs(wordPairs_.records()); }

void DXCompany::updateOverdueInvoicesFlag() {
    // Reset first, so a business, or a company without a context callback, reads false.
    clientHasOverdueInvoices_ = false;
    if (context_ && context_->clientHasOverdueInvoice && isClient())
        clientHasOverdueInvoices_ = context_->clientHasOverdueInvoice(*this);
}

std::optional<Decimal> DXCompany::clientBalance() const {
    // No value for a business or without a transaction store in the context.
    if (isBusiness_ || !context_ || !context_->transactions) return std::nullopt;
    return context_->transactions->balanceOfClient(*this);
}

std::vector<std::shared_ptr<DXTransaction>> DXCompany::transactions() const {
    if (!isBusiness_ || !context_ || !context_->transactions) return {};
    // If the store returns no result, an empty list is used.
    return context_->transactions->transactionsOfBusinessWithUUID(uuid_).value_or(
        std::vector<std::shared_ptr<DXTransaction>>{});
}

void DXCompany::clientBalanceDidChange() const {
    // Only announces the change through the context callback; clientBalance is derived, so no
    // field changes here.
    if (context_ && context_->didChangeValueForKey) context_->didChangeValueForKey(*this, "clientBalance");
}

void DXCompany::invalidateInvoiceCaches() const {
    // Only clients have invoice caches; for a business, invalidateInvoiceCachesForAllClients
    // reaches them through each client.
    if (isBusiness_ || !context_ || !context_->invalidateInvoiceCachesOfClient) return;
    context_->invalidateInvoiceCachesOfClient(*this);
}

void DXCompany::invalidateInvoiceCachesForAllClients() const {
    if (!isBusiness_) return;
    for (const auto& client : clients()) client->invalidateInvoiceCaches();
}

const PropertyTable& DXCompany::propertyTable() const {
    // Built once on first use and shared by every company. Stored properties have a getter and a
    // setter, and three also have a range check: version within 0..UINT32_MAX, and the due-date
    // increment and next invoice number at least 0. Derived entries have only a getter.
    static const PropertyTable table = [] {
        using C = DXCompany;
        PropertyTable t;
        t.inherit(basePropertyTable());
        t.property<C>("version", &C::version, &C::setVersion, between<int64_t>(0, UINT32_MAX));
        t.property<C>("shouldSyncWithAddressBook", &C::shouldSyncWithAddressBook, &C::setShouldSyncWithAddressBook);
        t.property<C>("addressBookID", &C::addressBookID, &C::setAddressBookID);
        t.property<C>("firstName", &C::firstName, &C::setFirstName);
        t.property<C>("lastName", &C::lastName, &C::setLastName);
        t.property<C>("companyName", &C::companyName, &C::setCompanyName);
        t.property<C>("abbreviation", &C::abbreviation, &C::setAbbreviation);
        t.property<C>("isCompany", &C::isCompany, &C::setIsCompany);
        t.property<C>("phoneNumber", &C::phoneNumber, &C::setPhoneNumber);
        t.property<C>("emailAddress", &C::emailAddress, &C::setEmailAddress);
        t.property<C>("websiteURL", &C::websiteURL, &C::setWebsiteURL);
        t.property<C>("addressStreet", &C::addressStreet, &C::setAddressStreet);
        t.property<C>("addressCity", &C::addressCity, &C::setAddressCity);
        t.property<C>("addressState", &C::addressState, &C::setAddressState);
        t.property<C>("addressZipcode", &C::addressZipcode, &C::setAddressZipcode);
        t.property<C>("addressCountryCode", &C::addressCountryCode, &C::setAddressCountryCode);
        t.property<C>("addressCountryKey", &C::addressCountryKey, &C::setAddressCountryKey);
        t.property<C>("isBusiness", &C::isBusiness, &C::setIsBusiness);
        t.property<C>("businessLogo", &C::businessLogo, &C::setBusinessLogo);
        t.property<C>("isActiveClient", &C::isActiveClient, &C::setIsActiveClient);
        t.property<C>("clientOfBusinessUUID", &C::clientOfBusinessUUID, &C::setClientOfBusinessUUID);
        t.property<C>("defaultHourlyRate", &C::defaultHourlyRate, &C::setDefaultHourlyRate);
        t.property<C>("defaultDueDateIncrement", &C::defaultDueDateIncrement, &C::setDefaultDueDateIncrement,
                      atLeast<int32_t>(0));
        t.property<C>("defaultDueOnReceipt", &C::defaultDueOnReceipt, &C::setDefaultDueOnReceipt);
        t.property<C>("defaultTax1Label", &C::defaultTax1Label, &C::setDefaultTax1Label);
        t.property<C>("defaultTax2Label", &C::defaultTax2Label, &C::setDefaultTax2Label);
        t.property<C>("defaultTax1Rate", &C::defaultTax1Rate, &C::setDefaultTax1Rate);
        t.property<C>("defaultTax2Rate", &C::defaultTax2Rate, &C::setDefaultTax2Rate);
        t.property<C>("defaultTax2Cumulative", &C::defaultTax2Cumulative, &C::setDefaultTax2Cumulative);
        t.property<C>("defaultMileageCost", &C::defaultMileageCost, &C::setDefaultMileageCost);
        t.property<C>("defaultInvoiceFooter", &C::defaultInvoiceFooter, &C::setDefaultInvoiceFooter);
        t.property<C>("nextInvoiceNumber", &C::nextInvoiceNumber, &C::setNextInvoiceNumber, atLeast<int64_t>(0));
        t.property<C>("invoiceNumberSchemeMutableArray", &C::invoiceNumberSchemeMutableArray,
                      &C::setInvoiceNumberSchemeMutableArray);
        t.property<C>("defaultTemplate", &C::defaultTemplate, &C::setDefaultTemplate);

        t.derived<C>("isClient", &C::isClient);
        t.derived<C>("invoiceNumberSchemeString", &C::invoiceNumberSchemeString);
        t.derived<C>("invoiceNumberSchemeContainsDateElement", &C::invoiceNumberSchemeContainsDateElement);
        t.derived<C>("fullName", &C::fullName);
        t.derived<C>("useCompanyNameAsDisplayName", &C::useCompanyNameAsDisplayName);
        t.derived<C>("sourceListDescription", &C::sourceListDescription);
        t.derived<C>("displayName", &C::displayName);
        t.derived<C>("description", &C::description);
        t.derived<C>("hasLogo", &C::hasLogo);
        t.derived<C>("businessLogoIsPDF", &C::businessLogoIsPDF);
        t.derived<C>("businessLogoWidth", &C::businessLogoWidth);
        t.derived<C>("businessLogoHeight", &C::businessLogoHeight);
        t.derived<C>("pathToLogoCache", &C::pathToLogoCache);
        t.derived<C>("hasTaxLabel1", &C::hasTaxLabel1);
        t.derived<C>("hasTaxLabel2", &C::hasTaxLabel2);
        t.derived<C>("footerTextAsHTML", &C::footerTextAsHTML);
        t.derived<C>("mailingAddressAsHTML", &C::mailingAddressAsHTML);
        t.derived<C>("otherContactInfoAsHTML", &C::otherContactInfoAsHTML);
        t.derived<C>("clientHasOverdueInvoices", &C::clientHasOverdueInvoices);
        t.derived<C>("clientBalance", &C::clientBalance);
        // Relations are returned as ValueLists of ObjectRef, so they can be read by key like any
        // other value.
        t.derived<C>("transactions", [](const C& c) {
            ValueList list;
            for (auto& t : c.transactions()) list.emplace_back(ObjectRef(t));
            return Value(list);
        });
        t.derived<C>("business", [](const C& c) -> Value { return Value(ObjectRef(c.business())); });
        t.derived<C>("clients", [](const C& c) {
            ValueList list;
            for (auto& client : c.clients()) list.emplace_back(ObjectRef(client));
            return Value(list);
        });
        t.derived<C>("sortedClients", [](const C& c) {
            ValueList list;
            for (auto& client : c.sortedClients()) list.emplace_back(ObjectRef(client));
            return Value(list);
        });
        t.derived<C>("labels", [](const C& c) {
            ValueDictionary d;
            for (auto& [k, v] : c.labels()) d.emplace(k, Value(v));
            return Value(d);
        });
        // E-invoice and reminder properties are added after the company's own entries.
        einvoicefield::addCompanyProperties<C>(t);
        reminderfield::addBusinessProperties<C>(t);
        return t;
    }();
    return table;
}

// Built once. Each column maps to a field by name, and the two archived columns go through the
// CompanyArchives encoders and decoders instead of a plain column binding.
const RecordMapping<DXCompany>& DXCompany::mapping() {
    using C = DXCompany;
    using M = RecordMapping<DXCompany>;
    static const M m(
        schema::companies,
        {M::column("uuid", &C::uuid_),
         M::column("shouldSyncWithAddressBook", &C::shouldSyncWithAddressBook_),
         M::column("addressBookID", &C::addressBookID_),
         M::column("firstName", &C::firstName_),
         M::column("lastName", &C::lastName_),
         M::column("companyName", &C::companyName_),
         M::column("isCompany", &C::isCompany_),
         M::column("phoneNumber", &C::phoneNumber_),
         M::column("emailAddress", &C::emailAddress_),
         M::column("websiteURL", &C::websiteURL_),
         M::column("addressStreet", &C::addressStreet_),
         M::column("addressCity", &C::addressCity_),
         M::column("addressState", &C::addressState_),
         M::column("addressZipcode", &C::addressZipcode_),
         M::column("addressCountryCode", &C::addressCountryCode_),
         M::column("addressCountryKey", &C::addressCountryKey_),
         M::column("isActiveClient", &C::isActiveClient_),
         M::column("isBusiness", &C::isBusiness_),
         M::column("deletedOn", &C::deletedOn_),
         M::column("clientOfBusinessUUID", &C::clientOfBusinessUUID_),
         M::column("version", &C::version_),
         M::column("hasChangedSinceSync", &C::hasChangedSinceSync_),
         M::column("defaultHourlyRate", &C::defaultHourlyRate_),
         M::column("defaultDueDateIncrement", &C::defaultDueDateIncrement_),
         M::column("defaultDueOnReceipt", &C::defaultDueOnReceipt_),
         M::column("defaultTax1Label", &C::defaultTax1Label_),
         M::column("defaultTax2Label", &C::defaultTax2Label_),
         M::column("defaultTax1Rate", &C::defaultTax1Rate_),
         M::column("defaultTax2Rate", &C::defaultTax2Rate_),
         M::column("defaultTax2Cumulative", &C::defaultTax2Cumulative_),
         M::column("defaultMileageCost", &C::defaultMileageCost_),
         M::column("abbreviation", &C::abbreviation_),
         M::column("nextInvoiceNumber", &C::nextInvoiceNumber_),
         M::Field{"invoiceNumberSchemeData",
                  [](const C& c) { return Value(encodeInvoiceNumberScheme(c.invoiceNumberScheme_)); },
                  [](C& c, const SqlResultSet& rs, int i) {
                      // An empty or unreadable blob leaves an empty scheme.
                      c.invoiceNumberScheme_ = decodeInvoiceNumberScheme(
                          rs.dataNoCopyForColumnIndex(i), c.context_ ? c.context_->logger : nullptr);
                  }},
         M::column("defaultInvoiceFooter", &C::defaultInvoiceFooter_),
         M::Field{"logoData", [](const C& c) { return Value(encodeLogo(c.businessLogo_)); },
                  [](C& c, const SqlResultSet& rs, int i) {
                      auto blob = rs.dataNoCopyForColumnIndex(i);
                      // An empty logo column keeps whatever logo the record already had.
                      if (blob.empty()) return;
                      c.businessLogo_ = decodeLogo(blob, c.context_ ? c.context_->logger : nullptr);
                  }},
         M::column("createdOn", &C::createdOn_),
         M::column("updatedOn", &C::updatedOn_),
         M::column("defaultTemplate", &C::defaultTemplate_)});
    return m;
}

// The CREATE statement comes from schema::companies, the same schema the mapping reads and writes.
std::string DXCompany::newTableSQLiteCommand() { return schema::companies.createStatement(); }

std::vector<std::shared_ptr<DXCompany>> DXCompany::loadCompaniesFromDB(DXDatabase& db, Date now,
                                                                        const RecordContext* context) {
    // Records get their context before their columns are read, so a damaged blob
    // is logged; a loaded logo rebuilds its cache file.
    auto records = mapping().loadFromDB(db, now, [context](DXCompany& c) { c.setContext(context); },
                                     context ? context->random : nullptr);
    // Runs after the whole load, when each record already has its context, so writeLogoCache can
    // reach the file service and folder.
    for (auto& c : records)
        if (c->businessLogo_) c->writeLogoCache();
    return records;
}

}  // namespace vantalo
