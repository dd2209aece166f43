/*
 * Tests for the to-do record: its defaults for a new record, the hour and date texts it formats in
 * its context's locale, the owner lookups behind its client, business and deleted state, the timer
 * that adds elapsed clock time, copying, which field changes reach an observer, and how it saves
 * to and loads from an SQLite table. Each record gets its locale, company lookup and random source
 * only through the RecordContext it is given. A record without a context still keeps fields and
 * runs its timer. The store tests create the table through the record's own SQL command before
 * saving or loading.
 */
#include "model/DXToDoItem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>

#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "platform/Logger.h"
#include "fakes/FreshUUID.h"
#include "fakes/SequenceRandom.h"
#include "support/TempDir.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

// The shared creation instant for every record here, and the start point the timer tests add
// seconds to.
constexpr Date kNow{1700000000};

// Answers company lookups from a map, as the application controller would.
struct Companies : CompanyLookup {
    // The transparent std::less<> lets find take the string_view argument directly, with no
    // temporary std::string.
    std::map<std::string, std::shared_ptr<DXCompany>, std::less<>> byUUID;
    std::shared_ptr<DXCompany> companyWithUUID(std::string_view uuid) const override {
        auto it = byUUID.find(uuid);
        return it == byUUID.end() ? nullptr : it->second;
    }
    // No test here lists a business's clients, so this always answers with an empty list.
    std::vector<std::shared_ptr<DXCompany>> clientsOfBusinessWithUUID(std::string_view) const override { return {}; }
    // Registers the new company under its fresh uuid and hands it back, so a test can link a
    // client to a business by uuid before any record looks either one up.
    std::shared_ptr<DXCompany> add(bool isBusiness, std::optional<std::string> ofBusiness, std::string name) {
        auto c = std::make_shared<DXCompany>(freshUUID(), kNow);
        c->setIsBusiness(isBusiness);
        c->setClientOfBusinessUUID(std::move(ofBusiness));
        c->setCompanyName(std::move(name));
        byUUID[c->uuid()] = c;
        return c;
    }
};

// A record formats in the locale of its context, not the process's.
struct InLocale {
    // The context keeps the address of this object's own locale, so an InLocale must stay where it
    // is while any record points at its context.
    explicit InLocale(const char* name) : locale(UserLocale::uniform(FormatterLocale::of(name, "UTC"))) {
        context.locale = &locale;
    }
    UserLocale locale;
    RecordContext context;
};

// Records what an owner hears.
struct Listener : RecordObserver {
    std::vector<std::string> keys;
    void recordDidChange(DXBaseObject&, std::string_view key, const Value&) override { keys.emplace_back(key); }
};

// A record built from just a uuid and an instant: it is unsaved and counts as changed, and every
// optional field is none except the default name.
TEST(DXToDoItemTest, NewRecordDefaults) {
    DXToDoItem t(freshUUID(), kNow);
    EXPECT_EQ(t.name(), "New ToDo Item");
    EXPECT_FALSE(t.dueDate());
    EXPECT_FALSE(t.datePerformed());
    EXPECT_FALSE(t.isComplete());
    EXPECT_FALSE(t.todoOfClientUUID());
    EXPECT_FALSE(t.note());
    EXPECT_FALSE(t.invoiceUUID());
    EXPECT_FALSE(t.isInvoiced());
    EXPECT_FALSE(t.timeInSeconds());
    EXPECT_FALSE(t.timeInSecondsLastUpdatedOn());
    EXPECT_FALSE(t.isBeingTimed());
    EXPECT_FALSE(t.hasBeenInsertedIntoDB());
    EXPECT_TRUE(t.hasChangedSinceSave());
    EXPECT_EQ(t.createdOn(), kNow);
    EXPECT_EQ(t.uuid().size(), 36u);
    EXPECT_EQ(t.hasNoteIcon(), "TableNoteTransparent.png");
    EXPECT_FALSE(t.isInvoicedIcon());
}

// Hours are seconds divided by 3600, shown with two decimals, so 18 s is 0.005 h and rounds up to
// 0.01, while 17 s is about 0.0047 h and gives 0.00. For 90 s, 0.025 gives 0.03. For the 32-bit
// maximum, 2147483647 / 3600 is about 596523.2353, which gives 596523.24.
TEST(DXToDoItemTest, HoursTwoDecimalsHalvesAwayFromZero) {
    InLocale english("en_US");
    const struct {
        std::optional<int32_t> seconds;
        const char* text;
    } cases[] = {
        {std::nullopt, "0.00"}, {1800, "0.50"}, {5400, "1.50"}, {18, "0.01"},  // 0.005 rounds up
        {17, "0.00"},           {3599, "1.00"}, {90, "0.03"},   {std::numeric_limits<int32_t>::max(), "596523.24"},
    };
    for (const auto& c : cases) {
        DXToDoItem t(freshUUID(), kNow);
        t.setContext(&english.context);
        t.setTimeInSeconds(c.seconds);
        EXPECT_EQ(t.timeAsHoursInDecimalFormat(), c.text) << c.seconds.value_or(-1);
        // The Decimal the record returns must hold the same value as the en_US text, compared in
        // Decimal's own text form.
        EXPECT_EQ(t.timeAsHours().text(), Decimal::parse(c.text)->text()) << c.text;
    }
}

TEST(DXToDoItemTest, DatesAndIconsForLists) {
    // Both contexts live for the whole test, so the record can be moved from one to the other and
    // each call formats in whichever locale is set at that moment.
    InLocale english("en_US"), german("de_DE");
    DXToDoItem t(freshUUID(), kNow);
    t.setContext(&english.context);
    // A missing due date formats as an empty text, not as none.
    EXPECT_EQ(t.dueDateUsingFormatter(), "");
    t.setDueDate(kNow);                 // 2023-11-14 22:13:20 UTC
    t.setDatePerformed(Date{86400.0});  // 1970-01-02
    t.setTimeInSeconds(5400);
    EXPECT_EQ(t.dueDateUsingFormatter(), "11/14/23");
    EXPECT_EQ(t.datePerformedUsingFormatter(), "1/2/70");
    EXPECT_EQ(t.timeAsHoursInDecimalFormat(), "1.50");
    // Only the context changes here, and the same stored date and time now come out in German
    // short-date form and with a decimal comma.
    t.setContext(&german.context);
    EXPECT_EQ(t.dueDateUsingFormatter(), "14.11.23");
    EXPECT_EQ(t.timeAsHoursInDecimalFormat(), "1,50");
    t.setContext(&english.context);
    // An empty note still shows the transparent icon, so the icon depends on the note's text and
    // not only on whether a note is set.
    t.setNote(std::string());
    EXPECT_EQ(t.hasNoteIcon(), "TableNoteTransparent.png");
    t.setNote(std::string("call first"));
    EXPECT_EQ(t.hasNoteIcon(), "TableNote.png");
    // Any invoice uuid counts as invoiced, and the key-value interface gives the same answer as
    // the icon.
    t.setInvoiceUUID(std::string("INV"));
    EXPECT_EQ(t.isInvoicedIcon(), "checkmark.tiff");
    EXPECT_EQ(t.valueForKey("isInvoiced"), Value(true));
}

TEST(DXToDoItemTest, ClientBusinessAndDeletionFollowTheLookups) {
    Companies companies;
    RecordContext context;
    context.companies = &companies;
    auto business = companies.add(true, std::nullopt, "Studio");
    auto client = companies.add(false, business->uuid(), "Bakery");
    // The to-do finds its business through the client, and the client resolves its business uuid
    // through its own context, so it needs one too.
    client->setContext(&context);  // a client finds its business the same way

    DXToDoItem t(freshUUID(), kNow);
    t.setContext(&context);
    EXPECT_FALSE(t.client());
    EXPECT_FALSE(t.isDeleted());  // no client: only its own mark counts
    t.setTodoOfClientUUID(client->uuid());
    EXPECT_EQ(t.client(), client);
    EXPECT_EQ(t.business(), business);
    EXPECT_EQ(t.todoOfClientName(), "Bakery");
    EXPECT_EQ(t.todoOfBusinessName(), "Studio");
    EXPECT_EQ(t.valueForKey("todoOfBusinessName"), Value("Studio"));

    // Deleting the business counts for the to-do, and so, after the reset, does deleting the
    // client.
    business->setDeletedOn(kNow);
    EXPECT_TRUE(t.isDeleted());
    EXPECT_FALSE(t.deletedOn());  // the cascade is a lookup, nothing is rewritten
    business->setDeletedOn(std::nullopt);
    client->setDeletedOn(kNow);
    EXPECT_TRUE(t.isDeleted());
    client->setDeletedOn(std::nullopt);
    EXPECT_FALSE(t.isDeleted());
    t.setDeletedOn(kNow);
    EXPECT_TRUE(t.isDeleted());

    // A uuid the lookup does not know leaves the to-do without a client and without a client name,
    // and this is not an error.
    t.setTodoOfClientUUID(std::string("NO-SUCH-CLIENT"));
    EXPECT_FALSE(t.client());
    EXPECT_FALSE(t.todoOfClientName());
}

// Time is taken from the clock difference: whatever the tick pattern, the total is
// the elapsed time in whole seconds (within half a second).
TEST(DXToDoItemTest, IncrementTimeAddsElapsedTimeWhateverTheTicks) {
    // Each case starts the timer at kNow and ticks at the given offsets. In "fractions carry
    // over", five ticks of 1.4 s each would add only 5 if each step were cut to whole seconds, but
    // the expected total is 10 + 7 = 17. The last two cases expect the 32-bit maximum: in one the
    // sum overflows, in the other a single tick lies about 1e12 s later.
    const struct {
        const char* name;
        std::optional<int32_t> before;
        std::vector<double> ticks;  // seconds after the start
        int32_t expected;
    } cases[] = {
        {"one tick a second", std::nullopt, {1, 2, 3}, 3},
        {"late and skipped ticks", std::nullopt, {1, 7.2, 90}, 90},
        {"fractions carry over", 10, {1.4, 2.8, 4.2, 5.6, 7.0}, 17},
        {"early ticks add nothing yet", std::nullopt, {0.3, 0.4}, 0},
        {"a tick twice at one instant", 5, {2, 2}, 7},
        {"the total stops at the 32-bit limit", std::numeric_limits<int32_t>::max() - 5, {3600},
         std::numeric_limits<int32_t>::max()},
        {"a long sleep counts", std::nullopt, {1e12}, std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) {
        DXToDoItem t(freshUUID(), kNow);
        t.setTimeInSeconds(c.before);
        // Setting the last-updated mark is what makes the record count as being timed, and ticks
        // measure from it.
        t.setTimeInSecondsLastUpdatedOn(kNow);
        for (double s : c.ticks) t.incrementTime(kNow.addingSeconds(s));
        // value_or(0) lets the early-tick case pass whether the time stays none or becomes zero.
        EXPECT_EQ(t.timeInSeconds().value_or(0), c.expected) << c.name;
    }
}

TEST(DXToDoItemTest, IncrementTimeNeedsARunningMeasureAndNeverSubtracts) {
    DXToDoItem t(freshUUID(), kNow);
    // Without a last-updated mark a tick changes nothing: the time stays none and no mark is set.
    t.incrementTime(kNow.addingSeconds(60));  // not timed
    EXPECT_FALSE(t.timeInSeconds());
    EXPECT_FALSE(t.timeInSecondsLastUpdatedOn());

    t.setTimeInSeconds(100);
    t.setTimeInSecondsLastUpdatedOn(kNow);
    t.incrementTime(kNow.addingSeconds(-3600));  // the clock was set back an hour
    EXPECT_EQ(t.timeInSeconds(), 100);
    // This 30 is measured from the earlier instant. So the backwards tick added nothing and still
    // moved the mark back an hour.
    t.incrementTime(kNow.addingSeconds(-3600 + 30));  // counting goes on from there
    EXPECT_EQ(t.timeInSeconds(), 130);
}

TEST(DXToDoItemTest, CopyIsANewUnsavedRecordWithTheVisibleFields) {
    // The original's uuid is a fixed text, and the copy's must come from this random source
    // reached through the context.
    SequenceRandom random;  // the copy draws its uuid through the to-do's context
    RecordContext context;
    context.random = &random;
    DXToDoItem t(std::string("ORIGINAL"), kNow);
    t.setContext(&context);
    t.setName(std::string("Logo"));
    t.setDueDate(Date{100});
    t.setDatePerformed(Date{200});
    t.setIsComplete(true);
    t.setTodoOfClientUUID(std::string("CLIENT"));
    t.setNote(std::string("two drafts"));
    t.setInvoiceUUID(std::string("INV"));
    t.setTimeInSeconds(5400);
    // These are the bookkeeping fields that the copy must not keep: deleted, updated, saved and
    // unchanged.
    t.setDeletedOn(Date{300});
    t.setUpdatedOn(Date{400});
    t.setHasBeenInsertedIntoDB(true);
    t.setHasChangedSinceSave(false);

    auto c = t.copy(kNow.addingSeconds(10));
    EXPECT_NE(c->uuid(), "ORIGINAL");
    EXPECT_FALSE(c->hasBeenInsertedIntoDB());
    EXPECT_TRUE(c->hasChangedSinceSave());
    EXPECT_FALSE(c->deletedOn());
    EXPECT_FALSE(c->updatedOn());
    EXPECT_EQ(c->createdOn(), kNow.addingSeconds(10));
    // The visible fields, including the timer's last-updated mark, carry over unchanged.
    for (const char* key : {"name", "dueDate", "datePerformed", "isComplete", "todoOfClientUUID", "note",
                            "invoiceUUID", "timeInSeconds", "timeInSecondsLastUpdatedOn"})
        EXPECT_EQ(c->valueForKey(key), t.valueForKey(key)) << key;
}

// Each case sets one key on a fresh record through the key-value interface and counts the
// observer's calls. The client uuid and the timer mark are stored but do not notify.
TEST(DXToDoItemTest, OwnerHearsExactlyTheObservedFields) {
    const struct {
        const char* key;
        Value value;
        bool observed;
    } cases[] = {
        {"name", Value("Call"), true},
        {"dueDate", Value(Date{5}), true},
        {"isComplete", Value(true), true},
        {"deletedOn", Value(Date{5}), true},
        {"invoiceUUID", Value("INV"), true},
        {"note", Value("n"), true},
        {"timeInSeconds", Value(60), true},
        {"datePerformed", Value(Date{5}), true},
        {"todoOfClientUUID", Value("C"), false},
        {"timeInSecondsLastUpdatedOn", Value(Date{5}), false},
    };
    for (const auto& c : cases) {
        DXToDoItem t(freshUUID(), kNow);
        Listener listener;
        t.setObserver(&listener);
        ASSERT_EQ(t.setValueForKey(c.key, c.value), SetValueResult::Ok) << c.key;
        EXPECT_EQ(t.valueForKey(c.key), c.value) << c.key;
        EXPECT_EQ(listener.keys.size(), c.observed ? 1u : 0u) << c.key;
        // The observer is detached before listener goes out of scope at the end of the iteration,
        // so the record is not left pointing at it.
        t.setObserver(nullptr);
    }
}

TEST(DXToDoItemTest, TimeBeyondThirtyTwoBitsIsHeldAtTheLimit) {
    DXToDoItem t(freshUUID(), kNow);
    // Through the key-value interface, 2^40 seconds is accepted and clamped to the 32-bit maximum,
    // not refused.
    EXPECT_EQ(t.setValueForKey("timeInSeconds", Value(int64_t(1) << 40)), SetValueResult::Ok);
    EXPECT_EQ(t.timeInSeconds(), std::numeric_limits<int32_t>::max());
    // An empty Value clears the time back to none.
    EXPECT_EQ(t.setValueForKey("timeInSeconds", Value()), SetValueResult::Ok);
    EXPECT_FALSE(t.timeInSeconds());
}

class DXToDoItemStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(DXToDoItem::newTableSQLiteCommand()));
    }
    // The members are built in declaration order, so dir exists before db asks it for a file path,
    // and log exists before db takes it.
    test::TempDir dir;
    MemoryLogger log;
    DXDatabase db{dir.file("todos.sqlite"), log};
};

TEST_F(DXToDoItemStoreTest, SaveAndLoadRoundTrip) {
    auto t = std::make_shared<DXToDoItem>(freshUUID(), kNow);
    t->setName(std::string("Menu"));
    t->setDueDate(Date{1700086400});
    t->setIsComplete(true);
    t->setTodoOfClientUUID(std::string("CLIENT"));
    t->setNote(std::string("spring"));
    t->setInvoiceUUID(std::string("INV"));
    t->setTimeInSeconds(5400);
    // The timer mark is not stored, so the loaded record has none.
    t->setTimeInSecondsLastUpdatedOn(kNow);  // in memory only
    EXPECT_EQ(DXToDoItem::mapping().saveToDB(*t, db, kNow), SaveOutcome::Inserted);
    // The first save clears the changed flag, so saving again without an edit writes nothing.
    EXPECT_EQ(DXToDoItem::mapping().saveToDB(*t, db, kNow), SaveOutcome::Nothing);

    // The load instant is later than any stored date, so a loaded date that equalled it could only
    // have been supplied by the loader.
    auto loaded = DXToDoItem::loadToDosFromDB(db, Date{1800000000}, nullptr);
    ASSERT_EQ(loaded.size(), 1u);
    const auto& r = *loaded[0];
    EXPECT_EQ(r.uuid(), t->uuid());
    for (const char* key : {"name", "dueDate", "datePerformed", "isComplete", "todoOfClientUUID", "note",
                            "invoiceUUID", "timeInSeconds", "createdOn", "updatedOn", "deletedOn"})
        EXPECT_EQ(r.valueForKey(key), t->valueForKey(key)) << key;
    EXPECT_FALSE(r.timeInSecondsLastUpdatedOn());
    EXPECT_FALSE(r.hasChangedSinceSave());
    EXPECT_TRUE(r.hasBeenInsertedIntoDB());
}

TEST_F(DXToDoItemStoreTest, StoredValuesThatMeanNone) {
    // The rows are written with raw SQL to store values the setters would not produce: zeros,
    // NULLs, negatives and a time that does not fit in 32 bits.
    ASSERT_TRUE(db.executeUpdate(
        "insert into todos (uuid, deletedOn, name, timeInSeconds, createdOn, dueDate) values "
        "('ZERO', 0, 'a', 0, 0, 0), ('NULL', NULL, NULL, NULL, NULL, NULL), ('NEG', NULL, 'c', -5, 10, -1), "
        "('HUGE', NULL, 'd', 99999999999, 10, NULL)"));
    const Date loadTime{1800000000};
    std::map<std::string, std::shared_ptr<DXToDoItem>> byUUID;
    // The rows are keyed by uuid so the checks do not depend on the order the loader returns them
    // in.
    for (auto& r : DXToDoItem::loadToDosFromDB(db, loadTime, nullptr)) byUUID[r->uuid()] = r;
    ASSERT_EQ(byUUID.size(), 4u);
    // Zero or negative time, a zero deletion date and a zero or negative due date all load as
    // none.
    for (const char* uuid : {"ZERO", "NULL", "NEG"}) {
        EXPECT_FALSE(byUUID[uuid]->timeInSeconds()) << uuid;
        EXPECT_FALSE(byUUID[uuid]->isDeleted()) << uuid;
        EXPECT_FALSE(byUUID[uuid]->dueDate()) << uuid;
    }
    // A zero creation date is replaced by the load instant passed to the loader.
    EXPECT_EQ(byUUID["ZERO"]->createdOn(), loadTime);
    EXPECT_FALSE(byUUID["NULL"]->name());  // a NULL name stays none, unlike the default
    // The stored 99999999999 seconds is clamped to the 32-bit maximum when loaded.
    EXPECT_EQ(byUUID["HUGE"]->timeInSeconds(), std::numeric_limits<int32_t>::max());
}

}  // namespace
}  // namespace vantalo
