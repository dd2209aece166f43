/*
 * Tests for the transaction view controller, run against the Books fixture's client, business,
 * invoices, clock, undo manager, fake UI and log. Most tests book charges and payments and then
 * check derived values: client balances, invoice paid totals, status and deposits, first payment
 * dates, and which invoice a transaction resolves to. Others install whole lists, or create and
 * delete through answers queued on ui ahead of each alert. Undo checks call undo.endEvent() to
 * close a group before undo.undo(), so each step under test is undone on its own.
 */
#include "controllers/TransactionViewController.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/controllers/Books.h"
#include "fakes/FreshUUID.h"

namespace vantalo {
namespace {

using test::Books;

// Books is inherited as protected so test bodies reach book(), invoice(), company(), client,
// business, transactions, invoices, undo, ui, log and clock directly.
class TransactionViewControllerTest : public ::testing::Test, protected Books {};

TEST_F(TransactionViewControllerTest, BalanceIsPaymentsMinusCharges) {
    book("Charge", "164.50");
    // A charge counts against the client: 164.50 reads as "-164.5", because text() drops trailing
    // zeros.
    EXPECT_EQ(transactions.balanceOfClient(*client)->text(), "-164.5");
    EXPECT_EQ(client->clientBalance()->text(), "-164.5");
    book("Payment", "100.00");
    auto last = book("Payment", "64.50");
    // -164.50 + 100.00 + 64.50 = 0, shown as "0".
    EXPECT_EQ(transactions.balanceOfClient(*client)->text(), "0");
    book("Payment", "20.00");
    EXPECT_EQ(transactions.balanceOfClient(*client)->text(), "20");
    last->setDeletedOn(clock.now());  // a deleted payment no longer counts
    // With the 64.50 payment gone: -164.50 + 100.00 + 20.00 = -44.5.
    EXPECT_EQ(transactions.balanceOfClient(*client)->text(), "-44.5");
    // The business is nobody's client here, so both ways of asking give an empty result rather
    // than zero.
    EXPECT_FALSE(transactions.balanceOfClient(*business));
    EXPECT_FALSE(business->clientBalance());

    auto other = company(false);
    other->setClientOfBusinessUUID(business->uuid());
    book("Charge", "5", nullptr, std::nullopt, other);
    EXPECT_EQ(transactions.balanceOfClient(*other)->text(), "-5");
    // Five transactions are booked under the business, and the deleted 64.50 payment is left out,
    // so four remain.
    EXPECT_EQ(transactions.transactionsOfBusinessWithUUID(business->uuid())->size(), 4u);
    EXPECT_EQ(business->transactions().size(), 4u);
    // Asking for a company that has no clients, or for an unknown uuid, gives no list at all.
    EXPECT_FALSE(transactions.transactionsOfBusinessWithUUID(client->uuid()));
    EXPECT_FALSE(transactions.transactionsOfBusinessWithUUID("NO-SUCH-COMPANY"));
    // A deleted client hides its transactions everywhere.
    other->setDeletedOn(clock.now());
    // Hiding the other client's charge of 5 takes the count from four to three.
    EXPECT_EQ(transactions.transactionsOfBusinessWithUUID(business->uuid())->size(), 3u);
    EXPECT_EQ(transactions.transactions().size(), 3u);
}

TEST_F(TransactionViewControllerTest, PaymentsMoveTheInvoiceToPaidAndADeletedOneLeavesItPaid) {
    auto inv = invoice({"100.00", "50.00"});
    inv->lineItemArray()[1]->setTaxableForTax2(false);
    inv->setTax1Label(std::string("GST"));
    inv->setTax1Rate(Decimal(5));
    inv->setTax2Label(std::string("PST"));
    inv->setTax2Rate(Decimal(7));
    // 164.50 is the taxed total: GST 5% on 150 is 7.50, PST 7% only on the taxable 100 is 7.00,
    // and 150 + 7.50 + 7.00 = 164.50.
    book("Charge", "164.50", inv);
    book("Payment", "100.00", inv);
    // 164.50 - 100.00 leaves 64.5 due, so the invoice stays Published.
    EXPECT_EQ(inv->totalDue().text(), "64.5");
    EXPECT_EQ(inv->status(), "Published");
    auto rest = book("Payment", "64.50", inv);
    EXPECT_EQ(inv->status(), "Paid");
    EXPECT_EQ(inv->totalDue().text(), "0");
    // The paid total drops back to 100, but the status is not taken back from Paid.
    rest->setDeletedOn(clock.now());
    EXPECT_EQ(inv->totalPaid().text(), "100");
    EXPECT_EQ(inv->status(), "Paid");

    // An estimate that gets a payment is published.
    auto estimate = invoice({"10"}, "Estimate");
    auto partial = book("Payment", "4", estimate);
    EXPECT_EQ(estimate->status(), "Published");
    // Raising the payment from 4 to 10 covers the estimate's total of 10.
    partial->setTransactionValue(Decimal(10));  // a changed value re-evaluates
    EXPECT_EQ(estimate->status(), "Paid");
}

TEST_F(TransactionViewControllerTest, DepositsAreThePaymentsWhoseNoteSaysSo) {
    auto inv = invoice({"1000"});
    // Only notes containing "deposit" in any case count: 100 + 200 = 300, and the "Re: Invoice
    // Number" note does not.
    book("Payment", "100", inv, "Deposit");
    book("Payment", "200", inv, "50% DEPOSIT received");
    book("Payment", "300", inv, "Re: Invoice Number: 1001");
    book("Payment", "400", inv);
    book("Charge", "1000", inv, "deposit");  // a charge is never a deposit
    EXPECT_EQ(inv->depositPaid().text(), "300");
    // All four payments sum to 100 + 200 + 300 + 400 = 1000.
    EXPECT_EQ(inv->totalPaid().text(), "1000");
    // Only the four payments are listed, not the charge.
    EXPECT_EQ(inv->transactions().size(), 4u);
    // 1000 paid minus the 300 deposit gives 700, formatted in the fixture's currency.
    EXPECT_EQ(inv->totalPaidWithoutDepositUsingFormatter(), "$700.00");
    EXPECT_EQ(inv->status(), "Paid");
}

TEST_F(TransactionViewControllerTest, FirstPaymentIsTheEarliestPaymentDate) {
    auto inv = invoice({"10"});
    const Date march3{1709424000}, february1{1706745600};
    book("Payment", "1", inv)->setTransactionDate(march3);
    book("Payment", "1", inv)->setTransactionDate(february1);
    // The charge carries the earliest date of all, so a charge being picked would show up here.
    book("Charge", "10", inv)->setTransactionDate(Date{1});
    // The payment booked second wins because its date is earlier; booking order does not matter.
    EXPECT_EQ(inv->firstPayment(), february1);
    auto onlyCharged = invoice({"10"});
    book("Charge", "10", onlyCharged);
    EXPECT_FALSE(onlyCharged->firstPayment());
}

TEST_F(TransactionViewControllerTest, RelatingAPaymentToAnotherInvoiceMovesItsAmount) {
    auto a = invoice({"10"});
    auto b = invoice({"10"});
    // The payment's own event is closed first, so the undo below reverses only the move.
    auto t = book("Payment", "7", a);
    undo.endEvent();
    // Pointing the payment at b removes its 7 from a's total and adds it to b's.
    t->setTransactionRelatedToInvoiceUUID(b->uuid());
    EXPECT_EQ(a->totalPaid(), Decimal(0));
    EXPECT_EQ(b->totalPaid(), Decimal(7));
    undo.endEvent();
    undo.undo();
    EXPECT_EQ(a->totalPaid(), Decimal(7));
    EXPECT_EQ(b->totalPaid(), Decimal(0));
}

// A transaction keeps the invoice it found; the answer still follows the list
// and the transaction's own invoice uuid.
TEST_F(TransactionViewControllerTest, TheInvoiceFoundFollowsTheListAndTheRelatedUUID) {
    auto a = invoice({"10"});
    auto b = invoice({"20"});
    auto t = book("Charge", "10", a);
    EXPECT_EQ(t->invoice(), a);
    // Asked a second time to cover the invoice the transaction has kept from the first lookup.
    EXPECT_EQ(t->invoice(), a);
    undo.endEvent();

    // Index of an invoice in the controller's list, needed because removal goes by index; after a
    // removal the result changes.
    auto position = [&](const std::shared_ptr<DXInvoice>& i) {
        return size_t(std::find(invoices.invoices().begin(), invoices.invoices().end(), i) - invoices.invoices().begin());
    };
    invoices.removeObjectFromInvoicesAtIndex(position(a));
    // Once a leaves the list, the kept invoice is no longer returned.
    EXPECT_EQ(t->invoice(), nullptr);
    undo.endEvent();
    undo.undo();
    EXPECT_EQ(t->invoice(), a);

    // Another record under the same uuid, after the first left.
    invoices.removeObjectFromInvoicesAtIndex(position(a));
    auto twin = std::make_shared<DXInvoice>(a->uuid(), clock.now());
    invoices.addInvoice(twin);
    // The new record is found by the shared uuid, not the old object.
    EXPECT_EQ(t->invoice(), twin);

    t->setTransactionRelatedToInvoiceUUID(b->uuid());
    EXPECT_EQ(t->invoice(), b);
    // Clearing the related uuid leaves no invoice at all.
    t->setTransactionRelatedToInvoiceUUID(std::nullopt);
    EXPECT_EQ(t->invoice(), nullptr);
}

TEST_F(TransactionViewControllerTest, SettersKeepTheTypeAndTheDate) {
    DXTransaction t(freshUUID(), Date{50});
    EXPECT_EQ(t.transactionType(), "Payment");
    EXPECT_EQ(t.transactionDate(), Date{50});
    // An unknown type is refused and the type stays "Payment".
    t.setTransactionType("Refund");
    EXPECT_EQ(t.transactionType(), "Payment");
    // A null date is refused, and key-value setting with an empty Value reports WrongType instead.
    t.setTransactionDate(std::nullopt);
    EXPECT_EQ(t.transactionDate(), Date{50});
    EXPECT_EQ(t.setValueForKey("transactionDate", Value()), SetValueResult::WrongType);

    t.setTransactionValue(Decimal(5));
    // Charge and payment values are typed views of one transaction value: a charge setter on a
    // payment changes nothing.
    t.setChargeValue(Decimal(9));  // not a charge: ignored
    EXPECT_EQ(t.transactionValue(), Decimal(5));
    EXPECT_FALSE(t.chargeValue());
    t.setPaymentValue(Decimal(6));
    EXPECT_EQ(t.paymentValue(), Decimal(6));
    t.setTransactionType("Charge");
    // Switching the type to Charge moves the 6 set through setPaymentValue into the charge view.
    EXPECT_EQ(t.chargeValue(), Decimal(6));
    EXPECT_FALSE(t.paymentValue());
    t.setTransactionNote(std::string("Re: Invoice Number: 1001"));
    // The description reads as type, short date, formatted amount and then the note.
    EXPECT_EQ(t.description(), "Charge: 1/1/70 $6.00 Re: Invoice Number: 1001");
}

TEST_F(TransactionViewControllerTest, AMissingClientIsReportedAndTheOthersAreStillFollowedUp) {
    auto inv = invoice({"10"});
    auto stray = std::make_shared<DXTransaction>(freshUUID(), clock.now());
    stray->setTransactionOfClientUUID(std::string("GONE"));
    auto paid = std::make_shared<DXTransaction>(freshUUID(), clock.now());
    paid->setTransactionOfClientUUID(client->uuid());
    paid->setTransactionValue(Decimal(10));
    paid->setTransactionRelatedToInvoiceUUID(inv->uuid());
    // Cleared so only this install's notifications are counted.
    announced.clear();
    transactions.setTransactionArray({stray, paid});
    // The stray transaction with unknown client "GONE" is logged, yet the paid one still settles
    // the invoice and the client balance is announced once.
    EXPECT_TRUE(log.contains("Client of transaction is nil."));
    EXPECT_EQ(inv->status(), "Paid");
    EXPECT_EQ(std::count(announced.begin(), announced.end(), "clientBalance"), 1);
}

// Installing a list follows each invoice and client up once, however the list
// orders their transactions: runs of one invoice or client, or interleaved.
TEST_F(TransactionViewControllerTest, InstallingAListFollowsUpEveryInvoiceAndClientInAnyOrder) {
    auto first = invoice({"30"});
    auto second = invoice({"20"});
    auto other = company(false);
    other->setClientOfBusinessUUID(business->uuid());
    auto make = [&](const std::string& clientUUID, const std::shared_ptr<DXInvoice>& against, const char* value) {
        auto t = std::make_shared<DXTransaction>(freshUUID(), clock.now());
        t->setTransactionOfClientUUID(clientUUID);
        t->setTransactionValue(dec(value));
        if (against) t->setTransactionRelatedToInvoiceUUID(against->uuid());
        return t;
    };
    std::vector<std::shared_ptr<DXTransaction>> list = {
        make(client->uuid(), first, "10"), make(client->uuid(), first, "5"), make(other->uuid(), nullptr, "7"),
        make(client->uuid(), second, "20"), make(client->uuid(), first, "15"),
        make("GONE", nullptr, "1"), make("GONE", nullptr, "1"),  // each one told
        make(other->uuid(), nullptr, "3")};
    announced.clear();
    log.lines.clear();
    // Expected totals: first gets 10 + 5 + 15 = 30 and second gets 20, both fully paid; client has
    // 10 + 5 + 20 + 15 = 50, and other has 7 + 3 = 10.
    transactions.setTransactionArray(list);
    // Each of the two "GONE" transactions logs its own line.
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Client of transaction is nil."), 2);
    EXPECT_EQ(first->status(), "Paid");
    EXPECT_EQ(second->status(), "Paid");
    EXPECT_EQ(first->totalPaid().text(), "30");
    auto firstPayments = transactions.paymentsAgainstInvoiceWithUUID(first->uuid());
    EXPECT_EQ(firstPayments, (std::vector{list[0], list[1], list[4]}));  // in list order
    EXPECT_EQ(transactions.balanceOfClient(*client)->text(), "50");
    EXPECT_EQ(transactions.balanceOfClient(*other)->text(), "10");
    // One announcement per known client, despite the interleaved order.
    EXPECT_EQ(std::count(announced.begin(), announced.end(), "clientBalance"), 2);
}

TEST_F(TransactionViewControllerTest, CreatingByHandAsksTheWorkflowNoticeUnlessSuppressed) {
    // Queues the second button ("Cancel") with the do-not-show-again box ticked.
    ui.answer(1, true);  // "Cancel", do not show again
    EXPECT_FALSE(transactions.createNewCharge());
    EXPECT_EQ(transactions.countOfTransactionArray(), 0u);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Workflow Notice");
    EXPECT_EQ(ui.alerts[0].buttons, (std::vector<std::string>{"Create Charge", "Cancel"}));
    EXPECT_TRUE(ui.alerts[0].showsSuppressionButton);
    // The suppression is stored even though this creation was cancelled.
    EXPECT_TRUE(suppressed["DXRecommendChargeViaCreatingInvoices"]);

    // No new alert is shown; the charge goes to the selected client, is dated now and becomes the
    // selection.
    auto charge = transactions.createNewCharge();  // suppressed: no question
    ASSERT_TRUE(charge);
    EXPECT_EQ(ui.alerts.size(), 1u);
    EXPECT_TRUE(charge->isCharge());
    EXPECT_EQ(charge->transactionOfClientUUID(), client->uuid());
    EXPECT_EQ(charge->transactionDate(), clock.now());
    EXPECT_EQ(transactions.selectedTransactions, std::vector{charge});
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Create Transaction");

    // The payment notice is asked separately from the charge one, since only the charge notice was
    // suppressed.
    ui.answer(0);
    auto payment = transactions.createNewPayment();
    ASSERT_TRUE(payment);
    EXPECT_TRUE(payment->isPayment());
    EXPECT_EQ(ui.alerts.back().buttons[0], "Create Payment");

    // Both failures below beep once and log their reason; only the charge and the first payment
    // were added.
    selected = nullptr;
    ui.answer(0);
    EXPECT_FALSE(transactions.createNewPayment());
    EXPECT_TRUE(log.contains("Can not make new transaction when no client is selected"));
    selected = client;
    ui.canEndEditing = false;
    EXPECT_FALSE(transactions.createNewTransactionOfType("Payment"));
    EXPECT_TRUE(log.contains("Unable to end editing"));
    EXPECT_EQ(ui.beeps, 2);
    EXPECT_EQ(transactions.countOfTransactionArray(), 2u);
}

TEST_F(TransactionViewControllerTest, DeletingAsksPerTransactionAndSelectsTheRowAbove) {
    std::vector<std::shared_ptr<DXTransaction>> t;
    for (int i = 0; i < 4; ++i) {
        t.push_back(book("Payment", "1"));
        // Dates 1000, 999, 998 and 997 make newest-first order match booking order.
        t.back()->setTransactionDate(Date{double(1000 - i)});  // shown in list order: newest first
    }
    ASSERT_EQ(transactions.shownTransactions(), t);
    transactions.selectedTransactions = {t[1], t[2]};
    // One queued answer per question, asked in selection order.
    ui.answer(1);  // t[1]: "Cancel"
    ui.answer(0);  // t[2]: "Delete"
    auto deleted = transactions.deletedCurrentlySelectedTransactions();
    EXPECT_EQ(deleted, std::vector{t[2]});
    ASSERT_EQ(ui.alerts.size(), 2u);
    EXPECT_EQ(ui.alerts[0].messageText, "Delete Transaction?");
    EXPECT_EQ(ui.alerts[0].informativeText,
              "Are you sure you want to delete the transaction " + t[1]->description() + "?");
    EXPECT_TRUE(t[2]->deletedOn());
    EXPECT_FALSE(t[1]->deletedOn());
    // The selection lands on t[0], the row above t[1], which is the first selected row.
    EXPECT_EQ(transactions.selectedTransactions, std::vector{t[0]});

    // Ticking the box in the first question deletes the rest without asking.
    transactions.selectedTransactions = {t[0], t[1]};
    // Answering "Delete" with the box ticked deletes t[1] without another question, so only one
    // more alert appears.
    ui.answer(0, true);
    transactions.deletedCurrentlySelectedTransactions();
    EXPECT_EQ(ui.alerts.size(), 3u);
    EXPECT_TRUE(t[0]->deletedOn() && t[1]->deletedOn());
    // The row to select was the second one, deleted with the first: none.
    EXPECT_TRUE(transactions.selectedTransactions.empty());
    undo.endEvent();
    // The whole batch is one "Delete" undo step, and undoing it restores both.
    EXPECT_EQ(undo.undoActionName(), "Delete");
    undo.undo();
    EXPECT_FALSE(t[0]->deletedOn() || t[1]->deletedOn());
}

TEST_F(TransactionViewControllerTest, ChangesMarkTransactionsOnlyAfterLoadingAndUndoRestores) {
    auto t = book("Payment", "5");
    t->setHasChangedSinceSave(false);
    // While loading, edits do not mark the record as changed.
    finishedLoading = false;
    t->setTransactionNote(std::string("while loading"));
    EXPECT_FALSE(t->hasChangedSinceSave());
    finishedLoading = true;
    undo.endEvent();
    t->setTransactionValue(Decimal(6));
    EXPECT_TRUE(t->hasChangedSinceSave());
    // After loading, an edit marks the record, and it counts among the records needing save.
    EXPECT_EQ(transactions.recordsNeedingSave(), 1u);
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Edit");
    undo.undo();
    EXPECT_EQ(t->transactionValue(), Decimal(5));

    // Removing from the list is undoable and follows the invoice up.
    auto inv = invoice({"5"});
    book("Payment", "5", inv);
    EXPECT_EQ(inv->status(), "Paid");
    undo.endEvent();
    // The payment just booked is last in the array, so the last index removes it.
    transactions.removeObjectFromTransactionArrayAtIndex(transactions.countOfTransactionArray() - 1);
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete Transaction");
    EXPECT_EQ(inv->totalPaid(), Decimal(0));
    undo.undo();
    EXPECT_EQ(inv->totalPaid(), Decimal(5));
}

}  // namespace
}  // namespace vantalo
