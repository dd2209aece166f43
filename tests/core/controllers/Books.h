/*
 * Builds an InvoiceViewController and a TransactionViewController over one RecordContext, with a
 * business, one client of it, and in-memory fakes for the clock, log, settings, locale and user
 * interface. The constructor points every context slot at members of the fixture. Records made
 * through company(), invoice() or book() therefore report changes, undo actions and lookups back
 * to the same registries. Books also serves as the alert suppression store, and through CompanyMap
 * as the company lookup.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "controllers/AlertSuppression.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/TransactionViewController.h"
#include "model/DXCompany.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UndoManager.h"
#include "fakes/SequenceRandom.h"
#include "support/CompanyMap.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "support/ScopedEnvironment.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"

namespace vantalo::test {

// The two registries wired as the application wires them, over a business and
// one client held in a plain map.
struct Books : test::CompanyMap, AlertSuppression {
    // The context is wired before business and client are made, because company() attaches the
    // context to each new record.
    Books() {
        context.locale = &locale;
        context.undoManager = &undo;
        context.finishedLoading = &finishedLoading;
        context.clock = &clock;
        context.random = &random;
        context.logger = &log;
        context.companies = this;
        context.invoices = &invoices;
        context.transactions = &transactions;
        // Overdue checks are routed to the invoice registry, so a client's standing depends only
        // on invoices added here.
        context.clientHasOverdueInvoice = [this](const DXCompany& c) { return invoices.clientHasOverdueInvoice(c); };
        // Keeps every announced key in order, so tests can check which properties were reported as
        // changed.
        context.didChangeValueForKey = [this](const DXBaseObject&, std::string_view key) {
            announced.emplace_back(key);
        };
        business = company(true);
        client = company(false);
        client->setClientOfBusinessUUID(business->uuid());
        // Transactions read the selected client through this callback, so a test can reassign
        // selected later without rewiring anything.
        transactions.selectedClient = [this] { return selected; };
        selected = client;
    }

    std::shared_ptr<DXCompany> company(bool isBusiness) {
        // Uuids come from context.newUUID(); with SequenceRandom behind it they repeat from run to
        // run.
        auto c = std::make_shared<DXCompany>(context.newUUID(), clock.now());
        c->setIsBusiness(isBusiness);
        c->setContext(&context);
        companies[c->uuid()] = c;
        return c;
    }
    static Decimal dec(const char* text) { return *Decimal::parse(text); }

    // A published invoice of the client with rows of the given fixed costs.
    std::shared_ptr<DXInvoice> invoice(std::initializer_list<const char*> costs, const char* status = "Published") {
        // Each cost becomes one fixed-cost row, linked to the invoice by uuid and also added to
        // its line item list.
        auto i = std::make_shared<DXInvoice>(context.newUUID(), clock.now());
        i->setInvoiceOfClientUUID(client->uuid());
        i->setStatus(status);
        invoices.addInvoice(i);
        for (const char* cost : costs) {
            auto row = std::make_shared<DXInvoiceLineItem>(context.newUUID(), clock.now());
            row->setLineItemOfInvoiceUUID(i->uuid());
            row->setFixedCost(dec(cost));
            i->addLineItem(row);
        }
        return i;
    }
    // Books a transaction of the given type and value for the client, or for of when given.
    // against links it to an invoice, and note may be absent.
    std::shared_ptr<DXTransaction> book(const char* type, const char* value,
                                        const std::shared_ptr<DXInvoice>& against = nullptr,
                                        std::optional<std::string> note = std::nullopt,
                                        std::shared_ptr<DXCompany> of = nullptr) {
        auto t = std::make_shared<DXTransaction>(context.newUUID(), clock.now());
        t->setTransactionOfClientUUID((of ? of : client)->uuid());
        t->setTransactionType(type);
        t->setTransactionValue(dec(value));
        if (against) t->setTransactionRelatedToInvoiceUUID(against->uuid());
        t->setTransactionNote(std::move(note));
        transactions.addTransaction(t);
        return t;
    }

    // A name never set reads as not suppressed.
    bool alertSuppressionStateOfAlert(std::string_view name) const override {
        auto it = suppressed.find(std::string(name));
        return it != suppressed.end() && it->second;
    }
    void setAlertSuppressionStateOfAlert(bool value, std::string_view name) override {
        suppressed[std::string(name)] = value;
    }

    // Sets LC_ALL for as long as the fixture exists, alongside the US English locale used for
    // formatting.
    ScopedEnvironment environment{{"LC_ALL", "en_US.UTF-8"}};
    UserLocale locale = usEnglish();
    UndoManager undo;
    // Shared by pointer with the context and by reference with the controllers, so a test can flip
    // it to check edits made while loading.
    bool finishedLoading = true;
    FixedClock clock{Date{1700000000}};
    MemoryLogger log;
    ScriptedUserInterface ui;
    SequenceRandom random;  // the same uuids on every run
    RecordContext context;
    std::map<std::string, bool> suppressed;
    std::vector<std::string> announced;
    MemorySettings settings;
    TempDir dir;
    EnvironmentPaths paths{dir.path().string()};
    InvoiceViewController invoices{{undo, finishedLoading, context, log, clock, ui, *this, settings, paths, transactions}};
    TransactionViewController transactions{{undo, finishedLoading, context, ui, log, clock, *this}};
    std::shared_ptr<DXCompany> business, client, selected;
};

}  // namespace vantalo::test
