/*
 * Imports another program's books into the data set. It checks that the program is not running and
 * that its store exists and has a new enough schema, then reads the store and finds the firm's own
 * company. A UUID derived from that company is checked against existing companies, so the same
 * books are refused a second time. Within one undo group it then builds the business, applies the
 * program's preference file, and creates each customer with its invoices, line items, transactions
 * and one open invoice for services that are not yet billed. Templates are reloaded, the data is
 * saved and the invoices view is shown after the group closes.
 */
#include "exchange/ImportFromTabuletController.h"

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/AppController.h"
#include "formats/FileReading.h"
#include "formats/strings.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXTransaction.h"
#include "numbering/InvoiceNumbering.h"
#include "numbering/SchemeTokens.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"
#include "store/KeyedArchive.h"
#include "store/PropertyList.h"

namespace vantalo {

namespace {

namespace text = tabulettext;
namespace fs = std::filesystem;

// One cap serves both the file read and the property-list parser.
constexpr size_t kMaximumPreferenceFileBytes = 4 * 1024 * 1024;

using Plist = PlistPtr;

// Uses the variable only when it holds an absolute path, else HOME plus the fallback; with HOME
// unset the result is "/" plus the fallback, such as "/.config".
std::string environmentFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/" + fallbackBelowHome;
}

// The preference file: a property list (binary or XML), read within its limits.
// A file that is there but cannot be used is logged and changes nothing.
Plist readPreferences(const std::string& path, Logger& logger) {
    // A missing file returns nothing without a log entry; only a file that is there but unusable
    // is logged.
    std::error_code ec;
    if (!fs::exists(path, ec)) return nullptr;
    std::string error;
    // On failure readFileWithin leaves no bytes and fills error, which the log entry below shows.
    auto bytes = readFileWithin(path, kMaximumPreferenceFileBytes, &error);
    PropertyListLimits limits;
    limits.maxBytes = kMaximumPreferenceFileBytes;
    Plist prefs = bytes ? parsePropertyList(*bytes, &error, limits) : nullptr;
    // A file that parses but whose root is not a dictionary is treated as unreadable.
    if (prefs && plist_get_node_type(prefs.get()) != PLIST_DICT) {
        prefs.reset();
        error = "it is not a dictionary";
    }
    if (!prefs) logger.log(formatWithObjects(text::unreadablePreferences, {path, error}));
    return prefs;
}

// Returns nothing for a missing key, for a node that is not a string, or for text that is not
// valid UTF-8.
std::optional<std::string> preferenceText(plist_t prefs, const char* key) {
    plist_t node = plist_dict_get_item(prefs, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    uint64_t n = 0;
    // Takes the pointer and length together, so the text's length comes from the node rather than
    // from a terminator.
    const char* p = plist_get_string_ptr(node, &n);
    // Text that is not UTF-8 is not taken into the store.
    if (!p || !isValidUTF8(std::string_view(p, n))) return std::nullopt;
    return std::string(p, n);
}

// A decimal preference: an archived decimal, or (leniently) a plain number or text.
std::optional<Decimal> preferenceDecimal(plist_t prefs, const char* key) {
    plist_t node = plist_dict_get_item(prefs, key);
    if (!node) return std::nullopt;
    std::optional<Decimal> d;
    switch (plist_get_node_type(node)) {
        // An archived decimal: when unarchiving fails, d stays empty and the preference counts as
        // missing.
        case PLIST_DATA: {
            uint64_t n = 0;
            const char* p = plist_get_data_ptr(node, &n);
            if (p)
                if (auto v = KeyedArchive::unarchive(std::span(reinterpret_cast<const uint8_t*>(p), size_t(n))))
                    d = v->toDecimal();
            break;
        }
        // A real number is turned into a decimal through fromDouble.
        case PLIST_REAL: {
            double r = 0;
            plist_get_real_val(node, &r);
            d = Decimal::fromDouble(r);
            break;
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            d = Decimal(static_cast<int64_t>(u));
            break;
        }
        // Text goes through preferenceText, so text that is not UTF-8 or that does not parse as a
        // number gives nothing.
        case PLIST_STRING:
            if (auto t = preferenceText(prefs, key)) d = Decimal::parse(*t);
            break;
        default: break;
    }
    // A NaN from any branch counts as no value.
    if (d && d->isNaN()) return std::nullopt;
    return d;
}

// An unsigned node is taken directly; anything else goes through preferenceDecimal and toInt64, so
// a real or numeric text is accepted too.
std::optional<int64_t> preferenceInteger(plist_t prefs, const char* key) {
    plist_t node = plist_dict_get_item(prefs, key);
    if (!node) return std::nullopt;
    if (plist_get_node_type(node) == PLIST_UINT) {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return static_cast<int64_t>(u);
    }
    if (auto d = preferenceDecimal(prefs, key)) return d->toInt64();
    return std::nullopt;
}

// A boolean node is taken as it is; otherwise any non-zero integer means true, so the text "0"
// gives false and "2" gives true.
std::optional<bool> preferenceBool(plist_t prefs, const char* key) {
    plist_t node = plist_dict_get_item(prefs, key);
    if (!node) return std::nullopt;
    if (plist_get_node_type(node) == PLIST_BOOLEAN) {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    if (auto i = preferenceInteger(prefs, key)) return *i != 0;
    return std::nullopt;
}

// Keeps day counts within int32_t: 5000000000 becomes 2147483647.
int32_t clampedDays(int64_t days) { return int32_t(std::clamp<int64_t>(days, INT32_MIN, INT32_MAX)); }

// The cost of a service: time for rate type 2, a fixed amount for one piece, a
// product for any other quantity.
std::shared_ptr<DXInvoiceLineItem> lineItemFromService(const TabuletService& service, const DXInvoice& invoice,
                                                       Date now, bool& hadNote) {
    // The row takes its UUID from the invoice's context and is created at the service's creation
    // time, or now when it has none.
    auto row = std::make_shared<DXInvoiceLineItem>(newUUIDOf(invoice.context()), service.createdAt.value_or(now));
    row->setLineItemOfInvoiceUUID(invoice.uuid());
    if (service.createdAt) row->setCreatedOn(*service.createdAt);
    row->setDatePerformed(service.date);
    if (service.hourlyRate) row->setHourlyRate(*service.hourlyRate);
    // An empty note is skipped; hadNote is only ever set to true, so it collects across every call
    // of one import.
    if (service.notes && !service.notes->empty()) {
        row->setNote(*service.notes);
        hadNote = true;
    }
    row->setLineItemDescription(service.summary);
    if (service.taxable1) row->setTaxableForTax1(*service.taxable1);
    if (service.taxable2) row->setTaxableForTax2(*service.taxable2);
    if (service.totalTimeInSeconds)
        row->setTimeInSeconds(int32_t(std::clamp<int64_t>(*service.totalTimeInSeconds, 0, INT32_MAX)));
    // Rate type 2 wins over everything else; a quantity of exactly 1 makes a fixed cost, and any
    // other quantity, or none, makes a product carrying the flat fee as its cost.
    if (service.rateType == 2) {
        row->setCostType(costtype::time);
    } else if (service.quantityCount && *service.quantityCount == Decimal(1)) {
        row->setCostType(costtype::fixed);
        if (service.totalFlatFeeCost) row->setFixedCost(*service.totalFlatFeeCost);
    } else {
        row->setCostType(costtype::product);
        if (service.quantityCount) row->setQuantityOfProduct(*service.quantityCount);
        if (service.totalFlatFeeCost) row->setProductCost(*service.totalFlatFeeCost);
    }
    return row;
}

}  // namespace

// By default the running check looks the program's name up among the processes.
ImportFromTabuletController::ImportFromTabuletController(AppController& app)
    : applicationIsRunning([] { return processIsRunning(text::applicationName); }), app_(app) {}

std::string ImportFromTabuletController::tabuletApplicationSupportFolder() const {
    return environmentFolder("XDG_DATA_HOME", ".local/share") + "/Tabulet";
}

// A bundle setting that is empty, holds a '/' or starts with '.' is replaced by the default, so a
// value like "../x" cannot point the file outside the program's config folder.
std::string ImportFromTabuletController::tabuletPreferenceFile() const {
    std::string bundle = app_.services().settings.stringForKey(settingkey::tabuletBundleIdentifier);
    if (bundle.empty() || bundle.find('/') != std::string::npos || bundle.front() == '.')
        bundle = settingkey::defaultTabuletBundleIdentifier;
    return environmentFolder("XDG_CONFIG_HOME", ".config") + "/Tabulet/" + bundle + ".plist";
}

std::string ImportFromTabuletController::storePath() const {
    // A storeFile that is set overrides the default location.
    return storeFile ? *storeFile : tabuletApplicationSupportFolder() + "/" + text::storeFileName;
}

bool ImportFromTabuletController::processIsRunning(const std::string& name) {
    std::error_code ec;
    // The kernel keeps the first 15 bytes of a program's name.
    const std::string wanted = name.substr(0, 15);
    // When /proc cannot be listed, the loop has no entries and the answer is false.
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        // Only entries whose names are all digits are processes; other entries are skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        // A comm file that cannot be read gives no line and is skipped.
        if (std::getline(comm, line) && line == wanted) return true;
    }
    return false;
}

// Joins the filled address lines: "A", "", "B" becomes "A\nB"; no filled line gives an empty
// address.
std::string ImportFromTabuletController::addressForCompany(const TabuletCompany& c) {
    const std::optional<std::string>* lines[] = {&c.addressLine1, &c.addressLine2, &c.addressLine3, &c.addressLine4};
    auto filled = [&](size_t i) { return i < 4 && *lines[i] && !(*lines[i])->empty(); };
    // The filled lines, one per line: an empty line between two must not glue them.
    std::string address;
    for (size_t i = 0; i < 4; ++i) {
        if (!filled(i)) continue;
        if (!address.empty()) address += "\n";
        address += **lines[i];
    }
    return address;
}

// The last word of the attention text: "Ada King" gives "King", and a single word gives that word.
std::optional<std::string> ImportFromTabuletController::lastNameFromCompany(const TabuletCompany& c) {
    if (!c.attention || c.attention->empty()) return std::nullopt;
    size_t space = c.attention->rfind(' ');
    return space == std::string::npos ? *c.attention : c.attention->substr(space + 1);
}

// Everything before the last space: "Mary Ann Lee" gives "Mary Ann"; a single word gives nothing,
// so it becomes only a last name.
std::optional<std::string> ImportFromTabuletController::firstNameFromCompany(const TabuletCompany& c) {
    if (!c.attention || c.attention->empty()) return std::nullopt;
    size_t space = c.attention->rfind(' ');
    if (space == std::string::npos) return std::nullopt;
    return c.attention->substr(0, space);
}

Value ImportFromTabuletController::schemeElementFromFormatElement(const Value& element) {
    const ValueDictionary* token = element.dictionaryValue();
    // Elements that are not dictionaries, such as literal text, pass through unchanged.
    if (!token) return element;
    static const std::map<std::string, const char*, std::less<>> types = {
        {"client", tokentype::clientNumber}, {"global", tokentype::businessNumber}, {"name", tokentype::name},
        {"month", tokentype::month},         {"day", tokentype::day},               {"year", tokentype::year}};
    ValueDictionary converted = *token;
    // A known menu type becomes tokenType; menuType is removed even when its value is unknown,
    // which leaves that token without a type.
    if (auto menu = converted.find("menuType"); menu != converted.end()) {
        if (auto t = menu->second.textValue())
            if (auto type = types.find(*t); type != types.end()) converted["tokenType"] = Value(type->second);
        converted.erase(menu);
    }
    if (auto value = converted.find("tokenValue"); value != converted.end())
        if (auto t = value->second.textValue()) {
            const std::string prefix = "{{nextGlobalInvoiceNumber";
            // Only an exact match with one digit from 0 to 4 is renamed:
            // "{{nextGlobalInvoiceNumber3}}" becomes "{{nextBusinessInvoiceNumber3}}", while any
            // other token value stays as it was.
            if (t->size() == prefix.size() + 3 && t->compare(0, prefix.size(), prefix) == 0 &&
                (*t)[prefix.size()] >= '0' && (*t)[prefix.size()] <= '4' && t->substr(prefix.size() + 1) == "}}")
                value->second = Value("{{nextBusinessInvoiceNumber" + std::string(1, (*t)[prefix.size()]) + "}}");
        }
    // Every converted dictionary is marked as having a menu.
    converted["hasMenu"] = Value(true);
    return Value(std::move(converted));
}

std::string ImportFromTabuletController::importedBusinessUUID(const TabuletCompany& own) {
    // Two FNV-1a hashes over what identifies the firm in its books, shaped as a UUID
    // (version 8: made from data). A fixed function, so every run agrees.
    std::string key = "Tabulet books\x1f" + std::to_string(own.pk) + "\x1f" + own.name.value_or("") + "\x1f" +
                      own.emailAddress.value_or("") + "\x1f" + own.abbreviation.value_or("") + "\x1f" +
                      (own.createdAt ? std::to_string(own.createdAt->secondsSince1970) : std::string());
    auto fnv = [&key](uint64_t hash) {
        for (unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ULL;
        return hash;
    };
    // The same key is hashed from two starting values, giving the 128 bits of the UUID.
    uint64_t high = fnv(0xcbf29ce484222325ULL), low = fnv(0x84222325cbf29ce4ULL);
    // Puts 8 in the version digit, the first digit of the third group.
    high = (high & ~0xF000ULL) | 0x8000ULL;                      // version 8
    // Sets the top two bits of the fourth group to binary 10.
    low = (low & ~(0xC0ULL << 56)) | (0x80ULL << 56);            // the RFC variant
    char text[37];
    // Writes 8-4-4-4-12 upper-case hex digits from the high half and then the low half; the 37
    // bytes hold 36 characters plus the terminator.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", unsigned(high >> 32), unsigned(high >> 16 & 0xFFFF),
                  unsigned(high & 0xFFFF), unsigned(low >> 48), (unsigned long long)(low & 0xFFFFFFFFFFFFULL));
    return text;
}

void ImportFromTabuletController::applyPreferences(DXCompany& business) {
    // A preferenceFile that is set overrides the default location; with no usable file the
    // business keeps its values.
    Plist prefs = readPreferences(preferenceFile ? *preferenceFile : tabuletPreferenceFile(), app_.services().logger);
    if (!prefs) return;
    plist_t p = prefs.get();
    // Each value is applied only when its key is present and usable, and it overwrites what the
    // store gave: a footer preference replaces the company's footer text.
    if (auto footer = preferenceText(p, "DXAppWideDefaultFooterText")) business.setDefaultInvoiceFooter(*footer);
    if (auto rate = preferenceDecimal(p, "HourlyRate")) business.setDefaultHourlyRate(*rate);
    if (auto days = preferenceInteger(p, "DXDefaultInvoiceDueDateDays"))
        business.setDefaultDueDateIncrement(clampedDays(*days));
    if (auto label = preferenceText(p, "DXDefaultTaxLabel1")) business.setDefaultTax1Label(*label);
    if (auto label = preferenceText(p, "DXDefaultTaxLabel2")) business.setDefaultTax2Label(*label);
    if (auto rate = preferenceDecimal(p, "DXDefaultTaxRate1")) business.setDefaultTax1Rate(*rate);
    if (auto rate = preferenceDecimal(p, "DXDefaultTaxRate2")) business.setDefaultTax2Rate(*rate);
    if (auto cumulative = preferenceBool(p, "DXIsTax2CalculatedWithTax1"))
        business.setDefaultTax2Cumulative(*cumulative);
}

ImportFromTabuletController::Outcome ImportFromTabuletController::startImport() {
    AppServices& services = app_.services();
    UserInterface& ui = services.ui;
    // Cleared first, so the warnings describe only this run, even one that is refused.
    warnings.clear();

    if (ui.runAlert({text::importQuestion, text::importInformative, {text::import, text::cancel}}).buttonIndex != 0)
        return Outcome::Cancelled;
    // Asks again for as long as the program runs; only the Continue button checks again, and
    // without a check function this step is skipped.
    while (applicationIsRunning && applicationIsRunning()) {
        Alert question{text::pleaseQuit, text::pleaseQuitInformative, {text::continueButton, text::cancel}};
        question.identifier = text::pleaseQuitQuestion;
        if (chosenButton(question, ui.runAlert(question)) != text::continueButton) return Outcome::Cancelled;
    }
    const std::string path = storePath();
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        ui.runAlert({text::noDatabase, formatWithObjects(text::noDatabaseInformative, {path}), {text::ok}});
        return Outcome::Refused;
    }
    // A version of 0 or less means it could not be found and gets its own message; versions up to
    // 7 are refused as too old.
    int64_t version = schemaVersionOfStore(path);
    if (version <= 0 || version <= 7) {
        ui.runAlert({text::cannotImport, version <= 0 ? text::unknownVersion : text::oldVersion, {text::ok}});
        return Outcome::Refused;
    }

    // Every return from here on hides the progress first.
    ui.showProgress(text::progressTitle, text::progressMessage, 0);
    std::string error;
    auto data = TabuletStore::read(path, error);
    const TabuletCompany* own = nullptr;
    if (data)
        for (const auto& company : data->companies)
            if (!company.isCustomer) own = &company;  // the last of them
    if (!data || !own) {
        ui.hideProgress();
        // When the store was read but holds no firm of its own, the alert says so; otherwise it
        // shows the read error.
        ui.runAlert({text::cannotOpen, data ? text::noBusiness : error, {text::ok}, false, Alert::Style::Critical});
        return Outcome::Refused;
    }
    // The same books have the same identity here: imported once, they are refused
    // the second time (a retry after a failure that did import must not double them).
    const std::string businessUUID = importedBusinessUUID(*own);
    // Checked before any record is made, so a refused repeat changes nothing in the data set.
    if (auto earlier = app_.companyController().companyWithUUID(businessUUID)) {
        ui.hideProgress();
        ui.runAlert({text::cannotImport,
                     formatWithObjects(text::alreadyImported, {earlier->displayName().value_or(businessUUID)}),
                     {text::ok}});
        return Outcome::Refused;
    }
    // The reader's warnings are kept for the caller and logged.
    warnings = data->warnings;
    for (const auto& w : warnings) services.logger.log(w);

    const Date now = services.clock.now();
    UndoManager& undo = app_.undoManager();
    // Every record from here until the group ends is one undo step.
    undo.beginUndoGrouping();
    const RecordContext* context = &app_.recordContext();

    // The business.
    auto business = std::make_shared<DXCompany>(businessUUID, now);
    business->setContext(context);
    business->setIsBusiness(true);
    // Prepared first; the setters below then overwrite whatever of these fields it filled.
    app_.companyController().prepareNewBusiness(*business);
    business->setAbbreviation(own->abbreviation);
    business->setAddressBookID(own->addressBookUniqueID);
    business->setShouldSyncWithAddressBook(false);
    business->setAddressStreet(addressForCompany(*own));
    business->setFirstName(firstNameFromCompany(*own));
    business->setLastName(lastNameFromCompany(*own));
    if (own->createdAt) business->setCreatedOn(*own->createdAt);
    if (own->defaultInvoiceDueDate) business->setDefaultDueDateIncrement(clampedDays(*own->defaultInvoiceDueDate));
    if (own->defaultInvoiceDueOnReciept) business->setDefaultDueOnReceipt(*own->defaultInvoiceDueOnReciept);
    business->setEmailAddress(own->emailAddress);
    business->setDefaultInvoiceFooter(own->footerText);
    if (own->logoImage) business->setBusinessLogo(own->logoImage);
    business->setCompanyName(own->name);
    // The app data's next number, set further down, takes precedence over this one when both
    // exist.
    if (own->nextInvoiceNumber) business->setNextInvoiceNumber(*own->nextInvoiceNumber);
    business->setPhoneNumber(own->phoneNumber);
    business->setWebsiteURL(own->webAddress);
    app_.companyController().insertObjectInCompaniesAtIndex(business, app_.companyController().companies().size());

    // The invoice number scheme.
    if (data->appData) {
        if (data->appData->invoiceNumberFormat) {
            ValueList scheme;
            for (const auto& element : *data->appData->invoiceNumberFormat)
                scheme.push_back(schemeElementFromFormatElement(element));
            business->setInvoiceNumberSchemeMutableArray(std::move(scheme));
        }
        if (data->appData->nextInvoiceNumber) business->setNextInvoiceNumber(*data->appData->nextInvoiceNumber);
    }
    applyPreferences(*business);

    // The clients with their invoices.
    bool anyNote = false;
    InvoiceViewController& invoiceList = app_.invoiceController();
    TransactionViewController& transactionList = app_.transactionController();
    // Books a transaction of the client against the invoice, noting the invoice's number, or an
    // empty one when it has none.
    auto book = [&](const DXInvoice& invoice, const DXCompany& client, const char* type, const Decimal& value,
                    std::optional<Date> date) {
        auto t = std::make_shared<DXTransaction>(context->newUUID(), now);
        t->setTransactionOfClientUUID(client.uuid());
        t->setTransactionType(type);
        t->setTransactionValue(value);
        t->setTransactionDate(date);
        t->setTransactionRelatedToInvoiceUUID(invoice.uuid());
        t->setTransactionNote(formatWithObjects(text::transactionNote, {invoice.invoiceNumber().value_or("")}));
        transactionList.addTransaction(t);
    };
    // Customers are taken in the store's order; the firm's own company is skipped.
    for (const auto& source : data->companies) {
        if (!source.isCustomer) continue;
        auto client = std::make_shared<DXCompany>(context->newUUID(), now);
        client->setContext(context);
        client->setClientOfBusinessUUID(business->uuid());
        client->setAbbreviation(source.abbreviation);
        client->setAddressBookID(source.addressBookUniqueID);
        client->setShouldSyncWithAddressBook(false);
        client->setAddressStreet(addressForCompany(source));
        client->setFirstName(firstNameFromCompany(source));
        client->setLastName(lastNameFromCompany(source));
        if (source.createdAt) client->setCreatedOn(*source.createdAt);
        if (source.defaultHourlyRate) client->setDefaultHourlyRate(*source.defaultHourlyRate);
        // The source has no mileage cost, so each client copies the business's.
        client->setDefaultMileageCost(business->defaultMileageCost());
        if (source.defaultInvoiceDueDate) client->setDefaultDueDateIncrement(clampedDays(*source.defaultInvoiceDueDate));
        if (source.defaultInvoiceDueOnReciept) client->setDefaultDueOnReceipt(*source.defaultInvoiceDueOnReciept);
        client->setEmailAddress(source.emailAddress);
        client->setDefaultInvoiceFooter(source.footerText);
        if (source.isTax2CalculatedWithTax1) client->setDefaultTax2Cumulative(*source.isTax2CalculatedWithTax1);
        client->setCompanyName(source.name);
        if (source.nextInvoiceNumber) client->setNextInvoiceNumber(*source.nextInvoiceNumber);
        client->setPhoneNumber(source.phoneNumber);
        client->setDefaultTax1Label(source.taxLabel1);
        client->setDefaultTax2Label(source.taxLabel2);
        if (source.taxRate1) client->setDefaultTax1Rate(*source.taxRate1);
        if (source.taxRate2) client->setDefaultTax2Rate(*source.taxRate2);
        client->setWebsiteURL(source.webAddress);
        app_.companyController().insertObjectInCompaniesAtIndex(client, app_.companyController().companies().size());

        // The UUIDs of services already put on an invoice, so the open invoice leaves them out.
        std::set<std::string> carried;
        for (const auto& tabuletInvoice : source.invoices) {
            auto invoice = std::make_shared<DXInvoice>(context->newUUID(), now);
            invoice->setContext(context);
            invoice->setInvoiceOfClientUUID(client->uuid());
            // Every imported invoice starts published and is marked paid only below.
            invoice->setStatus(invoicetext::published);
            if (tabuletInvoice.createdAt) invoice->setCreatedOn(*tabuletInvoice.createdAt);
            invoice->setSentDate(tabuletInvoice.date);
            invoice->setDueDate(tabuletInvoice.dueDate);
            if (tabuletInvoice.dueOnReceipt) invoice->setDueOnReceipt(*tabuletInvoice.dueOnReceipt);
            invoice->setInvoiceNumber(tabuletInvoice.invoiceNumber);
            if (tabuletInvoice.isTax2CalculatedWithTax1)
                invoice->setTax2Cumulative(*tabuletInvoice.isTax2CalculatedWithTax1);
            invoice->setTax1Label(tabuletInvoice.taxLabel1);
            invoice->setTax2Label(tabuletInvoice.taxLabel2);
            if (tabuletInvoice.taxRate1) invoice->setTax1Rate(*tabuletInvoice.taxRate1);
            if (tabuletInvoice.taxRate2) invoice->setTax2Rate(*tabuletInvoice.taxRate2);
            invoice->setMessage(tabuletInvoice.message);
            for (const auto& service : tabuletInvoice.services) {
                invoice->addLineItem(lineItemFromService(service, *invoice, now, anyNote));
                if (service.uuid) carried.insert(*service.uuid);
            }
            // Booked after the line items are added, so the charge is the invoice's full total,
            // dated when it was sent.
            book(*invoice, *client, transactiontext::charge, invoice->totalCost(), invoice->sentDate());
            // A payment is booked only when it is above zero; the status becomes paid when, after
            // that, nothing remains due.
            if (tabuletInvoice.totalPaid && *tabuletInvoice.totalPaid > Decimal(0)) {
                book(*invoice, *client, transactiontext::payment, *tabuletInvoice.totalPaid, tabuletInvoice.paidOn);
                if (!(invoice->totalDue() > Decimal(0))) invoice->setStatus(invoicetext::paid);
            }
            invoiceList.addInvoice(invoice);
        }

        // What the client was to be billed for, on no invoice yet.
        auto open = std::make_shared<DXInvoice>(context->newUUID(), now);
        open->setContext(context);
        open->setInvoiceOfClientUUID(client->uuid());
        open->setDueOnReceipt(client->defaultDueOnReceipt());
        open->setTax1Label(client->defaultTax1Label());
        open->setTax1Rate(client->defaultTax1Rate());
        open->setTax2Label(client->defaultTax2Label());
        open->setTax2Rate(client->defaultTax2Rate());
        open->setTax2Cumulative(client->defaultTax2Cumulative());
        // A service without a UUID always goes here; one with a UUID goes here only when no
        // invoice carried it.
        for (const auto& service : source.services)
            if (!service.uuid || !carried.count(*service.uuid))
                open->addLineItem(lineItemFromService(service, *open, now, anyNote));
        // An open invoice with no line items is dropped and never added.
        if (open->countOfLineItemArray() > 0) {
            // Tabulet's own numbers may already hold the one the counters give; a
            // counter at its largest value leaves the invoice without a number.
            if (auto number = drawInvoiceNumber(*client, now, invoiceList.invoiceNumbersInUse(*client, nullptr)))
                open->setInvoiceNumber(*number);
            invoiceList.addInvoice(open);
        }
    }

    app_.companyController().setActiveBusiness(business);
    // Turns the line-item notes setting on when any imported row got a note; it never turns it
    // off.
    if (anyNote) services.settings.setValueForKey(settingkey::showLineItemNotes, Value(true));
    // The action name is set only when not undoing, just before the group closes.
    if (!undo.isUndoing()) undo.setActionName(text::importActionName);
    undo.endUndoGrouping();

    // The templates give the new business its word pairs and reports.
    if (app_.reloadTemplates) app_.reloadTemplates();
    // Saved only after the undo group is closed and the templates are reloaded.
    app_.save();
    ui.hideProgress();
    app_.selectedMainView = text::invoicesView;
    // Listeners learn of the view change only when one is set.
    if (app_.companyController().onChange) app_.companyController().onChange("mainView");
    ui.runAlert({text::finished, text::finishedInformative, {text::close}});
    return Outcome::Imported;
}

}  // namespace vantalo
