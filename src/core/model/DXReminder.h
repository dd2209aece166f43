#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formats/Decimal.h"
#include "formats/OptionalDate.h"
#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"

namespace vantalo {

class DXCompany;
class DXInvoice;
struct RecordContext;

namespace remindertext {
inline constexpr const char* createReminder = "Create Reminder";
inline constexpr const char* deleteReminder = "Delete Reminder";
// The word pairs a reminder prints by its level: "Reminder1Title", "Reminder1Text", ...
inline constexpr const char* titleLabel = "Reminder%dTitle";
inline constexpr const char* textLabel = "Reminder%dText";
}  // namespace remindertext

// A reminder sent for an overdue invoice: its level (1 to 3), when it was sent,
// the fee it charged (booked as a charge on the client's balance, whose uuid it
// keeps) and the new date the invoice is due by. Stored in a table of its own
// beside the record tables, made by the first save that writes a reminder, so
// the schema version and older copies of the program stay as they are.
class DXReminder : public DXBaseObject {
public:
    DXReminder(std::string_view uuid, Date now);

    static constexpr int kHighestLevel = 3;

    const std::optional<std::string>& reminderOfInvoiceUUID() const { return reminderOfInvoiceUUID_; }
    void setReminderOfInvoiceUUID(std::optional<std::string> v) { reminderOfInvoiceUUID_ = std::move(v); }
    int32_t reminderLevel() const { return reminderLevel_; }
    void setReminderLevel(int32_t v) { setObserved(reminderLevel_, v, "reminderLevel"); }
    Date reminderDate() const { return reminderDate_; }
    void setReminderDate(Date v) { setObserved(reminderDate_, v, "reminderDate"); }
    Decimal reminderFee() const { return reminderFee_; }
    void setReminderFee(Decimal v) { setObserved(reminderFee_, v, "reminderFee"); }
    std::optional<Date> reminderDueDate() const { return reminderDueDate_.get(); }
    void setReminderDueDate(std::optional<Date> v) { setObserved(reminderDueDate_, v, "reminderDueDate"); }
    const std::optional<std::string>& reminderChargeUUID() const { return reminderChargeUUID_; }
    void setReminderChargeUUID(std::optional<std::string> v) {
        setObserved(reminderChargeUUID_, std::move(v), "reminderChargeUUID");
    }

    std::shared_ptr<DXInvoice> invoice() const;
    std::shared_ptr<DXCompany> business() const;
    // Deleted by its own mark or with its invoice.
    bool isDeleted() const override;

    // Display texts for reminder themes.
    std::string reminderDateUsingFormatter() const;
    std::string reminderDueDateUsingFormatter() const;
    std::string reminderFeeUsingFormatter() const;
    // The business's word pairs for this level; empty when it has none.
    std::string reminderTitle() const;
    std::string reminderText() const;

    void setContext(const RecordContext* context) { context_ = context; }
    const RecordContext* context() const { return context_; }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXReminder"; }
    static const RecordMapping<DXReminder>& mapping();
    static const TableSpec& table();
    // "create table if not exists …": the table is made when first written to.
    static std::string createTableIfMissingStatement();

private:
    std::string label(const char* format) const;

    std::optional<std::string> reminderOfInvoiceUUID_;
    int32_t reminderLevel_ = 1;
    Date reminderDate_;
    Decimal reminderFee_;
    OptionalDate reminderDueDate_;
    std::optional<std::string> reminderChargeUUID_;
    const RecordContext* context_ = nullptr;
};

}  // namespace vantalo
