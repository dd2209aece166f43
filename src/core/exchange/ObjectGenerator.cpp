/*
 * Builds a made-up data set from GeneratorCounts and installs it in place of the current one. It
 * creates businesses, each with expense categories, expenses and clients, and each client gets
 * to-dos and paid invoices with line items and a charge and payment per invoice. dataSetHoldsData
 * reports whether the current set has anything beyond a single untouched default company.
 * replaceDataSet first builds every record in local vectors, then empties the controllers and
 * installs the new arrays with undo registration off. totalRecords counts exactly the records
 * replaceDataSet creates.
 */
#include "exchange/ObjectGenerator.h"

#include <algorithm>

#include "app/AppController.h"
#include "controllers/ReportViewController.h"
#include "controllers/ToDoViewController.h"
#include "formats/strings.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXToDoItem.h"
#include "model/DXTransaction.h"
#include "numbering/SchemeTokens.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "store/DXDatabase.h"
#include "store/LocalStore.h"
#include "store/Schema.h"

namespace vantalo {

namespace {

namespace text = objectgeneratortext;

// Seconds in one day; every generated date is moved back or forward in whole days.
constexpr double kDay = 86400;

// For example, numbered("Client", 7) gives "Client 7".
std::string numbered(const char* prefix, int64_t n) { return std::string(prefix) + " " + std::to_string(n); }

// The contact data every generated company shares.
void fillContact(DXCompany& company) {
    company.setAddressStreet(std::string("100 Main Street\nSuite 200"));
    company.setAddressCity(std::string("Springfield"));
    company.setAddressState(std::string("IL"));
    company.setAddressZipcode(std::string("62701"));
    company.setAddressCountryKey(std::string("USA"));
    company.setPhoneNumber(std::string("217-555-0100"));
    company.setEmailAddress(std::string("office@example.com"));
    company.setWebsiteURL(std::string("https://example.com"));
}

}  // namespace

// Each invoice brings its line items and two transactions; each client brings its to-dos and
// invoices; each business brings its clients, categories and expenses. Example: 2 businesses, 3
// clients, 4 to-dos, 5 invoices, 6 items, 2 categories, 10 expenses gives 9 per invoice, 50 per
// client, 163 per business, 326 in all.
int64_t GeneratorCounts::totalRecords() const {
    int64_t perInvoice = 1 + items + 2;
    int64_t perClient = 1 + toDos + invoices * perInvoice;
    int64_t perBusiness = 1 + clients * perClient + categories + expenses;
    return businesses * perBusiness;
}

ObjectGenerator::ObjectGenerator(AppController& app) : app_(app) {}

// Companies are counted first, then the other arrays, before an empty company list returns false.
// So with no companies but some stray to-do the result is still true.
bool ObjectGenerator::dataSetHoldsData() const {
    const auto& companies = app_.companyController().companies();
    if (companies.size() > 1) return true;
    if (!app_.toDoViewController().toDos().empty() || !app_.invoiceController().invoices().empty() ||
        !app_.invoiceController().lineItemBlueprintArray().empty() ||
        !app_.transactionController().transactionArray().empty() || !app_.expenseController().expenseArray().empty())
        return true;
    if (companies.empty()) return false;
    const DXCompany& only = *companies.front();
    // With one company and nothing else, it counts as data once its name differs from the
    // new-company default or any contact field or logo is set.
    return only.companyName() != companytext::newCompanyName || only.firstName() || only.lastName() ||
           only.emailAddress() || only.addressStreet() || only.phoneNumber() || only.businessLogo();
}

void ObjectGenerator::replaceDataSet(const GeneratorCounts& counts) {
    AppServices& services = app_.services();
    const Date now = services.clock.now();
    // Every company and invoice is given this context, and every record takes its uuid from it.
    const RecordContext* context = &app_.recordContext();

    std::vector<std::shared_ptr<DXCompany>> companies;
    std::vector<std::shared_ptr<DXExpenseCategory>> categories;
    std::vector<std::shared_ptr<DXExpense>> expenses;
    std::vector<std::shared_ptr<DXToDoItem>> toDos;
    std::vector<std::shared_ptr<DXInvoice>> invoices;
    std::vector<std::shared_ptr<DXTransaction>> transactions;
    // Clients are DXCompany records too, so each business adds itself plus its clients to this
    // vector.
    companies.reserve(size_t(counts.businesses * (1 + counts.clients)));
    categories.reserve(size_t(counts.businesses * counts.categories));
    expenses.reserve(size_t(counts.businesses * counts.expenses));
    toDos.reserve(size_t(counts.businesses * counts.clients * counts.toDos));
    invoices.reserve(size_t(counts.businesses * counts.clients * counts.invoices));
    // Two transactions per invoice: a charge and a payment.
    transactions.reserve(invoices.capacity() * 2);

    // Each business numbers its invoices with a scheme holding only the business-number token.
    const ValueList scheme = {*schemeToken(tokentype::businessNumber, 0)};
    const Decimal mileage = *Decimal::parse("0.55");
    const Decimal rate(75);
    // These counters run across all businesses, so names stay unique in the whole set. With 3
    // clients per business, the second business's first client is "Client 4".
    int64_t clientNumber = 0, toDoNumber = 0, invoiceNumber = 0, itemNumber = 0, categoryNumber = 0,
            expenseNumber = 0;

    for (int64_t b = 1; b <= counts.businesses; ++b) {
        auto business = std::make_shared<DXCompany>(context->newUUID(), now);
        business->setContext(context);
        business->setIsBusiness(true);
        business->setCompanyName(numbered("Business", b));
        business->setFirstName(std::string("Pat"));
        business->setLastName(numbered("Owner", b));
        fillContact(*business);
        business->setInvoiceNumberSchemeMutableArray(scheme);
        business->setDefaultMileageCost(mileage);
        if (counts.tax1) {
            business->setDefaultTax1Label(counts.tax1->label);
            business->setDefaultTax1Rate(counts.tax1->rate);
        }
        if (counts.tax2) {
            business->setDefaultTax2Label(counts.tax2->label);
            business->setDefaultTax2Rate(counts.tax2->rate);
        }
        companies.push_back(business);

        std::vector<std::shared_ptr<DXExpenseCategory>> own;
        for (int64_t k = 0; k < counts.categories; ++k) {
            auto category = std::make_shared<DXExpenseCategory>(context->newUUID(), now);
            category->setName(numbered("Expense Category", ++categoryNumber));
            category->setExpenseCategoryOfBusinessUUID(business->uuid());
            own.push_back(category);
            categories.push_back(category);
        }
        for (int64_t e = 0; e < counts.expenses; ++e) {
            auto expense = std::make_shared<DXExpense>(context->newUUID(), now);
            expense->setExpenseOfBusinessUUID(business->uuid());
            // Expenses go round the business's own categories. With 3 categories, expense 4 falls
            // in the second one. With no categories, expenses get none.
            if (!own.empty()) expense->setCategoryUUID(own[size_t(e) % own.size()]->uuid());
            expense->setNote(numbered("Expense", ++expenseNumber));
            // Costs cycle through 10 to 99; expense 95 costs 15.
            expense->setFixedCost(Decimal(int64_t(10 + e % 90)));
            // Dates go back up to 729 days; expense 730 wraps round to today.
            expense->setDate(now.addingSeconds(-double(e % 730) * kDay));
            expenses.push_back(expense);
        }

        // All invoices of this business, across its clients, take consecutive numbers from this
        // counter; the last value is written back to the business after its clients.
        int64_t nextBusinessNumber = business->nextInvoiceNumber();
        for (int64_t c = 0; c < counts.clients; ++c) {
            auto client = std::make_shared<DXCompany>(context->newUUID(), now);
            client->setContext(context);
            client->setClientOfBusinessUUID(business->uuid());
            client->setCompanyName(numbered("Client", ++clientNumber));
            client->setFirstName(std::string("Sam"));
            client->setLastName(numbered("Contact", clientNumber));
            fillContact(*client);
            // The client copies these defaults from the business by key, whatever they hold, so
            // takeDefaultsFromClient gives each invoice the business's rates and taxes.
            for (const char* field : {"defaultHourlyRate", "defaultMileageCost", "defaultTax1Label", "defaultTax1Rate",
                                      "defaultTax2Label", "defaultTax2Rate"})
                client->setValueForKey(field, business->valueForKey(field));
            companies.push_back(client);

            for (int64_t t = 0; t < counts.toDos; ++t) {
                auto toDo = std::make_shared<DXToDoItem>(context->newUUID(), now);
                toDo->setTodoOfClientUUID(client->uuid());
                toDo->setName(numbered("ToDoItem", ++toDoNumber));
                // Odd-indexed to-dos are complete. Times cycle from 15 minutes to 2 hours; to-do 9
                // gets 1800 seconds.
                toDo->setIsComplete(t % 2 == 1);
                toDo->setTimeInSeconds(int32_t(900 * (1 + t % 8)));
                toDos.push_back(toDo);
            }

            for (int64_t i = 0; i < counts.invoices; ++i) {
                auto invoice = std::make_shared<DXInvoice>(context->newUUID(), now);
                invoice->setContext(context);
                invoice->setInvoiceOfClientUUID(client->uuid());
                const std::string number = std::to_string(nextBusinessNumber++);
                invoice->setInvoiceNumber(number);
                invoice->setMessage(numbered("Invoice", ++invoiceNumber));
                invoice->takeDefaultsFromClient(*client);
                // Sent dates lie 14 days back plus 7 more per invoice index, wrapping at 730;
                // invoice 3 was sent 35 days ago. Since the due date is 14 days after sending, it
                // is never later than now.
                const Date sent = now.addingSeconds(-double((i * 7) % 730 + 14) * kDay);
                invoice->setStatus(invoicetext::published);
                invoice->setSentDate(sent);
                invoice->setDueDate(sent.addingSeconds(14 * kDay));
                invoice->setDueOnReceipt(false);
                std::vector<std::shared_ptr<DXInvoiceLineItem>> rows;
                rows.reserve(size_t(counts.items));
                for (int64_t l = 0; l < counts.items; ++l) {
                    auto row = std::make_shared<DXInvoiceLineItem>(context->newUUID(), now);
                    row->setLineItemOfInvoiceUUID(invoice->uuid());
                    row->setLineItemDescription(numbered("LineItem", ++itemNumber));
                    row->setDatePerformed(sent);
                    // Even rows are billed by the hour at 75, for 30 minutes up to 3 hours; row 4
                    // gets 9000 seconds. Odd rows have a fixed cost from 25 to 100; row 3 costs
                    // 100.
                    if (l % 2 == 0) {
                        row->setCostType(costtype::time);
                        row->setHourlyRate(rate);
                        row->setTimeInSeconds(int32_t(1800 * (1 + l % 6)));
                    } else {
                        row->setFixedCost(Decimal(int64_t(25 * (1 + l % 4))));
                    }
                    rows.push_back(row);
                }
                invoice->setLineItemArray(std::move(rows));
                // The line items are set first so this total includes them. The charge and payment
                // both carry it, so each invoice's transactions cancel out.
                const Decimal total = invoice->totalCost();
                auto charge = std::make_shared<DXTransaction>(context->newUUID(), now);
                charge->setTransactionOfClientUUID(client->uuid());
                charge->setTransactionType(transactiontext::charge);
                charge->setTransactionValue(total);
                charge->setTransactionDate(sent);
                charge->setTransactionRelatedToInvoiceUUID(invoice->uuid());
                charge->setTransactionNote(formatWithObjects(text::chargeNote, {number}));
                auto payment = std::make_shared<DXTransaction>(context->newUUID(), now);
                payment->setTransactionOfClientUUID(client->uuid());
                payment->setTransactionType(transactiontext::payment);
                payment->setTransactionValue(total);
                // Payment falls 10 days after sending, before the due date.
                payment->setTransactionDate(sent.addingSeconds(10 * kDay));
                payment->setTransactionRelatedToInvoiceUUID(invoice->uuid());
                payment->setTransactionNote(formatWithObjects(text::paymentNote, {number}));
                transactions.push_back(charge);
                transactions.push_back(payment);
                // Paid in full before any list sees it: installing then changes no
                // status, which would send each change through the follow-ups.
                invoice->setStatus(invoicetext::paid);
                invoices.push_back(invoice);
            }
            // This counter is separate from the business counter used for the invoices. With 5
            // invoices per client it becomes 1006.
            client->setNextInvoiceNumber(1001 + counts.invoices);
        }
        business->setNextInvoiceNumber(nextBusinessNumber);
    }

    // The old rows go in the save that writes the new set, in its one transaction
    // and after a backup: nothing is removed from the store before then.
    app_.lifecycle().emptyRecordTablesAtNextSave = true;

    UndoManager& undo = app_.undoManager();
    // Nothing from clearing or installing is registered for undo until registration is turned back
    // on below.
    undo.disableUndoRegistration();
    // Businesses are pushed before their clients, so this is the first business. It is null only
    // when no businesses were made.
    auto first = companies.empty() ? nullptr : companies.front();
    // The active business is cleared and every list emptied before any new array goes in.
    app_.companyController().setActiveBusiness(nullptr);
    app_.expenseController().clearSelections();
    app_.toDoViewController().setToDos({});
    app_.transactionController().setTransactionArray({});
    app_.invoiceController().setLineItemBlueprintArray({});
    app_.invoiceController().setInvoices({});
    app_.expenseController().setExpenseArray({});
    app_.expenseController().setExpenseCategoryArray({});
    // The old businesses' reports go with them (their rows go at the save).
    app_.reportViewController().setReportArray({});
    app_.recurringInvoices().setSchedules({});
    // Companies are installed before the categories, expenses, to-dos, invoices and transactions
    // that name them by uuid.
    app_.companyController().setCompanies(std::move(companies));
    app_.expenseController().setExpenseCategoryArray(std::move(categories));
    app_.expenseController().setExpenseArray(std::move(expenses));
    app_.toDoViewController().setToDos(std::move(toDos));
    app_.invoiceController().setInvoices(std::move(invoices));
    app_.transactionController().setTransactionArray(std::move(transactions));
    // The overdue flags are recomputed over the newly installed companies.
    app_.invoiceController().updateOverdueInvoicesFlags(app_.companyController().companies());
    app_.companyController().setActiveBusiness(first);
    // The templates give every new business its word pairs and reports.
    if (app_.reloadTemplates) app_.reloadTemplates();
    undo.enableUndoRegistration();
    // Earlier steps edit records that are gone now. (Inside a caller's group the
    // caller's own steps are kept; nothing was registered here.)
    if (undo.groupingLevel() == 0) undo.removeAllActions();
}

}  // namespace vantalo
