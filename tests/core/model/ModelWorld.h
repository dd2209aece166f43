/*
 * A test world of in-memory lookups behind one RecordContext. It plays the company, invoice and
 * transaction lookups, and it fixes the locale, clock and random source, so that records built
 * through it get the same uuids, dates and texts on every run. The constructor wires the context
 * to its own members and then creates a business and a client of it. invoice() and row() register
 * new records so later lookups find them. Records keep pointers into this object, so it must stay
 * in place for as long as they are used.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/RecordContext.h"
#include "fakes/SequenceRandom.h"
#include "support/CompanyMap.h"
#include "support/ScopedEnvironment.h"
#include "platform/Clock.h"
#include "fakes/FixedClock.h"

namespace vantalo::test {

// The owners a record looks things up in, as plain maps: a business, a client of
// it, invoices by uuid and what was paid against each invoice.
struct ModelWorld : test::CompanyMap, InvoiceLookup, TransactionLookup {
    // The body runs after every member is built, so the context can take their addresses, and
    // company() can already draw uuids and dates through it.
    ModelWorld() {
        // The texts the tests compare are the en_US forms.
        context.locale = &locale;
        context.companies = this;
        context.invoices = this;
        context.transactions = this;
        context.clock = &clock;
        context.random = &random;
        // These are the first two uuids drawn from the sequence, business first and then client.
        business = company(true);
        client = company(false);
        client->setClientOfBusinessUUID(business->uuid());
    }

    std::shared_ptr<DXCompany> company(bool isBusiness) {
        // The uuid and creation date come through the context and the fixed clock, and the company
        // is stored in the map the lookup answers from.
        auto c = std::make_shared<DXCompany>(context.newUUID(), clock.now());
        c->setIsBusiness(isBusiness);
        c->setContext(&context);
        companies[c->uuid()] = c;
        return c;
    }
    // Each invoice belongs to the one client and is registered, so invoiceWithUUID and anything
    // keyed by its uuid, such as paid, can find it.
    std::shared_ptr<DXInvoice> invoice() {
        auto i = std::make_shared<DXInvoice>(context.newUUID(), clock.now());
        i->setContext(&context);
        i->setInvoiceOfClientUUID(client->uuid());
        invoices[i->uuid()] = i;
        return i;
    }
    // The result of parse is dereferenced unchecked, so only valid decimal texts may be passed.
    static Decimal dec(const char* text) { return *Decimal::parse(text); }
    // The row records its invoice's uuid and is also added to that invoice, so it can be reached
    // from either side.
    std::shared_ptr<DXInvoiceLineItem> row(const std::shared_ptr<DXInvoice>& owner, const char* fixedCost) {
        auto r = std::make_shared<DXInvoiceLineItem>(context.newUUID(), clock.now());
        r->setLineItemOfInvoiceUUID(owner->uuid());
        r->setFixedCost(dec(fixedCost));
        owner->addLineItem(r);
        return r;
    }

    std::shared_ptr<DXInvoice> invoiceWithUUID(std::string_view uuid) const override {
        // The invoices map uses the default comparator, so the string_view is turned into a
        // std::string before the search.
        auto it = invoices.find(std::string(uuid));
        return it == invoices.end() ? nullptr : it->second;
    }
    // Every other transaction lookup answers with nothing or zero, so the only payment figure a
    // test can set is the total in paid.
    std::optional<Decimal> balanceOfClient(const DXCompany&) const override { return std::nullopt; }
    std::vector<std::shared_ptr<DXTransaction>> paymentsAgainstInvoiceWithUUID(std::string_view) const override {
        return {};
    }
    std::optional<Date> firstPaymentAgainstInvoiceWithUUID(std::string_view) const override { return std::nullopt; }
    Decimal depositAgainstInvoiceWithUUID(std::string_view) const override { return Decimal(); }
    // An invoice with no entry in paid counts as having nothing paid, which is a zero Decimal.
    Decimal totalPaidAgainstInvoiceWithUUID(std::string_view uuid) const override {
        auto it = paid.find(std::string(uuid));
        return it == paid.end() ? Decimal() : it->second;
    }
    std::optional<std::vector<std::shared_ptr<DXTransaction>>> transactionsOfBusinessWithUUID(
        std::string_view) const override {
        return std::nullopt;
    }

    // Declared first, so the locale environment is set before the other members are built and is
    // restored when the world is destroyed.
    ScopedEnvironment environment{{"LC_ALL", "en_US.UTF-8"}};
    UserLocale locale = usEnglish();
    FixedClock clock{Date{1700000000}};
    SequenceRandom random;  // the same uuids on every run
    RecordContext context;
    std::map<std::string, std::shared_ptr<DXInvoice>> invoices;
    std::map<std::string, Decimal> paid;  // invoice uuid -> total paid against it
    std::shared_ptr<DXCompany> business, client;
};

}  // namespace vantalo::test
