#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Decimal.h"
#include "model/DXWordPair.h"
#include "store/DXBaseObject.h"
#include "store/SideFields.h"
#include "store/RecordList.h"
#include "store/RecordMapping.h"

namespace vantalo {

class DXTransaction;
struct AddressBookCard;
struct RecordContext;

namespace companytext {
inline constexpr const char* newCompanyName = "New Company";
inline constexpr const char* noCompanyName = "<no company name>";
inline constexpr const char* defaultTemplateName = "Redur Odiz";
inline constexpr const char* createWordPair = "Create Word Pair";
inline constexpr const char* deleteWordPair = "Delete Word Pair";
}  // namespace companytext

// A business (isBusiness) or a client of a business: one record kind for both
// sides of the billing relation.
class DXCompany : public DXBaseObject {
public:
    DXCompany(std::string_view uuid, Date now);

    // Stored fields. Observed setters tell the owner; the rest are plain.
    int64_t version() const { return version_; }
    void setVersion(int64_t v) { version_ = v; }
    void incrementVersion() { ++version_; }
    bool shouldSyncWithAddressBook() const { return shouldSyncWithAddressBook_; }
    void setShouldSyncWithAddressBook(bool v);
    const std::optional<std::string>& addressBookID() const { return addressBookID_; }
    void setAddressBookID(std::optional<std::string> v) { setObserved(addressBookID_, std::move(v), "addressBookID"); }
    const std::optional<std::string>& firstName() const { return firstName_; }
    void setFirstName(std::optional<std::string> v) { setObserved(firstName_, std::move(v), "firstName"); }
    const std::optional<std::string>& lastName() const { return lastName_; }
    void setLastName(std::optional<std::string> v) { setObserved(lastName_, std::move(v), "lastName"); }
    const std::optional<std::string>& companyName() const { return companyName_; }
    void setCompanyName(std::optional<std::string> v) { setObserved(companyName_, std::move(v), "companyName"); }
    const std::optional<std::string>& abbreviation() const { return abbreviation_; }
    void setAbbreviation(std::optional<std::string> v) { setObserved(abbreviation_, std::move(v), "abbreviation"); }
    bool isCompany() const { return isCompany_; }
    void setIsCompany(bool v) { setObserved(isCompany_, v, "isCompany"); }
    const std::optional<std::string>& phoneNumber() const { return phoneNumber_; }
    void setPhoneNumber(std::optional<std::string> v) { setObserved(phoneNumber_, std::move(v), "phoneNumber"); }
    const std::optional<std::string>& emailAddress() const { return emailAddress_; }
    void setEmailAddress(std::optional<std::string> v) { setObserved(emailAddress_, std::move(v), "emailAddress"); }
    const std::optional<std::string>& websiteURL() const { return websiteURL_; }
    void setWebsiteURL(std::optional<std::string> v) { setObserved(websiteURL_, std::move(v), "websiteURL"); }
    const std::optional<std::string>& addressStreet() const { return addressStreet_; }
    void setAddressStreet(std::optional<std::string> v) { setObserved(addressStreet_, std::move(v), "addressStreet"); }
    const std::optional<std::string>& addressCity() const { return addressCity_; }
    void setAddressCity(std::optional<std::string> v) { setObserved(addressCity_, std::move(v), "addressCity"); }
    const std::optional<std::string>& addressState() const { return addressState_; }
    void setAddressState(std::optional<std::string> v) { setObserved(addressState_, std::move(v), "addressState"); }
    const std::optional<std::string>& addressZipcode() const { return addressZipcode_; }
    void setAddressZipcode(std::optional<std::string> v) {
        setObserved(addressZipcode_, std::move(v), "addressZipcode");
    }
    const std::optional<std::string>& addressCountryCode() const { return addressCountryCode_; }
    void setAddressCountryCode(std::optional<std::string> v) {
        setObserved(addressCountryCode_, std::move(v), "addressCountryCode");
    }
    const std::optional<std::string>& addressCountryKey() const { return addressCountryKey_; }
    void setAddressCountryKey(std::optional<std::string> v) {
        setObserved(addressCountryKey_, std::move(v), "addressCountryKey");
    }
    bool isBusiness() const { return isBusiness_; }
    void setIsBusiness(bool v) { setObserved(isBusiness_, v, "isBusiness"); }
    bool isActiveClient() const { return isActiveClient_; }
    void setIsActiveClient(bool v) { setObserved(isActiveClient_, v, "isActiveClient"); }
    const std::optional<std::string>& clientOfBusinessUUID() const { return clientOfBusinessUUID_.get(); }
    void setClientOfBusinessUUID(std::optional<std::string> v) { clientOfBusinessUUID_ = std::move(v); }
    const Decimal& defaultHourlyRate() const { return defaultHourlyRate_; }
    void setDefaultHourlyRate(Decimal v) { setObserved(defaultHourlyRate_, v, "defaultHourlyRate"); }
    int32_t defaultDueDateIncrement() const { return defaultDueDateIncrement_; }
    void setDefaultDueDateIncrement(int32_t v) { setObserved(defaultDueDateIncrement_, v, "defaultDueDateIncrement"); }
    bool defaultDueOnReceipt() const { return defaultDueOnReceipt_; }
    void setDefaultDueOnReceipt(bool v) { setObserved(defaultDueOnReceipt_, v, "defaultDueOnReceipt"); }
    const std::optional<std::string>& defaultTax1Label() const { return defaultTax1Label_; }
    void setDefaultTax1Label(std::optional<std::string> v) {
        setObserved(defaultTax1Label_, std::move(v), "defaultTax1Label");
    }
    const std::optional<std::string>& defaultTax2Label() const { return defaultTax2Label_; }
    void setDefaultTax2Label(std::optional<std::string> v) {
        setObserved(defaultTax2Label_, std::move(v), "defaultTax2Label");
    }
    const Decimal& defaultTax1Rate() const { return defaultTax1Rate_; }
    void setDefaultTax1Rate(Decimal v) { setObserved(defaultTax1Rate_, v, "defaultTax1Rate"); }
    const Decimal& defaultTax2Rate() const { return defaultTax2Rate_; }
    void setDefaultTax2Rate(Decimal v) { setObserved(defaultTax2Rate_, v, "defaultTax2Rate"); }
    bool defaultTax2Cumulative() const { return defaultTax2Cumulative_; }
    void setDefaultTax2Cumulative(bool v) { setObserved(defaultTax2Cumulative_, v, "defaultTax2Cumulative"); }
    const Decimal& defaultMileageCost() const { return defaultMileageCost_; }
    void setDefaultMileageCost(Decimal v) { setObserved(defaultMileageCost_, v, "defaultMileageCost"); }
    const std::optional<std::string>& defaultInvoiceFooter() const { return defaultInvoiceFooter_; }
    void setDefaultInvoiceFooter(std::optional<std::string> v) {
        setObserved(defaultInvoiceFooter_, std::move(v), "defaultInvoiceFooter");
    }
    int64_t nextInvoiceNumber() const { return nextInvoiceNumber_; }
    void setNextInvoiceNumber(int64_t v) { setObserved(nextInvoiceNumber_, v, "nextInvoiceNumber"); }
    const std::optional<std::string>& defaultTemplate() const { return defaultTemplate_; }
    void setDefaultTemplate(std::optional<std::string> v) {
        setObserved(defaultTemplate_, std::move(v), "defaultTemplate");
    }

    // The invoice-number scheme: texts and token dictionaries. One observed field:
    // each edit below is a change of the whole list (undone as one, the owner told
    // the old list), as a token field sets its whole content.
    const ValueList& invoiceNumberSchemeMutableArray() const { return invoiceNumberScheme_; }
    void setInvoiceNumberSchemeMutableArray(ValueList scheme);
    void insertObjectInInvoiceNumberSchemeAtIndex(Value element, size_t index);
    void removeObjectFromInvoiceNumberSchemeAtIndex(size_t index);
    void replaceObjectInInvoiceNumberSchemeAtIndex(size_t index, Value element);
    // The elements joined: texts as they are, tokens by their tokenValue.
    std::string invoiceNumberSchemeString() const;
    // The scheme string holds a "%" (a date token, or a literal percent sign).
    bool invoiceNumberSchemeContainsDateElement() const;

    // The logo: an image file's bytes (PNG, JPEG, TIFF or PDF), or none.
    const std::optional<Bytes>& businessLogo() const { return businessLogo_; }
    void setBusinessLogo(std::optional<Bytes> logo);

    // Copies the linked card's contact data (the "work" entry of each list, else
    // the primary one); an absent card value clears its field.
    void updateContactInfoFromAddressBookCard();
    void copyContactInfoFromCard(const AddressBookCard& card);

    // Relations, found through the context.
    bool isClient() const { return !isBusiness_; }
    std::shared_ptr<DXCompany> business() const;
    std::vector<std::shared_ptr<DXCompany>> clients() const;
    std::vector<std::shared_ptr<DXCompany>> sortedClients() const;
    bool isDeleted() const override;

    // Names and display.
    std::optional<std::string> fullName() const;
    bool useCompanyNameAsDisplayName() const { return isCompany_; }
    std::optional<std::string> sourceListDescription() const;
    std::optional<std::string> displayName() const { return sourceListDescription(); }
    std::string description() const;

    // What templates read.
    bool hasLogo() const { return businessLogo_.has_value(); }
    bool businessLogoIsPDF() const;
    int64_t businessLogoWidth() const;
    int64_t businessLogoHeight() const;
    std::string logoCachePath() const;
    std::string pathToLogoCache() const;
    bool hasTaxLabelForSlot(int slot) const;
    bool hasTaxLabel1() const { return hasTaxLabelForSlot(1); }
    bool hasTaxLabel2() const { return hasTaxLabelForSlot(2); }
    std::string footerTextAsHTML() const;
    std::string mailingAddressAsHTML() const;
    std::string otherContactInfoAsHTML() const;

    // Word pairs of a business; list changes are undoable through the context, and
    // reach the save while the business is in its controller's list (which
    // attaches this list to the word pairs' tracker).
    const std::vector<std::shared_ptr<DXWordPair>>& wordPairArray() const { return wordPairs_.records(); }
    RecordList<DXWordPair>& wordPairList() { return wordPairs_; }
    void setWordPairArray(std::vector<std::shared_ptr<DXWordPair>> pairs);
    void insertObjectInWordPairArrayAtIndex(std::shared_ptr<DXWordPair> pair, size_t index);
    void removeObjectFromWordPairArrayAtIndex(size_t index);
    std::map<std::string, std::string> labels() const;

    // A client's balance (payments minus charges) from the transaction registry;
    // none for a business. A business's transactions: those of its clients.
    std::optional<Decimal> clientBalance() const;
    std::vector<std::shared_ptr<DXTransaction>> transactions() const;
    // Tells listeners that clientBalance changed.
    void clientBalanceDidChange() const;

    bool clientHasOverdueInvoices() const { return clientHasOverdueInvoices_; }
    void updateOverdueInvoicesFlag();
    void invalidateInvoiceCaches() const;
    void invalidateInvoiceCachesForAllClients() const;

    // Given to the word pairs too.
    void setContext(const RecordContext* context);
    const RecordContext* context() const { return context_; }

    // Electronic-invoice fields, kept in the side table and saved with the row.
    const SideFields& sideFields() const { return sideFields_; }
    std::optional<std::string> sideField(std::string_view key) const { return sideFields_.get(key); }
    void setSideField(std::string_view key, std::optional<std::string> value) {
        setObservedSideField(*this, sideFields_, key, std::move(value));
    }
    // A loaded row: no owner is told, the record stays clean.
    void loadSideField(std::string_view key, std::string value) { sideFields_.set(key, std::move(value)); }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXCompany"; }
    static const RecordMapping<DXCompany>& mapping();
    static std::string newTableSQLiteCommand();

    // Loads every company row; undecodable blobs leave their field empty and log.
    static std::vector<std::shared_ptr<DXCompany>> loadCompaniesFromDB(DXDatabase& db, Date now,
                                                                       const RecordContext* context);

private:
    void writeLogoCache() const;

    int64_t version_ = 0;
    bool shouldSyncWithAddressBook_ = false;
    std::optional<std::string> addressBookID_, firstName_, lastName_;
    std::optional<std::string> companyName_ = std::string(companytext::newCompanyName);
    std::optional<std::string> abbreviation_;
    bool isCompany_ = true;
    std::optional<std::string> phoneNumber_, emailAddress_, websiteURL_, addressStreet_, addressCity_, addressState_,
        addressZipcode_, addressCountryCode_, addressCountryKey_;
    bool isBusiness_ = false;
    std::optional<Bytes> businessLogo_;
    bool isActiveClient_ = true;
    SparseText clientOfBusinessUUID_;
    Decimal defaultHourlyRate_ = Decimal(75);
    int32_t defaultDueDateIncrement_ = 14;
    bool defaultDueOnReceipt_ = true;
    std::optional<std::string> defaultTax1Label_, defaultTax2Label_;
    Decimal defaultTax1Rate_, defaultTax2Rate_;
    bool defaultTax2Cumulative_ = false;
    Decimal defaultMileageCost_;
    std::optional<std::string> defaultInvoiceFooter_;
    int64_t nextInvoiceNumber_ = 1001;
    ValueList invoiceNumberScheme_;
    std::optional<std::string> defaultTemplate_ = std::string(companytext::defaultTemplateName);

    RecordList<DXWordPair> wordPairs_;
    bool clientHasOverdueInvoices_ = false;
    const RecordContext* context_ = nullptr;
    SideFields sideFields_;
};

}  // namespace vantalo
