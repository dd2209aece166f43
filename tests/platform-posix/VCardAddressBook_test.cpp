/*
 * Checks VCardAddressBook, which turns vCard text into AddressBookCard records and can also load
 * every card file of a folder. The parse tests feed strings with a source name, which is used for
 * fallback ids and problem messages, and may collect problems. The book tests build a folder on
 * disk and check the loaded cards, lookup by unique id, the card matching a given e-mail address,
 * and reload. Damaged input, an unreadable file and text that is not UTF-8 must be skipped card by
 * card rather than fail the whole book.
 */
#include "VCardAddressBook.h"

#include "formats/strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "support/TempDir.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

// Binary mode keeps CRLF line ends exactly as written.
void write(const test::TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
}

// A card as the platform's own address book exports it: vCard 3.0, CRLF, grouped
// custom labels, a country code beside the address, a folded note line.
const char* kAppleCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "N:Doe;Jane;;;\r\n"
    "FN:Jane Doe\r\n"
    "ORG:Doe\\, Smith & Co;Billing\r\n"
    "NICKNAME:DSC\r\n"
    "item1.EMAIL;type=INTERNET;type=pref:jane@home.example\r\n"
    "item1.X-ABLabel:_$!<Home>!$_\r\n"
    "item2.EMAIL;type=INTERNET:jane@work.example\r\n"
    "item2.X-ABLabel:_$!<Work>!$_\r\n"
    "TEL;type=CELL;type=VOICE;type=pref:+1 555 0100\r\n"
    "TEL;type=WORK;type=VOICE:+1 555 0199\r\n"
    "item3.ADR;type=HOME;type=pref:;;1 Main St\\nApt 2;Springfield;IL;62701;United States\r\n"
    "item3.X-ABADR:us\r\n"
    "item4.URL:https://doe.exam\r\n"
    " ple\r\n"
    "item4.X-ABLabel:_$!<HomePage>!$_\r\n"
    "X-ABShowAs:COMPANY\r\n"
    "NOTE:a\\;b\r\n"
    "UID:1A2B-CARD\r\n"
    "END:VCARD\r\n";

TEST(VCardAddressBook, ReadsCardOfThePlatformsAddressBook) {
    auto cards = VCardAddressBook::parse(kAppleCard, "apple.vcf");
    ASSERT_EQ(cards.size(), 1u);
    const AddressBookCard& c = cards[0];
    EXPECT_EQ(c.uniqueId, "1A2B-CARD");
    EXPECT_EQ(c.firstName, "Jane");
    EXPECT_EQ(c.lastName, "Doe");
    // The escaped comma is unescaped, and only the first ORG component is kept, so "Billing" is
    // dropped.
    EXPECT_EQ(c.organization, "Doe, Smith & Co");
    EXPECT_EQ(c.nickname, "DSC");
    EXPECT_TRUE(c.showsAsCompany);

    ASSERT_EQ(c.emails.entries.size(), 2u);
    // The label comes from X-ABLabel in the same item group, with its _$!<...>!$_ wrapper
    // stripped.
    EXPECT_EQ(c.emails.entries[0].label, "Home");
    EXPECT_EQ(c.emails.primary()->value, "jane@home.example");
    // preferring matches the label without regard to case ("work" finds "Work").
    EXPECT_EQ(c.emails.preferring("work")->value, "jane@work.example");

    ASSERT_EQ(c.phones.entries.size(), 2u);
    // Without an X-ABLabel, the label is the type parameters, lower-cased and joined by commas,
    // with pref left out ("WORK","VOICE" becomes "work,voice").
    EXPECT_EQ(c.phones.entries[1].label, "work,voice");
    EXPECT_EQ(c.phones.primary()->value, "+1 555 0100");
    // "WORK" matches one part of the list "work,voice", case ignored.
    EXPECT_EQ(c.phones.preferring("WORK")->value, "+1 555 0199");

    ASSERT_EQ(c.addresses.entries.size(), 1u);
    // With no work address, preferring still returns an address, here the only one. Only an empty
    // list yields nullptr, as a later case checks.
    const AddressBookAddress& a = *c.addresses.preferring("work");
    EXPECT_EQ(a.street, "1 Main St\nApt 2");
    EXPECT_EQ(a.city, "Springfield");
    EXPECT_EQ(a.state, "IL");
    EXPECT_EQ(a.postalCode, "62701");
    EXPECT_EQ(a.country, "United States");
    // The country code comes from X-ABADR in the same group as ADR.
    EXPECT_EQ(a.countryCode, "us");
    EXPECT_EQ(a.label, "home");

    ASSERT_EQ(c.urls.entries.size(), 1u);
    // The folded continuation " ple" is joined with its leading space removed.
    EXPECT_EQ(c.urls.entries[0].value, "https://doe.example");
    EXPECT_EQ(c.urls.entries[0].label, "HomePage");
}

TEST(VCardAddressBook, ReadsVersionFourCard) {
    auto cards = VCardAddressBook::parse(
        "BEGIN:VCARD\nVERSION:4.0\nKIND:org\nFN:Acme\nORG:Acme Inc.\n"
        "TEL;VALUE=uri;TYPE=\"voice,work\":tel:+44-20-7946-0000\n"
        "TEL;VALUE=uri;TYPE=home;PREF=1:tel:+44-20-7946-0001\n"
        "EMAIL;PREF=2:a@acme.example\nEMAIL;PREF=1:b@acme.example\n"
        "ADR;TYPE=work;CC=GB:;;10 Downing St;London;;SW1A 2AA;United Kingdom\n"
        "UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\nEND:VCARD\n",
        "v4.vcf");
    ASSERT_EQ(cards.size(), 1u);
    const AddressBookCard& c = cards[0];
    EXPECT_EQ(c.uniqueId, "urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1");
    // KIND:org marks the card as a company, just as X-ABShowAs:COMPANY does above.
    EXPECT_TRUE(c.showsAsCompany);
    // With no N line, the name fields stay empty optionals.
    EXPECT_FALSE(c.firstName);
    // PREF=1 makes this entry primary, and the tel: URI prefix is stripped from the value.
    EXPECT_EQ(c.phones.primary()->value, "+44-20-7946-0001");
    // The quoted TYPE list "voice,work" counts as a work label.
    EXPECT_EQ(c.phones.preferring("work")->value, "+44-20-7946-0000");
    // The lower PREF number wins even though its entry comes second.
    EXPECT_EQ(c.emails.primary()->value, "b@acme.example");
    const AddressBookAddress& a = *c.addresses.primary();
    EXPECT_EQ(a.countryCode, "GB");
    // An empty structured component becomes an absent optional, not an empty string.
    EXPECT_FALSE(a.state);
    EXPECT_EQ(a.postalCode, "SW1A 2AA");
}

// Single-line differences, each in a minimal card.
TEST(VCardAddressBook, LineForms) {
    struct Case {
        const char* name;
        const char* lines;
        std::function<void(const AddressBookCard&)> check;
    };
    // Each case's lines are wrapped in a 3.0 card at the loop below. The X-ABUID case shows that
    // id is used when UID is missing, and the quoted-parameter case shows that a colon inside
    // quotes does not end the property name.
    const Case cases[] = {
        {"no pref: first entry is primary", "EMAIL:one@x\nEMAIL:two@x\n",
         [](const AddressBookCard& c) { EXPECT_EQ(c.emails.primary()->value, "one@x"); }},
        {"last work label wins", "EMAIL;TYPE=work:one@x\nEMAIL;TYPE=pref:two@x\nEMAIL;TYPE=WORK:three@x\n",
         [](const AddressBookCard& c) {
             // An entry marked pref is primary even though an earlier entry exists.
             EXPECT_EQ(c.emails.primary()->value, "two@x");
             // With two work labels, the later one wins.
             EXPECT_EQ(c.emails.preferring("work")->value, "three@x");
         }},
        {"vCard 2.1 bare types and quoted-printable",
         "TEL;WORK;PREF:123\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:M=C3=BCller;J=\n=C3=BCrgen\n",
         [](const AddressBookCard& c) {
             // vCard 2.1 bare parameters count as types, and PREF is again left out of the label.
             EXPECT_EQ(c.phones.primary()->label, "work");
             // Quoted-printable is decoded as UTF-8, and the soft break "=" at the end of a line
             // joins it to the next line.
             EXPECT_EQ(c.lastName, "Müller");
             EXPECT_EQ(c.firstName, "Jürgen");
         }},
        {"escapes in a structured value", "N:O\\;Brien;Se\\,an\nADR:;;Line 1\\nLine 2\\\\;;;;\n",
         [](const AddressBookCard& c) {
             EXPECT_EQ(c.lastName, "O;Brien");
             EXPECT_EQ(c.firstName, "Se,an");
             // "\\n" becomes a newline and "\\\\" a single backslash.
             EXPECT_EQ(c.addresses.primary()->street, "Line 1\nLine 2\\");
             EXPECT_FALSE(c.addresses.primary()->city);
         }},
        {"tab folding and lower-case names", "n:Last;First\norg:Fir\n\tm\n",
         [](const AddressBookCard& c) {
             // A line starting with a tab continues the previous one, and lower-case property
             // names are accepted.
             EXPECT_EQ(c.organization, "Firm");
             EXPECT_EQ(c.firstName, "First");
         }},
        {"person by default", "FN:Solo\n",
         [](const AddressBookCard& c) {
             EXPECT_FALSE(c.showsAsCompany);
             EXPECT_TRUE(c.emails.empty());
             EXPECT_EQ(c.emails.primary(), nullptr);
             EXPECT_EQ(c.emails.preferring("work"), nullptr);
         }},
        {"X-ABUID when no UID", "X-ABUID:ABC:ABPerson\n",
         [](const AddressBookCard& c) { EXPECT_EQ(c.uniqueId, "ABC:ABPerson"); }},
        {"colon inside a quoted parameter", "EMAIL;X-NOTE=\"a:b\":q@x\n",
         [](const AddressBookCard& c) { EXPECT_EQ(c.emails.primary()->value, "q@x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cards = VCardAddressBook::parse(std::string("BEGIN:VCARD\nVERSION:3.0\n") + c.lines + "END:VCARD\n", "t.vcf");
        ASSERT_EQ(cards.size(), 1u);
        c.check(cards[0]);
    }
}

TEST(VCardAddressBook, FolderLookupAndMeCard) {
    test::TempDir dir;
    write(dir, "b.vcf",
          "BEGIN:VCARD\nVERSION:3.0\nN:Two;Card\nEND:VCARD\n"
          "BEGIN:VCARD\nVERSION:3.0\nN:Three;Card\nEMAIL:Me@Example.com\nUID:dup\nEND:VCARD\n");
    write(dir, "a.VCF", kAppleCard);
    write(dir, "c.vcf", "BEGIN:VCARD\nUID:dup\nN:Later;Duplicate\nEND:VCARD\n");
    write(dir, "notes.txt", "BEGIN:VCARD\nUID:ignored\nEND:VCARD\n");

    // The me address is given padded and in mixed case, so matching must trim it and ignore case.
    VCardAddressBook book(dir.path().string(), " me@example.COM ");
    // The ignored notes.txt and the VERSION-less c.vcf cause no problem.
    EXPECT_TRUE(book.problems().empty());
    // Four cards: one from a.VCF, two from b.vcf and one from c.vcf. The duplicate UID is kept in
    // the list.
    ASSERT_EQ(book.cards().size(), 4u);
    // The card from a.VCF comes first, and the upper-case extension is still read.
    EXPECT_EQ(book.cards()[0].uniqueId, "1A2B-CARD");
    EXPECT_EQ(book.cardWithUniqueId("1A2B-CARD")->firstName, "Jane");
    // A card without a UID gets its file name plus its index within the file.
    EXPECT_EQ(book.cardWithUniqueId("b.vcf#0")->lastName, "Two");
    // For the duplicate "dup", the card from b.vcf is found rather than the one from c.vcf.
    EXPECT_EQ(book.cardWithUniqueId("dup")->lastName, "Three");
    EXPECT_FALSE(book.cardWithUniqueId("ignored"));
    EXPECT_FALSE(book.cardWithUniqueId(""));
    ASSERT_TRUE(book.meCard());
    // The me card is the one whose e-mail matches the address given at construction.
    EXPECT_EQ(book.meCard()->uniqueId, "dup");

    // A change on disk shows after reload.
    std::filesystem::remove(dir.file("b.vcf"));
    // reload reads the folder again, so the duplicate from c.vcf now answers and no card matches
    // the me address.
    book.reload();
    EXPECT_EQ(book.cardWithUniqueId("dup")->lastName, "Later");
    EXPECT_FALSE(book.meCard());
}

TEST(VCardAddressBook, EmptyWithoutFolderOrAddress) {
    VCardAddressBook none;
    EXPECT_TRUE(none.cards().empty());
    EXPECT_FALSE(none.meCard());
    // A folder that does not exist is simply empty and is not reported as a problem.
    VCardAddressBook missing("/nonexistent/vantalo-address-book", "me@example.com");
    EXPECT_TRUE(missing.cards().empty());
    EXPECT_TRUE(missing.problems().empty());

    test::TempDir dir;
    write(dir, "a.vcf", kAppleCard);
    // Without a me address, no card is the me card, even though one is loaded.
    VCardAddressBook noAddress(dir.path().string());
    EXPECT_EQ(noAddress.cards().size(), 1u);
    EXPECT_FALSE(noAddress.meCard());
}

TEST(VCardAddressBook, DamagedFilesKeepWhatTheyHold) {
    std::vector<std::string> problems;
    auto cards = VCardAddressBook::parse(
        "garbage before\nBEGIN:VCARD\nN:Ok;Card\nno colon here\n"
        "AGENT:\nBEGIN:VCARD\nN:Nested;Agent\nEND:VCARD\nEMAIL:ok@x\nEND:VCARD\n"
        "END:VCARD\nBEGIN:VCARD\nN:Cut;Off\nEMAIL:cut@x",
        "bad.vcf", &problems);
    // Text before BEGIN is skipped, and the nested AGENT card is skipped without ending the outer
    // one. The stray END after it is ignored, and a card cut off at the end of the input is still
    // kept.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].lastName, "Ok");
    EXPECT_EQ(cards[0].emails.primary()->value, "ok@x");
    EXPECT_EQ(cards[1].lastName, "Cut");
    EXPECT_EQ(cards[1].emails.primary()->value, "cut@x");
    // Index 1 counts only top-level cards, so the nested agent card takes no number.
    EXPECT_EQ(cards[1].uniqueId, "bad.vcf#1");
    // Only the line without a colon and the unterminated card are reported; the leading garbage
    // and the stray END are not.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], std::string(VCardAddressBook::kLineWithoutValue) + "bad.vcf");
    EXPECT_EQ(problems[1], std::string(VCardAddressBook::kUnterminatedCard) + "bad.vcf");
}

// Regression: a card file whose read failed (an I/O error) threw
// std::ios_base::failure out of every data command. It is skipped and logged; the
// other files still make the book.
TEST(VCardAddressBook, AFileThatCannotBeReadIsSkippedAndLogged) {
    test::TempDir dir;
    write(dir, "a.vcf", "BEGIN:VCARD\nN:Good;Ann\nEMAIL:ann@x\nEND:VCARD\n");
    // Reading it fails with EIO, as a failing disk would.
    std::filesystem::create_symlink("/proc/self/mem", dir.file("b.vcf"));
    MemoryLogger log;
    std::optional<VCardAddressBook> book;
    // Building the book must not throw, even though one of its files fails to read.
    ASSERT_NO_THROW(book.emplace(dir.path().string(), "ann@x", &log));
    ASSERT_TRUE(book->meCard());
    EXPECT_EQ(book->meCard()->lastName, "Good");
    const std::string problem = std::string(VCardAddressBook::kUnreadableFile) + "b.vcf";
    EXPECT_EQ(book->problems(), std::vector<std::string>{problem});
    // The problem is recorded once and the same text is passed to the logger.
    EXPECT_EQ(log.lines, std::vector<std::string>{problem});
}

// Regression: text of a card entered the store without a check, so a name that is
// not UTF-8 could never be shown or written out again. Such a card is refused;
// a card that names the ISO-8859-1 character set is converted.
TEST(VCardAddressBook, TextThatIsNotUTF8IsRefusedCardByCard) {
    std::vector<std::string> problems;
    auto cards = VCardAddressBook::parse(
        "BEGIN:VCARD\nN:Good;Card\nEND:VCARD\n"
        "BEGIN:VCARD\nN:J\xC3;Broken\nEND:VCARD\n"
        "BEGIN:VCARD\nN:Ok;Card\nORG;ENCODING=QUOTED-PRINTABLE:Caf=E9\nEND:VCARD\n"
        "BEGIN:VCARD\nN;CHARSET=ISO-8859-1:M\xFCller;Anna\nEND:VCARD\n",
        "mixed.vcf", &problems);
    // The stray 0xC3 byte and the quoted-printable byte 0xE9 with no character set are both
    // refused. The ISO-8859-1 card is converted.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].lastName, "Good");
    // The converted ü is the two-byte UTF-8 sequence.
    EXPECT_EQ(cards[1].lastName, "M\xC3\xBCller");
    // Each refused card adds one problem naming the file.
    EXPECT_EQ(problems, std::vector<std::string>(2, std::string(VCardAddressBook::kCardNotUTF8) + "mixed.vcf"));
    for (const auto& card : cards) EXPECT_TRUE(isValidUTF8(card.lastName.value_or("")));
}

// Prefixes and random damage of a real card must parse without crashing.
TEST(VCardAddressBook, DamagedBytesNeverCrash) {
    const std::string original = kAppleCard;
    // Every prefix, from empty to the full card, is parsed.
    for (size_t length = 0; length <= original.size(); ++length)
        VCardAddressBook::parse(original.substr(0, length), "p.vcf");
    // A fixed seed makes the damage the same on every run.
    std::mt19937 random(7);
    // The alphabet holds delimiters, escapes, folding characters and bytes that break UTF-8.
    const char alphabet[] = ";:,\\=\"\r\n .\t\xC3\xFF";
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = original;
        // sizeof minus one leaves out the terminating NUL, and each round overwrites six random
        // positions.
        for (int i = 0; i < 6; ++i) damaged[random() % damaged.size()] = alphabet[random() % (sizeof alphabet - 1)];
        auto cards = VCardAddressBook::parse(damaged, "d.vcf");
        for (const auto& c : cards) {
            // Whatever survives still gets a non-empty id and valid UTF-8 text.
            EXPECT_FALSE(c.uniqueId.empty());
            EXPECT_TRUE(isValidUTF8(c.lastName.value_or("")));
        }
    }
}

}  // namespace
}  // namespace vantalo
