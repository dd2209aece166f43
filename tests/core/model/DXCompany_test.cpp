/*
 * Tests the company record. It covers new-record defaults, how names and display names are built,
 * and the HTML for the address, contact info and footer, including escaping and link filtering. It
 * also covers logo sizes read from PDF and PNG data, and deletion inherited from the owning
 * business. Records come from company() with a fresh UUID and creation date 0. The deletion test
 * also wires records into a RecordContext backed by an in-memory company map, which business() and
 * clients() look through.
 */
#include "model/DXCompany.h"

#include <gtest/gtest.h>

#include <map>

#include "model/RecordContext.h"
#include "fakes/FreshUUID.h"
#include "support/CompanyMap.h"

namespace vantalo {
namespace {

// Each case builds a new record, so setter calls in one case cannot leak into another.
std::shared_ptr<DXCompany> company() { return std::make_shared<DXCompany>(freshUUID(), Date{0}); }

// Pins the values a fresh record starts with; rates and mileage cost are checked as decimal text.
TEST(DXCompanyTest, NewRecordDefaults) {
    auto c = company();
    EXPECT_EQ(c->companyName(), "New Company");
    EXPECT_TRUE(c->isCompany());
    EXPECT_TRUE(c->isActiveClient());
    EXPECT_FALSE(c->isBusiness());
    EXPECT_EQ(c->defaultHourlyRate().text(), "75");
    EXPECT_EQ(c->defaultDueDateIncrement(), 14);
    EXPECT_TRUE(c->defaultDueOnReceipt());
    EXPECT_EQ(c->nextInvoiceNumber(), 1001);
    EXPECT_EQ(c->defaultTemplate(), "Redur Odiz");
    EXPECT_EQ(c->defaultMileageCost().text(), "0");
}

// fullName joins first and last name with a space even without a last name ("Ann "). It gives only
// the last name when the first is missing, and none when both are. displayName is the full name
// for a person and the company name for a company. A company name of none shows as "<no company
// name>", while the empty text is kept as it is.
TEST(DXCompanyTest, NamesAndDisplayNames) {
    using S = std::optional<std::string>;
    const struct {
        bool isCompany;
        S first, last, company;
        S fullName, display;
    } cases[] = {
        {false, "Ann", std::nullopt, "Firm", "Ann ", "Ann "},
        {false, std::nullopt, std::nullopt, "Firm", std::nullopt, std::nullopt},
        {false, std::nullopt, "Lee", "Firm", "Lee", "Lee"},
        {false, "Ann", "Lee", "Firm", "Ann Lee", "Ann Lee"},
        {true, "Ann", "Lee", std::nullopt, "Ann Lee", "<no company name>"},
        {true, "Ann", "Lee", "", "Ann Lee", ""},
        {true, std::nullopt, std::nullopt, "Firm", std::nullopt, "Firm"},
    };
    for (const auto& c : cases) {
        auto r = company();
        r->setIsCompany(c.isCompany);
        r->setFirstName(c.first);
        r->setLastName(c.last);
        r->setCompanyName(c.company);
        EXPECT_EQ(r->fullName(), c.fullName);
        EXPECT_EQ(r->displayName(), c.display);
        // Reading sourceListDescription by key gives displayName wrapped in a Value.
        EXPECT_EQ(r->valueForKey("sourceListDescription"), Value(c.display));
    }
}

// Each case gives the expected HTML tail. Street lines are joined by <br />. City, state and zip
// follow as "City, ST Zip", then the country, all escaped. In the fourth case the empty city and
// state drop out and the zip stands alone.
TEST(DXCompanyTest, MailingAddressAsHTML) {
    using S = std::optional<std::string>;
    const struct {
        S street, city, state, zip, country;
        const char* html;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "<br /></p>"},
        {"1 Main St", "Springfield", "IL", "62701", std::nullopt, "1 Main St<br />Springfield, IL 62701<br /></p>"},
        {"Smith & Co\nSuite 5", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         "Smith &amp; Co<br />Suite 5<br /></p>"},
        {std::nullopt, "", "", "9000", "Switzerland", "<br />9000<br />Switzerland</p>"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "<b>X</b>", "<br />&lt;b&gt;X&lt;/b&gt;</p>"},
    };
    for (const auto& c : cases) {
        auto r = company();
        r->setAddressStreet(c.street);
        r->setAddressCity(c.city);
        r->setAddressState(c.state);
        r->setAddressZipcode(c.zip);
        r->setAddressCountryKey(c.country);
        EXPECT_EQ(r->mailingAddressAsHTML(), c.html);
    }
}

// With no contact data the paragraph is empty. Each present item is followed by <br />, the e-mail
// becomes a mailto link, and the website becomes a link.
TEST(DXCompanyTest, OtherContactInfoAsHTML) {
    auto r = company();
    EXPECT_EQ(r->otherContactInfoAsHTML(), "<p class=\"contactinfo\"></p>");
    r->setPhoneNumber(std::string("555-0100"));
    r->setEmailAddress(std::string("ann@example.com"));
    r->setWebsiteURL(std::string("https://example.com"));
    EXPECT_EQ(r->otherContactInfoAsHTML(),
              "<p class=\"contactinfo\">555-0100<br /><a href=\"mailto:ann@example.com\">ann@example.com</a><br />"
              "<a href=\"https://example.com\">https://example.com</a><br /></p>");
    // Imported contact data cannot smuggle markup into an invoice.
    r->setPhoneNumber(std::nullopt);
    r->setWebsiteURL(std::nullopt);
    // The address is escaped both inside the href and in the link text, so quotes and angle
    // brackets cannot close the attribute.
    r->setEmailAddress(std::string("x\"><script>alert(1)</script>"));
    EXPECT_EQ(r->otherContactInfoAsHTML(),
              "<p class=\"contactinfo\"><a href=\"mailto:x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"
              "x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a><br /></p>");
}

// Regression: a websiteURL of javascript:alert(1) became a live link on the invoice.
TEST(DXCompanyTest, OnlyWebAndMailAddressesBecomeLinks) {
    // Only texts that begin with http: or https: (in any case), or with mailto:, become links.
    // Anything else, including javascript: after a leading space or a bare host name, is written
    // as escaped plain text.
    const struct {
        const char* url;
        const char* html;
    } cases[] = {
        {"https://example.com", "<a href=\"https://example.com\">https://example.com</a><br />"},
        {"HTTP://example.com", "<a href=\"HTTP://example.com\">HTTP://example.com</a><br />"},
        {"mailto:a@example.com", "<a href=\"mailto:a@example.com\">mailto:a@example.com</a><br />"},
        {"javascript:alert(1)", "javascript:alert(1)<br />"},
        {" javascript:alert(1)", " javascript:alert(1)<br />"},
        {"data:text/html,<b>x</b>", "data:text/html,&lt;b&gt;x&lt;/b&gt;<br />"},
        {"www.example.com", "www.example.com<br />"},
    };
    for (const auto& c : cases) {
        auto r = company();
        r->setWebsiteURL(std::string(c.url));
        EXPECT_EQ(r->otherContactInfoAsHTML(), std::string("<p class=\"contactinfo\">") + c.html + "</p>") << c.url;
    }
}

// A tax label counts only when it is present and non-empty. The footer is empty by default and
// turns line breaks into <br />.
TEST(DXCompanyTest, TaxLabelsAndFooter) {
    auto r = company();
    EXPECT_FALSE(r->hasTaxLabel1());
    r->setDefaultTax1Label(std::string(""));
    EXPECT_FALSE(r->hasTaxLabel1());
    r->setDefaultTax1Label(std::string("GST"));
    EXPECT_TRUE(r->hasTaxLabel1());
    EXPECT_FALSE(r->hasTaxLabel2());
    EXPECT_EQ(r->footerTextAsHTML(), "");
    r->setDefaultInvoiceFooter(std::string("Thanks\nPay in 14 days"));
    EXPECT_EQ(r->footerTextAsHTML(), "Thanks<br />Pay in 14 days");
}

// Logo width and height are the PDF page box sizes rounded to whole points: 100.4 becomes 100 and
// 50.5 rounds up to 51.
TEST(DXCompanyTest, LogoSizeIsRoundedPoints) {
    std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Page /MediaBox [0 0 100.4 50.5] >> endobj\n%%EOF";
    auto r = company();
    EXPECT_FALSE(r->hasLogo());
    // Without a logo the width is 0.
    EXPECT_EQ(r->businessLogoWidth(), 0);
    r->setBusinessLogo(Bytes(pdf.begin(), pdf.end()));
    EXPECT_TRUE(r->hasLogo());
    EXPECT_TRUE(r->businessLogoIsPDF());
    EXPECT_EQ(r->businessLogoWidth(), 100);
    EXPECT_EQ(r->businessLogoHeight(), 51);
    // A PNG of 200 x 100 pixels at 144 dpi is 100 x 50 points.
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 200, 0, 0, 0,
                 100, 8, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x16, 0x2F, 0, 0, 0x16, 0x2F,
                 1, 0, 0, 0, 0};
    // Replacing the logo with PNG data turns businessLogoIsPDF off, and the size is computed anew
    // from the new data.
    r->setBusinessLogo(png);
    EXPECT_FALSE(r->businessLogoIsPDF());
    EXPECT_EQ(r->businessLogoWidth(), 100);
    EXPECT_EQ(r->businessLogoHeight(), 50);
}

// business() and clients() resolve through the context's company directory. Both records must be
// registered there and given the context before these lookups.
TEST(DXCompanyTest, ClientCountsAsDeletedWithItsBusiness) {
    test::CompanyMap directory;
    RecordContext context;
    context.companies = &directory;
    auto business = company();
    business->setIsBusiness(true);
    auto client = company();
    client->setClientOfBusinessUUID(business->uuid());
    for (auto& c : {business, client}) {
        c->setContext(&context);
        directory.companies[c->uuid()] = c;
    }
    EXPECT_EQ(client->business(), business);
    EXPECT_EQ(business->clients().size(), 1u);
    EXPECT_FALSE(client->isDeleted());
    // Deleting the business makes its client report isDeleted, while the client's own deletedOn
    // stays none. Clearing the business's date undoes this, so the state is worked out on each
    // query rather than copied onto the client.
    business->setDeletedOn(Date{10});
    EXPECT_TRUE(client->isDeleted());
    EXPECT_FALSE(client->deletedOn().has_value());
    business->setDeletedOn(std::nullopt);
    EXPECT_FALSE(client->isDeleted());
}

}  // namespace
}  // namespace vantalo
