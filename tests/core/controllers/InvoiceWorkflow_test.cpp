/*
 * Runs invoice workflows end to end on the Office fixture. The tests cover creating invoices and
 * rows from client defaults, the publish sheet and its proposed dates, booking the charge and
 * expense rows on publishing, follow-up actions tied to the PDF, payments, deletion with an
 * optional counter decrement, duplication, list order and mailing. State changes are wrapped in
 * command(), and the tests treat each such call as one undo step whose name and exact reversal
 * they check. ui records alerts and replays queued answers by button index, and mail records
 * handed-over requests. A seeded random series of numbering commands checks that live numbers of a
 * business never collide.
 */
#include "controllers/InvoiceViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "core/controllers/Office.h"
#include "formats/CalendarDate.h"
#include "model/DXTransaction.h"
#include "numbering/InvoiceNumbering.h"
#include "numbering/SchemeTokens.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using Step = InvoiceViewController::PublishStep;
// One day in seconds, used for clock steps and offsets. The calendar test shows that due dates are
// not plain multiples of it across a clock change.
constexpr double kDay = 86400;

class InvoiceWorkflowTest : public test::Office {
protected:
    // The invoice of the totals example: 100.00 taxable twice, 50.00 taxable
    // once, GST 5 and PST 7, total 164.50.
    std::shared_ptr<DXInvoice> invoiceOf16450() {
        // Worked total: rows 100.00 and 50.00 give 150.00. GST 5% of 150.00 adds 7.50 and PST 7%
        // of 100.00 adds 7.00, so the total is 164.50.
        auto invoice = newInvoice({"100.00", "50.00"});
        command([&] {
            invoice->setTax1Label(std::string("GST"));
            invoice->setTax1Rate(dec("5"));
            invoice->setTax2Label(std::string("PST"));
            invoice->setTax2Rate(dec("7"));
            // Row index 1 is the 50.00 row, so only the 100.00 row pays the 7% tax.
            invoice->lineItemArray()[1]->setTaxableForTax2(false);
        });
        return invoice;
    }
    std::vector<std::shared_ptr<DXTransaction>> transactionsOf(const std::shared_ptr<DXInvoice>& invoice) {
        // Scans every transaction and keeps those linked to this invoice, in the store's order.
        std::vector<std::shared_ptr<DXTransaction>> list;
        for (const auto& t : transactions().transactions())
            if (t->transactionRelatedToInvoiceUUID() == invoice->uuid()) list.push_back(t);
        return list;
    }
};

TEST_F(InvoiceWorkflowTest, NewInvoiceTakesTheClientDefaultsAndANumber) {
    client->setDefaultDueOnReceipt(false);
    client->setDefaultTax1Label(std::string("VAT"));
    client->setDefaultTax1Rate(dec("20"));
    client->setDefaultTemplate(std::string("Modern"));
    // The undo history is cleared so the only step afterwards is the creation.
    app.undoManager().removeAllActions();

    auto invoice = command([&] { return invoices().createNewInvoice(); });
    ASSERT_TRUE(invoice);
    EXPECT_FALSE(invoice->dueOnReceipt());
    EXPECT_EQ(invoice->tax1Label(), "VAT");
    EXPECT_EQ(invoice->tax1Rate(), dec("20"));
    EXPECT_EQ(invoice->currentTemplate(), "Modern");
    EXPECT_EQ(invoice->status(), "Open");
    // The first drawn number is 1001, and both the business and the client counter move on to
    // 1002.
    EXPECT_EQ(invoice->invoiceNumber(), "1001");
    EXPECT_EQ(business->nextInvoiceNumber(), 1002);
    EXPECT_EQ(client->nextInvoiceNumber(), 1002);
    EXPECT_EQ(invoices().invoiceBeingEdited(), invoice);
    EXPECT_EQ(invoices().shownInvoices(), std::vector{invoice});

    // One command, one step: undoing takes the invoice and both counters back.
    EXPECT_EQ(app.undoManager().undoActionName(), "Create Invoice");
    app.undoManager().undo();
    EXPECT_FALSE(invoices().invoiceWithUUID(invoice->uuid()));
    EXPECT_FALSE(invoices().selectedInvoice());
    EXPECT_EQ(business->nextInvoiceNumber(), 1001);
    EXPECT_EQ(client->nextInvoiceNumber(), 1001);

    // The estimates setting; an estimate may be published.
    settings.setValueForKey("DXMakeNewInvoicesBeEstimates", Value(true));
    auto estimate = command([&] { return invoices().createNewInvoice(); });
    EXPECT_EQ(estimate->status(), "Estimate");
    EXPECT_EQ(invoices().publishSelectedInvoice(), Step::SheetOpened);

    // No client selected: nothing is made.
    app.companyController().selectedClients.clear();
    size_t before = invoices().countOfInvoices();
    EXPECT_FALSE(command([&] { return invoices().createNewInvoice(); }));
    EXPECT_EQ(invoices().countOfInvoices(), before);
    EXPECT_TRUE(log.contains("Can not make new invoice when no client is selected"));
    EXPECT_EQ(ui.beeps, 1);
}

TEST_F(InvoiceWorkflowTest, LineItemsTakeTheClientRatesAndTheSheetClosesOnlyOnACommit) {
    client->setDefaultHourlyRate(dec("90"));
    client->setDefaultMileageCost(dec("0.6"));
    auto invoice = command([&] { return invoices().createNewInvoice(); });
    auto row = command([&] { return invoices().createNewInvoiceLineItem(); });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->hourlyRate(), dec("90"));
    EXPECT_EQ(row->mileageCost(), dec("0.6"));
    EXPECT_EQ(row->invoice(), invoice);
    EXPECT_EQ(invoices().selectedLineItems, std::vector{row});
    EXPECT_EQ(app.undoManager().undoActionName(), "Create Line Item");

    // canEndEditing false stands for a field that will not commit. Creating a row then fails and
    // is logged, and closing the sheet fails and leaves it open.
    ui.canEndEditing = false;
    EXPECT_FALSE(command([&] { return invoices().createNewInvoiceLineItem(); }));
    EXPECT_TRUE(log.contains("Unable to end editing"));
    EXPECT_EQ(invoice->countOfLineItemArray(), 1u);
    invoice->setPdfRepresentationIsOld(false);
    EXPECT_FALSE(invoices().endEditInvoiceSheet());
    EXPECT_TRUE(invoices().editSheetIsOpen());
    ui.canEndEditing = true;
    // A committed close clears the invoice being edited and marks its PDF old.
    EXPECT_TRUE(invoices().endEditInvoiceSheet());
    EXPECT_FALSE(invoices().invoiceBeingEdited());
    EXPECT_TRUE(invoice->pdfRepresentationIsOld());

    // Tax columns show for labelled slots only.
    command([&] { invoice->setTax2Label(std::string("PST")); });
    EXPECT_FALSE(invoices().lineItemTableShowsTaxColumn(1));
    EXPECT_TRUE(invoices().lineItemTableShowsTaxColumn(2));
}

TEST_F(InvoiceWorkflowTest, PublishSheetProposesDates) {
    const Date now = clock.now();
    const Date earlier = now.addingSeconds(-10 * kDay);
    // In these cases a missing sent date becomes now and a kept due date stays. A missing due date
    // becomes the sent date plus the client's increment in days, and due on receipt proposes no
    // due date at all, even when one was set.
    const struct {
        const char* name;
        std::optional<Date> sent, due;
        bool dueOnReceipt;
        int increment;
        Date expectedSent;
        std::optional<Date> expectedDue;
    } cases[] = {
        {"new, due in 14 days", std::nullopt, std::nullopt, false, 14, now, now.addingSeconds(14 * kDay)},
        {"due on receipt", std::nullopt, std::nullopt, true, 14, now, std::nullopt},
        {"dates kept", earlier, now, false, 14, earlier, now},
        {"due from the sent date", earlier, std::nullopt, false, 30, earlier, earlier.addingSeconds(30 * kDay)},
        {"due on receipt drops a due date", earlier, now, true, 30, earlier, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->setDefaultDueDateIncrement(c.increment);
        auto invoice = newInvoice({"10"});
        command([&] {
            invoice->setSentDate(c.sent);
            invoice->setDueDate(c.due);
            invoice->setDueOnReceipt(c.dueOnReceipt);
        });
        ASSERT_EQ(invoices().publishSelectedInvoice(), Step::SheetOpened);
        EXPECT_EQ(invoices().publishSheet.sentDateForPublish, c.expectedSent);
        EXPECT_EQ(invoices().publishSheet.dueDateForPublish, c.expectedDue);
        EXPECT_EQ(invoices().publishSheet.dueOnReceiptForPublish, c.dueOnReceipt);
        // Cancelling closes the sheet and leaves the status as it was; after all cases no
        // transaction was booked.
        invoices().publishSelectedInvoiceCancelButtonClicked();
        EXPECT_FALSE(invoices().publishSheetIsOpen());
        EXPECT_EQ(invoice->status(), "Open");
    }
    EXPECT_TRUE(transactions().transactions().empty());
}

// Regression: the due date was sent + n × 86400 s, so an invoice sent on an
// evening before the clocks changed was due a day late (2026-04-04 00:30).
TEST_F(InvoiceWorkflowTest, TheDueDateIsCalendarDaysAfterTheSentDayInTheUsersZone) {
    // Sent at 23:30 on 20 March in the user's zone, 14 calendar days later is 3 April at 23:30
    // local time. The clock change in between makes that 14 days minus one hour of elapsed time,
    // as the final check shows.
    locale.time.timeZoneId = "Europe/Berlin";
    client->setDefaultDueOnReceipt(false);
    client->setDefaultDueDateIncrement(14);
    auto invoice = newInvoice({"10"});
    ASSERT_EQ(invoices().publishSelectedInvoice(), Step::SheetOpened);
    const Date sent{1774045800};  // 2026-03-20 23:30 in Berlin
    invoices().setSentDateForPublish(sent);
    ASSERT_TRUE(invoices().publishSheet.dueDateForPublish);
    const CalendarDate due = calendarDate(*invoices().publishSheet.dueDateForPublish, "Europe/Berlin");
    EXPECT_EQ(std::vector({due.year, due.month, due.day, due.hour, due.minute}), std::vector({2026, 4, 3, 23, 30}));
    ASSERT_TRUE(command([&] { return invoices().publishSelectedInvoiceOKButtonClicked(); }));
    EXPECT_EQ(invoice->dueDate(), sent.addingSeconds(14 * kDay - 3600));
}

TEST_F(InvoiceWorkflowTest, PublishingBooksOneChargeAndOneExpensePerExpenseRow) {
    struct Booked {
        std::string row, business;
        Date sent;
    };
    std::vector<Booked> booked;
    // The hook replaces the real expense booking and records each row, business and sent date it
    // receives.
    invoices().bookExpenseForLineItem = [&](const DXInvoiceLineItem& row, const std::string& businessUUID, Date sent) {
        booked.push_back({row.uuid(), businessUUID, sent});
    };
    auto invoice = invoiceOf16450();
    auto travel = command([&] { return invoices().createNewInvoiceLineItem(); });
    auto hotel = command([&] { return invoices().createNewInvoiceLineItem(); });
    // dropped is a deleted expense row and must not be booked, so exactly two bookings follow,
    // travel then hotel in row order.
    auto dropped = command([&] { return invoices().createNewInvoiceLineItem(); });
    command([&] {
        travel->setExpenseCategoryUUID(std::string("TRAVEL"));
        hotel->setExpenseCategoryUUID(std::string("LODGING"));
        dropped->setExpenseCategoryUUID(std::string("TRAVEL"));
        dropped->setDeletedOn(clock.now());
    });
    invoices().endEditInvoiceSheet();
    const Decimal before = balance();
    ASSERT_EQ(invoice->totalCost(), dec("164.50"));

    // Moving the clock an hour makes the sent and charge dates differ from the creation time.
    clock.advance(3600);
    publish(InvoiceViewController::PublishFollowUp::Email);
    auto booked1 = transactionsOf(invoice);
    ASSERT_EQ(booked1.size(), 1u);
    const auto& charge = *booked1[0];
    EXPECT_TRUE(charge.isCharge());
    EXPECT_EQ(charge.transactionValue(), dec("164.50"));
    EXPECT_EQ(charge.transactionDate(), clock.now());
    EXPECT_EQ(charge.transactionOfClientUUID(), client->uuid());
    EXPECT_EQ(charge.transactionNote(), "Re: Invoice Number: 1001");
    // The single charge lowers the balance by the invoice total and cites the invoice number in
    // its note.
    EXPECT_EQ(balance(), before - dec("164.50"));
    ASSERT_EQ(booked.size(), 2u);
    EXPECT_EQ(booked[0].row, travel->uuid());
    EXPECT_EQ(booked[1].row, hotel->uuid());
    EXPECT_EQ(booked[0].business, business->uuid());
    EXPECT_EQ(booked[0].sent, clock.now());

    EXPECT_EQ(invoice->status(), "Published");
    EXPECT_EQ(invoice->sentDate(), clock.now());
    // After publishing, the PDF is old, generation is allowed and the chosen follow-up waits for
    // the new PDF.
    EXPECT_TRUE(invoice->pdfRepresentationIsOld());
    EXPECT_TRUE(invoices().shouldAllowPDFGeneration);
    EXPECT_FALSE(invoices().publishSheetIsOpen());
    EXPECT_EQ(invoices().publishActionToPerformAfterPDFGeneration, PublishFollowUp::Email);

    // A second confirmation of the closed sheet books nothing more.
    EXPECT_FALSE(command([&] { return invoices().publishSelectedInvoiceOKButtonClicked(); }));
    EXPECT_EQ(transactionsOf(invoice).size(), 1u);
    EXPECT_EQ(booked.size(), 2u);
}

TEST_F(InvoiceWorkflowTest, APublishFollowUpBelongsToItsInvoiceAndIsDroppedWhenItCannotRun) {
    std::vector<std::string> ran;
    // The hook records each follow-up that actually runs, together with the number of its invoice.
    invoices().performPublishAction = [&](PublishFollowUp a, const std::shared_ptr<DXInvoice>& i) {
        ran.push_back(std::string(publishFollowUpName(a)) + " " + *i->invoiceNumber());
    };
    auto other = newInvoice({"5"});
    auto published = newInvoice({"10"});

    // Another invoice selected before the PDF is made: the follow-up never runs, not
    // on that one and not later on the published one.
    publish(PublishFollowUp::Save);
    // Changing the selection before the PDF exists drops both the pending follow-up and its
    // invoice.
    invoices().setSelectedInvoices({other});
    EXPECT_EQ(invoices().publishActionToPerformAfterPDFGeneration, PublishFollowUp::None);
    EXPECT_FALSE(invoices().publishActionInvoice);

    // The PDF cannot be made (no printer here): the person is told, and nothing waits
    // for a later PDF.
    auto third = newInvoice({"20"});
    publish(PublishFollowUp::Email);
    ui.alerts.clear();
    // PDF generation fails here. The one alert names the invoice and the skipped follow-up, the
    // pending follow-up is cleared, no hook runs and no mail goes out.
    EXPECT_FALSE(invoices().generatePDFfileForInvoice());
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "The PDF of invoice " + *third->invoiceNumber() + " could not be made.");
    EXPECT_NE(ui.alerts[0].informativeText.find("\"Email\" was not done"), std::string::npos)
        << ui.alerts[0].informativeText;
    EXPECT_EQ(invoices().publishActionToPerformAfterPDFGeneration, PublishFollowUp::None);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(mail.requests.empty());
}

TEST_F(InvoiceWorkflowTest, PublishingAPublishedOrPaidInvoiceOnlyOffersTheFollowUps) {
    std::vector<std::string> shown;
    // onChange records the keys announced to the view; for an invoice that is already published or
    // paid, the only one is publishActions.
    invoices().onChange = [&](std::string_view what) { shown.emplace_back(what); };
    for (const char* status : {"Published", "Paid"}) {
        SCOPED_TRACE(status);
        auto invoice = newInvoice({"10"});
        command([&] { invoice->setStatus(status); });
        shown.clear();
        EXPECT_EQ(invoices().publishSelectedInvoice(), Step::FollowUpActionsOffered);
        EXPECT_EQ(shown, std::vector<std::string>{"publishActions"});
        EXPECT_FALSE(invoices().publishSheetIsOpen());
        EXPECT_EQ(invoice->status(), status);
    }
    EXPECT_TRUE(transactions().transactions().empty());
    // Anything else is refused.
    auto odd = newInvoice({"10"});
    // A status other than those the controller publishes or re-offers is refused outright.
    command([&] { odd->setStatus("Draft"); });
    EXPECT_EQ(invoices().publishSelectedInvoice(), Step::Refused);
}

TEST_F(InvoiceWorkflowTest, PayingTheProposedAmountMakesTheInvoicePaid) {
    auto invoice = invoiceOf16450();
    const Decimal before = balance();
    publish();
    EXPECT_EQ(balance(), before - dec("164.50"));

    clock.advance(7 * kDay);
    ASSERT_TRUE(invoices().addPayment());
    // The payment sheet proposes the full amount due, the current time, a note citing the number
    // and the invoice itself.
    EXPECT_EQ(invoices().paymentSheet.paymentAmount, dec("164.50"));
    EXPECT_EQ(invoices().paymentSheet.paymentDate, clock.now());
    EXPECT_EQ(invoices().paymentSheet.paymentNote, "Re: Invoice Number: 1001");
    EXPECT_EQ(invoices().paymentSheet.paymentRelatedToInvoice, invoice);
    // Paying the full amount makes the invoice Paid with nothing due, and the balance returns to
    // its value before publishing.
    auto payment = command([&] { return invoices().addPaymentOKButtonClicked(); });
    ASSERT_TRUE(payment);
    EXPECT_TRUE(payment->isPayment());
    EXPECT_EQ(payment->transactionRelatedToInvoiceUUID(), invoice->uuid());
    EXPECT_EQ(payment->transactionDate(), clock.now());
    EXPECT_EQ(invoice->status(), "Paid");
    EXPECT_EQ(invoice->totalDue(), dec("0"));
    EXPECT_EQ(balance(), before);
    EXPECT_FALSE(invoices().paymentSheetIsOpen());

    // A paid invoice takes no further payment.
    EXPECT_FALSE(invoices().addPayment());
    EXPECT_FALSE(invoices().paymentSheetIsOpen());
}

TEST_F(InvoiceWorkflowTest, PartPaymentsAndBadAmounts) {
    auto invoice = invoiceOf16450();
    publish();
    ASSERT_TRUE(invoices().addPayment());
    // A not-a-number amount is rejected and the sheet stays open. A field that fails to commit is
    // also rejected before the valid payment goes through.
    invoices().paymentSheet.paymentAmount = Decimal::notANumber();
    EXPECT_FALSE(command([&] { return invoices().addPaymentOKButtonClicked(); }));
    EXPECT_TRUE(invoices().paymentSheetIsOpen());  // to correct the amount
    invoices().paymentSheet.paymentAmount = dec("100");
    ui.canEndEditing = false;
    EXPECT_FALSE(command([&] { return invoices().addPaymentOKButtonClicked(); }));
    ui.canEndEditing = true;
    ASSERT_TRUE(command([&] { return invoices().addPaymentOKButtonClicked(); }));
    // 164.50 minus 100 leaves 64.50 due, so the status stays Published and the next sheet proposes
    // the remainder.
    EXPECT_EQ(invoice->status(), "Published");
    EXPECT_EQ(invoice->totalDue(), dec("64.50"));
    ASSERT_TRUE(invoices().addPayment());
    EXPECT_EQ(invoices().paymentSheet.paymentAmount, dec("64.50"));
    invoices().addPaymentCancelButtonClicked();
    EXPECT_EQ(transactionsOf(invoice).size(), 2u);  // the charge and one payment

    // Called without a group of the caller's, the command is still one undo step.
    ASSERT_TRUE(invoices().addPayment());
    // Called bare, without command(), the payment still undoes as a single step back to Published
    // with 64.50 due.
    ASSERT_TRUE(invoices().addPaymentOKButtonClicked());
    EXPECT_EQ(invoice->status(), "Paid");
    app.undoManager().undo();
    EXPECT_EQ(invoice->status(), "Published");
    EXPECT_EQ(invoice->totalDue(), dec("64.50"));
}

TEST_F(InvoiceWorkflowTest, PublishingAndPayingUndoToExactlyWhereTheyStarted) {
    // A dated scheme, so publishing renumbers as well.
    business->setInvoiceNumberSchemeMutableArray(
        {*schemeToken(tokentype::businessNumber, 0), Value("-"), *schemeToken(tokentype::year, 0)});
    auto invoice = invoiceOf16450();
    ASSERT_EQ(invoice->invoiceNumber(), "1001-(year)");
    struct Snapshot {
        std::string status;
        std::optional<std::string> number;
        std::optional<Date> sent, due;
        bool dueOnReceipt;
        size_t transactions, transactionList;
        Decimal balance;
        int64_t businessCounter, clientCounter;
        bool operator==(const Snapshot&) const = default;
    };
    // The snapshot covers every value that publishing and paying touch, including both transaction
    // counts, the balance and both counters, so an undo step is compared as a whole.
    auto snapshot = [&] {
        return Snapshot{invoice->status(),
                        invoice->invoiceNumber(),
                        invoice->sentDate(),
                        invoice->dueDate(),
                        invoice->dueOnReceipt(),
                        transactions().transactions().size(),
                        transactions().countOfTransactionArray(),
                        balance(),
                        business->nextInvoiceNumber(),
                        client->nextInvoiceNumber()};
    };
    const Snapshot before = snapshot();
    publish();
    EXPECT_EQ(invoice->invoiceNumber(), "1001-2023");
    // The charge cites the number the invoice keeps, not the one it had before its date.
    EXPECT_EQ(transactionsOf(invoice)[0]->transactionNote(), "Re: Invoice Number: 1001-2023");
    const Snapshot published = snapshot();
    pay();
    const Snapshot paid = snapshot();
    EXPECT_EQ(paid.status, "Paid");
    EXPECT_EQ(paid.balance, before.balance);

    UndoManager& undo = app.undoManager();
    // Each undo takes back exactly one command, publish or pay, and two redos return to the paid
    // state.
    undo.undo();
    EXPECT_EQ(snapshot(), published);
    undo.undo();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(transactionsOf(invoice).empty());
    undo.redo();
    undo.redo();
    EXPECT_EQ(snapshot(), paid);
}

// Regression: with the scheme {{nextBusinessInvoiceNumber0}}/%Y two new invoices
// published one after the other were both numbered 1002/2026, and their charges
// cited numbers that no invoice had.
TEST_F(InvoiceWorkflowTest, InvoicesPublishedOneAfterTheOtherUnderADatedSchemeKeepTheirOwnNumbers) {
    business->setInvoiceNumberSchemeMutableArray(
        {*schemeToken(tokentype::businessNumber, 0), Value("/"), *schemeToken(tokentype::year, 0)});
    auto first = newInvoice({"10"});
    auto second = newInvoice({"20"});
    EXPECT_EQ(first->invoiceNumber(), "1001/(year)");
    EXPECT_EQ(second->invoiceNumber(), "1002/(year)");
    // Selecting each invoice before publishing makes each publish act on its own invoice, so each
    // keeps its counter part and the business counter ends at 1003.
    for (const auto& invoice : {first, second}) {
        invoices().setSelectedInvoices({invoice});
        publish();
    }
    EXPECT_EQ(first->invoiceNumber(), "1001/2023");
    EXPECT_EQ(second->invoiceNumber(), "1002/2023");
    EXPECT_EQ(transactionsOf(first)[0]->transactionNote(), "Re: Invoice Number: 1001/2023");
    EXPECT_EQ(transactionsOf(second)[0]->transactionNote(), "Re: Invoice Number: 1002/2023");
    EXPECT_EQ(business->nextInvoiceNumber(), 1003);
}

// Random series of the commands that draw, change or free numbers, over several
// schemes and clients: no two live invoices of the business ever share a number,
// and every charge cites its invoice's number as it stands after publishing.
TEST_F(InvoiceWorkflowTest, NoTwoLiveInvoicesOfABusinessEverShareANumber) {
    using namespace tokentype;
    // t unwraps the scheme token of the given type and tag.
    auto t = [](const char* type, int tag) { return *schemeToken(type, tag); };
    // The schemes mix business and client counters, tokens with different tags, literals, year,
    // month and day parts, and a scheme with no counter at all. Together they exercise renumbering
    // on publish, counter drawing and collisions between date parts.
    const std::map<std::string, ValueList> schemes = {
        {"counter/year", {t(businessNumber, 0), Value("/"), t(year, 0)}},
        {"counter", {t(businessNumber, 0)}},
        {"digits run together", {t(businessNumber, 0), t(year, 0), t(day, 0)}},
        {"INV-counter-yymm", {Value("INV-"), t(businessNumber, 2), Value("-"), t(year, 1), t(month, 2)}},
        {"client counter alone", {t(clientNumber, 0)}},
        {"abbreviation-client counter/year", {t(name, 1), Value("-"), t(clientNumber, 1), Value("/"), t(year, 0)}},
        {"date alone", {t(year, 0), Value("-"), t(month, 2), Value("-"), t(day, 1)}},
    };
    // A second client gives schemes that use the client counter two independent counters.
    auto other = app.companyController().createNewClient();
    other->setCompanyName(std::string("Other"));
    const std::vector<std::shared_ptr<DXCompany>> clients = {client, other};
    for (const auto& [schemeName, scheme] : schemes) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            business->setInvoiceNumberSchemeMutableArray(scheme);
            // Fixed seeds make each run reproducible, and steps records the operations for the
            // failure message.
            std::mt19937 random(seed);
            auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
            std::ostringstream steps;
            for (int step = 0; step < 60; ++step) {
                std::vector<std::shared_ptr<DXInvoice>> live =
                    invoices().invoicesOfBusinessWithUUID(business->uuid()).value_or(std::vector<std::shared_ptr<DXInvoice>>{});
                // With no live invoice only creation, operation 0, is possible. Otherwise one of
                // six is picked, and since 2 and 3 both publish, publishing is twice as likely.
                const size_t operation = live.empty() ? 0 : pick(6);
                auto chosen = live.empty() ? nullptr : live[pick(live.size())];
                // Answers left over from the previous step are cleared so each command sees only
                // its own.
                ui.answers.clear();
                // The clock moves on by 0, 40, 80 or 120 days.
                clock.advance(double(pick(4)) * 40 * kDay);  // now and then into the next year
                switch (operation) {
                    case 0: {
                        auto who = clients[pick(clients.size())];
                        app.companyController().selectedClients = {who};
                        steps << "new for " << *who->displayName() << "; ";
                        ASSERT_TRUE(command([&] { return invoices().createNewInvoice(); }));
                        command([&] { invoices().endEditInvoiceSheet(); });
                        break;
                    }
                    case 1:
                        steps << "duplicate " << *chosen->invoiceNumber() << "; ";
                        invoices().setSelectedInvoices({chosen});
                        ASSERT_TRUE(command([&] { return invoices().duplicateSelectedInvoice(); }));
                        break;
                    case 2:
                    case 3: {
                        invoices().setSelectedInvoices({chosen});
                        // Only invoices whose publish opens the sheet go on; already published or
                        // paid ones are skipped.
                        if (invoices().publishSelectedInvoice() != Step::SheetOpened) break;
                        // The sent date lies up to 799 days back, so the year, month and day
                        // tokens vary between publishes.
                        const Date sent = clock.now().addingSeconds(-double(pick(800)) * kDay);
                        steps << "publish " << *chosen->invoiceNumber() << " sent " << sent.secondsSince1970 << "; ";
                        invoices().setSentDateForPublish(sent);
                        ASSERT_TRUE(command([&] { return invoices().publishSelectedInvoiceOKButtonClicked(); }));
                        ASSERT_EQ(transactionsOf(chosen).size(), 1u);
                        EXPECT_EQ(transactionsOf(chosen)[0]->transactionNote(),
                                  "Re: Invoice Number: " + chosen->invoiceNumber().value_or("")) << steps.str();
                        break;
                    }
                    case 4: {
                        const bool decrement = pick(2) == 0;
                        steps << "delete " << *chosen->invoiceNumber() << (decrement ? " lowering" : "") << "; ";
                        invoices().setSelectedInvoices({chosen});
                        // Answers are consumed in the order questions are asked: 0 deletes, and
                        // the second answer picks lowering (0) or keeping (1) the counters.
                        ui.answer(0);
                        ui.answer(decrement ? 0 : 1);
                        ASSERT_TRUE(command([&] { return invoices().deletedCurrentlySelectedInvoices(); }));
                        break;
                    }
                    case 5: {
                        // The start is 1, 501 or 1001, so renumbering can land on numbers that are
                        // already in use or far away from them.
                        const int64_t start = int64_t(pick(3)) * 500 + 1;
                        steps << "renumber from " << start << "; ";
                        app.companyController().businessEditorSelection = {business};
                        // Answer 0 confirms renumbering of published invoices if that question is
                        // asked.
                        ui.answer(0);
                        ASSERT_TRUE(command([&] { return app.companyController().regenerateInvoiceNumbers(start); }));
                        break;
                    }
                }
                // After every step each live number is counted, and a second occurrence fails with
                // the scheme, the seed and the steps so far.
                std::map<std::string, int> seen;
                const auto after = invoices().invoicesOfBusinessWithUUID(business->uuid()).value();
                for (const auto& invoice : after)
                    EXPECT_EQ(++seen[invoice->invoiceNumber().value_or("")], 1)
                        << schemeName << " seed " << seed << ": " << invoice->invoiceNumber().value_or("")
                        << " twice after " << steps.str();
                // Stops at the first failure so later steps do not bury its message.
                if (HasFailure()) return;
            }
            // The next round starts from an empty business.
            const auto left = invoices().invoicesOfBusinessWithUUID(business->uuid()).value();
            // Leftover invoices are deleted, but the counters are not reset, so later rounds start
            // from higher numbers.
            for (const auto& invoice : left) invoice->setDeletedOn(clock.now());
        }
    }
}

TEST_F(InvoiceWorkflowTest, DeletingAnInvoiceWithAndWithoutDecrement) {
    std::vector<std::string> released;
    // The hook records the UUIDs whose to-dos are released when an invoice is deleted.
    invoices().unmarkToDosAsNotBeingInvoicedForInvoiceUUID = [&](const std::string& uuid) {
        released.push_back(uuid);
    };
    auto first = newInvoice({"1"});   // 1001
    auto second = newInvoice({"2"});  // 1002
    auto third = newInvoice({"3"});   // 1003, shown on top
    ASSERT_EQ(invoices().shownInvoices(), (std::vector{third, second, first}));

    // One question, with the decrement as its second button; "Cancel" deletes nothing
    // but keeps the box's state.
    invoices().setSelectedInvoices({second});
    // Answer 2 is "Cancel", with the do-not-ask box ticked. Nothing is deleted, yet the
    // suppression state is stored until reset() clears it.
    ui.answer(2, true);
    EXPECT_FALSE(command([&] { return invoices().deletedCurrentlySelectedInvoices(); }));
    EXPECT_FALSE(second->deletedOn());
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts.back().messageText, "Delete invoice 1002?");
    EXPECT_EQ(ui.alerts.back().informativeText.rfind("Are you sure you want to delete the invoice 1002?", 0), 0u)
        << ui.alerts.back().informativeText;
    EXPECT_NE(ui.alerts.back().informativeText.find("decrement the numbers"), std::string::npos);
    EXPECT_EQ(ui.alerts.back().buttons, (std::vector<std::string>{"Delete", "Delete and Decrement", "Cancel"}));
    EXPECT_TRUE(app.alerts().alertSuppressionStateOfAlert("DXDeleteWarningForInvoices"));
    app.alerts().reset();

    // Regression: deleting 1002 of 1001-1003 with "Decrement" made the next new
    // invoice 1003 again, a second invoice with that number.
    const struct {
        const char* name;
        std::shared_ptr<DXInvoice> target, selectedAfter;
        int answer;
        int64_t counterChange;
        bool refusedWithReason;
    } cases[] = {
        {"Delete keeps the counters", second, third, 0, 0, false},
        {"Decrement below a newer number is refused and says why", second, third, 1, 0, true},
        {"Decrement after the newest invoice lowers both", third, second, 1, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        invoices().setSelectedInvoices({c.target});
        const int64_t businessCounter = business->nextInvoiceNumber(), clientCounter = client->nextInvoiceNumber();
        ui.alerts.clear();
        ui.answer(c.answer);
        // The deleted invoice is returned even when the decrement is refused.
        EXPECT_EQ(command([&] { return invoices().deletedCurrentlySelectedInvoices(); }), c.target);
        ASSERT_EQ(ui.alerts.size(), c.refusedWithReason ? 2u : 1u);
        if (c.refusedWithReason) {
            EXPECT_EQ(ui.alerts[1].messageText, "The next invoice numbers were not lowered.");
            EXPECT_NE(ui.alerts[1].informativeText.find("1003"), std::string::npos) << ui.alerts[1].informativeText;
        }
        EXPECT_TRUE(c.target->isDeleted());
        EXPECT_EQ(business->nextInvoiceNumber(), businessCounter + c.counterChange);
        EXPECT_EQ(client->nextInvoiceNumber(), clientCounter + c.counterChange);
        EXPECT_EQ(invoices().selectedInvoice(), c.selectedAfter);
        EXPECT_EQ(released, std::vector{c.target->uuid().str()});
        released.clear();

        EXPECT_EQ(app.undoManager().undoActionName(), "Delete");
        // One undo restores the invoice and both counters.
        app.undoManager().undo();
        EXPECT_FALSE(c.target->isDeleted());
        EXPECT_EQ(business->nextInvoiceNumber(), businessCounter);
        EXPECT_EQ(client->nextInvoiceNumber(), clientCounter);
    }

    // The top invoice gives way to the second; a lone invoice to none.
    invoices().setSelectedInvoices({third});
    ui.answer(0);
    command([&] { invoices().deletedCurrentlySelectedInvoices(); });
    EXPECT_EQ(invoices().selectedInvoice(), second);
    // Deleting no longer asked about: only whether to lower the counters, and its
    // second answer keeps them.
    app.alerts().setAlertSuppressionStateOfAlert(true, "DXDeleteWarningForInvoices");
    ui.alerts.clear();
    const int64_t counter = business->nextInvoiceNumber();
    ui.answer(1);
    command([&] { invoices().deletedCurrentlySelectedInvoices(); });
    EXPECT_TRUE(second->isDeleted());
    EXPECT_EQ(business->nextInvoiceNumber(), counter);
    // Deleting the last shown invoice leaves no selection. Exactly two decrement questions were
    // asked across these two deletions.
    invoices().setSelectedInvoices({first});
    command([&] { invoices().deletedCurrentlySelectedInvoices(); });
    EXPECT_FALSE(invoices().selectedInvoice());
    ASSERT_EQ(ui.alerts.size(), 2u);
    EXPECT_EQ(ui.alerts[0].messageText, "Decrement the next client and business invoice numbers?");
    EXPECT_EQ(ui.alerts[0].buttons, (std::vector<std::string>{"Decrement", "Keep Numbers"}));
    // With nothing selected, deletion returns false and logs the reason.
    EXPECT_FALSE(command([&] { return invoices().deletedCurrentlySelectedInvoices(); }));
    EXPECT_TRUE(log.contains("Can not delete invoice when no invoice is selected"));
}

TEST_F(InvoiceWorkflowTest, DeletingLineItemsAsksPerRowUntilSuppressed) {
    auto invoice = newInvoice({"1", "2", "3", "4"});
    command([&] { invoices().editSelectedInvoice(); });
    auto rows = invoice->lineItemArray();
    command([&] {
        for (size_t i = 0; i < rows.size(); ++i) rows[i]->setLineItemDescription("Row " + std::to_string(i + 1));
    });
    // Three rows are selected and each one is asked about. Row 2 is kept, Row 3 is deleted with
    // the box ticked, so Row 4 goes without a question. That leaves 1 + 2 = 3.
    invoices().selectedLineItems = {rows[1], rows[2], rows[3]};
    ui.answer(1);        // Row 2: "Cancel"
    ui.answer(0, true);  // Row 3: "Delete", and do not ask again
    auto deleted = command([&] { return invoices().deletedCurrentlySelectedInvoiceLineItems(); });
    EXPECT_EQ(deleted, (std::vector{rows[2], rows[3]}));
    ASSERT_EQ(ui.alerts.size(), 2u);
    EXPECT_EQ(ui.alerts[0].messageText, "Delete Line Item Row 2?");
    EXPECT_EQ(ui.alerts[0].informativeText, "Are you sure you want to delete the invoice line item Row 2?");
    EXPECT_EQ(invoice->totalCost(), dec("3"));
    EXPECT_EQ(invoices().selectedLineItems, std::vector{rows[0]});
    EXPECT_EQ(invoices().shownLineItems(), (std::vector{rows[0], rows[1]}));

    // One command, one undo step, both rows back.
    app.undoManager().undo();
    EXPECT_EQ(invoice->totalCost(), dec("10"));
}

TEST_F(InvoiceWorkflowTest, DuplicatingAPaidInvoiceGivesAnOpenOneWithANewNumber) {
    auto original = invoiceOf16450();
    command([&] {
        original->setMessage(std::string("Thank you"));
        // The deleted second row is not copied, so the copy holds one row.
        original->lineItemArray()[1]->setDeletedOn(clock.now());
    });
    publish();
    pay();
    ASSERT_EQ(original->status(), "Paid");

    // The copy is open with no dates and draws the next number, 1002. It keeps the client, message
    // and tax labels and books no transaction, while the original stays Paid.
    auto copy = command([&] { return invoices().duplicateSelectedInvoice(); });
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->status(), "Open");
    EXPECT_FALSE(copy->sentDate());
    EXPECT_FALSE(copy->dueDate());
    EXPECT_EQ(copy->invoiceNumber(), "1002");
    EXPECT_EQ(business->nextInvoiceNumber(), 1003);
    EXPECT_EQ(copy->invoiceOfClientUUID(), client->uuid());
    EXPECT_EQ(copy->message(), "Thank you");
    EXPECT_EQ(copy->tax1Label(), "GST");
    ASSERT_EQ(copy->countOfLineItemArray(), 1u);  // the live row only
    // The row is a new object with its own UUID, linked to the copy.
    EXPECT_NE(copy->lineItemArray()[0]->uuid(), original->lineItemArray()[0]->uuid());
    EXPECT_EQ(copy->lineItemArray()[0]->invoice(), copy);
    EXPECT_EQ(invoices().selectedInvoice(), copy);
    EXPECT_EQ(original->status(), "Paid");
    EXPECT_TRUE(transactionsOf(copy).empty());
    EXPECT_EQ(app.undoManager().undoActionName(), "Create Invoice");
}

TEST_F(InvoiceWorkflowTest, ListShowsTheClientsLiveInvoicesHighestNumberFirst) {
    auto a = newInvoice({});
    auto b = newInvoice({});
    auto c = newInvoice({});
    command([&] {
        a->setInvoiceNumber(std::string("A-9"));
        b->setInvoiceNumber(std::string("2024/001"));
        c->setInvoiceNumber(std::string("20"));
    });
    // Ordered by number, highest first, under the controller's own comparison: "2024/001", then
    // "20", then "A-9". Deleted invoices and a cleared client selection drop out.
    EXPECT_EQ(invoices().shownInvoices(), (std::vector{b, c, a}));
    command([&] { c->setDeletedOn(clock.now()); });
    EXPECT_EQ(invoices().shownInvoices(), (std::vector{b, a}));
    app.companyController().selectedClients.clear();
    EXPECT_TRUE(invoices().shownInvoices().empty());

    // A new selection allows a fresh PDF again.
    invoices().shouldAllowPDFGeneration = false;
    invoices().setSelectedInvoices({a});
    EXPECT_TRUE(invoices().shouldAllowPDFGeneration);
    a->setPdfRepresentationIsOld(false);
    EXPECT_TRUE(invoices().makeFreshPDFRepForSelectedInvoice());
    EXPECT_TRUE(a->pdfRepresentationIsOld());
}

TEST_F(InvoiceWorkflowTest, MailingHandsThePDFAndTheFourTextsToTheMailProgram) {
    business->setCompanyName(std::string("Lee Design"));
    client->setCompanyName(std::string("Bob's Bikes"));
    client->setEmailAddress(std::string("bob@example.com"));
    auto invoice = newInvoice({"10"});
    command([&] { invoice->setInvoiceNumber(std::string("2023/11:7")); });

    // No PDF yet: nothing is handed over.
    EXPECT_FALSE(invoices().emailClient());
    EXPECT_TRUE(mail.requests.empty());

    // A few bytes stand as the PDF contents, so the written attachment can be compared byte for
    // byte.
    const Bytes pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '4'};
    invoice->setPdfRepresentation(pdf);
    // The mail program's location decides which bundled script the request is handed to.
    mail.location = "/Applications/Microsoft Outlook.app";
    ASSERT_TRUE(invoices().emailClient());
    ASSERT_EQ(mail.requests.size(), 1u);
    EXPECT_EQ(mail.scripts[0], "email_invoice_using_outlook");
    const MailRequest& request = mail.requests[0];
    EXPECT_EQ(request.subject, "New Invoice from Lee Design (2023/11:7)");
    EXPECT_EQ(request.clientName, "Bob's Bikes");
    EXPECT_EQ(request.recipient, "bob@example.com");
    // Slashes and colons in the number become underscores in the attachment's file name.
    EXPECT_EQ(fs::path(request.attachmentPath).filename(), "2023_11_7.pdf");
    std::ifstream in(request.attachmentPath, std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), {}), pdf);

    // Whatever already sits at that path and is not our file is left alone.
    command([&] { invoice->setInvoiceNumber(invoice->uuid()); });
    const fs::path taken = fs::path(paths.temporaryFolder()) / (invoice->uuid() + ".pdf");
    fs::create_directory(taken);
    EXPECT_FALSE(invoices().emailClient());
    EXPECT_EQ(mail.requests.size(), 1u);
    EXPECT_TRUE(log.contains("Can not mail invoice " + invoice->uuid()));
    fs::remove(taken);
    command([&] { invoice->setInvoiceNumber(std::string("2023/11:7")); });

    // A paid invoice is a receipt; the user's own script wins; a failure is logged.
    command([&] { invoice->setStatus("Paid"); });
    // A user script file takes precedence over the bundled one. A paid invoice is mailed as a
    // receipt, and a failing script makes emailClient return false and log the error text.
    std::ofstream(dir.file("email_invoice_using_user_script")) << "#!/bin/sh\n";
    mail.failure = "the script could not be started";
    EXPECT_FALSE(invoices().emailClient());
    EXPECT_EQ(mail.scripts[1], "email_invoice_using_user_script");
    EXPECT_EQ(mail.requests[1].subject, "Payment Receipt from Lee Design (2023/11:7)");
    EXPECT_TRUE(log.contains("AppleScript encountered an error: the script could not be started"));
}

}  // namespace
}  // namespace vantalo
