/*
 * Handles reminder records for invoices, stored in invoice_reminders. Each reminder reaches its
 * invoice and that invoice's business through the RecordContext set by setContext. Dates and the
 * fee are formatted for the user's locale taken from that context. The title and text come from
 * the business's labels, chosen by reminder level. propertyTable exposes the stored fields and the
 * derived display values. mapping binds the same fields to kColumns, and
 * createTableIfMissingStatement adds "if not exists" so the table can be made on first write.
 */
#include "model/DXReminder.h"

#include <array>
#include <cstdio>

#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDateFormatter.h"
#include "formats/UserFormatters.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/RecordContext.h"

namespace vantalo {

namespace {
// The array size is fixed at 11, so adding a column means raising the size as well as adding the
// entry.
const std::array<ColumnSpec, 11> kColumns = {{
    {"uuid", "text"},
    {"deletedOn", "real"},
    {"createdOn", "real"},
    {"updatedOn", "real"},
    {"hasChangedSinceSync", "integer"},
    {"reminderOfInvoiceUUID", "text"},
    {"reminderLevel", "integer"},
    {"reminderDate", "real"},
    {"reminderFee", "text"},
    {"reminderDueDate", "real"},
    {"reminderChargeUUID", "text"},
}};
const TableSpec kTable{"invoice_reminders", kColumns};
}  // namespace

// reminderDate starts at now, while the due date and the other optional fields start empty.
DXReminder::DXReminder(std::string_view uuid, Date now) : DXBaseObject(uuid, now), reminderDate_(now) {}

std::shared_ptr<DXInvoice> DXReminder::invoice() const {
    // This returns null when there is no context, no invoice store, or no invoice uuid.
    if (!context_ || !context_->invoices || !reminderOfInvoiceUUID_) return nullptr;
    return context_->invoices->invoiceWithUUID(*reminderOfInvoiceUUID_);
}

std::shared_ptr<DXCompany> DXReminder::business() const {
    auto i = invoice();
    return i ? i->business() : nullptr;
}

bool DXReminder::isDeleted() const {
    if (deletedOn_) return true;
    auto i = invoice();
    // A reminder whose invoice cannot be found is not treated as deleted. Only an invoice that is
    // found and marked deleted carries the reminder with it.
    return i && i->isDeleted();
}

std::string DXReminder::reminderDateUsingFormatter() const {
    return userDateFormatter(userLocaleOf(context_)).stringFromDate(reminderDate_);
}

std::string DXReminder::reminderDueDateUsingFormatter() const {
    // Without a due date this gives an empty string rather than formatting an empty date.
    if (!reminderDueDate_) return {};
    return userDateFormatter(userLocaleOf(context_)).stringFromDate(*reminderDueDate_);
}

std::string DXReminder::reminderFeeUsingFormatter() const {
    return userCurrencyFormatter(userLocaleOf(context_)).stringFromDecimal(reminderFee_);
}

std::string DXReminder::label(const char* format) const {
    auto b = business();
    if (!b) return {};
    char name[32];
    // The level is formatted into the label name. For example, level 2 with "Reminder%dTitle"
    // gives "Reminder2Title". snprintf cuts off any name longer than 31 characters.
    std::snprintf(name, sizeof name, format, int(reminderLevel_));
    auto labels = b->labels();
    auto it = labels.find(name);
    // A missing label gives an empty string, the same as having no business.
    return it == labels.end() ? std::string() : it->second;
}

std::string DXReminder::reminderTitle() const { return label(remindertext::titleLabel); }
std::string DXReminder::reminderText() const { return label(remindertext::textLabel); }

const PropertyTable& DXReminder::propertyTable() const {
    static const PropertyTable table = [] {
        using R = DXReminder;
        PropertyTable t;
        t.inherit(basePropertyTable());
        t.property<R>("reminderOfInvoiceUUID", &R::reminderOfInvoiceUUID, &R::setReminderOfInvoiceUUID);
        t.property<R>("reminderLevel", &R::reminderLevel, &R::setReminderLevel);
        t.property<R>("reminderDate", &R::reminderDate, &R::setReminderDate);
        t.property<R>("reminderFee", &R::reminderFee, &R::setReminderFee);
        t.property<R>("reminderDueDate", &R::reminderDueDate, &R::setReminderDueDate);
        t.property<R>("reminderChargeUUID", &R::reminderChargeUUID, &R::setReminderChargeUUID);
        // This exposes the invoice as an object reference; the reference is null when the invoice
        // is not found.
        t.derived<R>("invoice", [](const R& r) { return Value(ObjectRef(r.invoice())); });
        t.derived<R>("reminderDateUsingFormatter", &R::reminderDateUsingFormatter);
        t.derived<R>("reminderDueDateUsingFormatter", &R::reminderDueDateUsingFormatter);
        t.derived<R>("reminderFeeUsingFormatter", &R::reminderFeeUsingFormatter);
        t.derived<R>("reminderTitle", &R::reminderTitle);
        t.derived<R>("reminderText", &R::reminderText);
        return t;
    }();
    return table;
}

const RecordMapping<DXReminder>& DXReminder::mapping() {
    using R = DXReminder;
    using M = RecordMapping<DXReminder>;
    static const M m(kTable, {M::column("uuid", &R::uuid_), M::column("deletedOn", &R::deletedOn_),
                              M::column("createdOn", &R::createdOn_), M::column("updatedOn", &R::updatedOn_),
                              M::column("hasChangedSinceSync", &R::hasChangedSinceSync_),
                              M::column("reminderOfInvoiceUUID", &R::reminderOfInvoiceUUID_),
                              M::column("reminderLevel", &R::reminderLevel_),
                              M::column("reminderDate", &R::reminderDate_),
                              M::column("reminderFee", &R::reminderFee_),
                              M::column("reminderDueDate", &R::reminderDueDate_),
                              M::column("reminderChargeUUID", &R::reminderChargeUUID_)});
    return m;
}

const TableSpec& DXReminder::table() { return kTable; }

std::string DXReminder::createTableIfMissingStatement() {
    std::string create = kTable.createStatement();
    // The substring keeps the rest of the statement from its leading space. For example, "create
    // table invoice_reminders (…)" becomes "create table if not exists invoice_reminders (…)".
    // This assumes createStatement starts with exactly "create table".
    return "create table if not exists" + create.substr(std::string("create table").size());
}

}  // namespace vantalo
