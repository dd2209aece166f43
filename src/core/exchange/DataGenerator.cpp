/*
 * Builds example data through the application's own controllers: either a fixed sample business
 * with one client, its to-dos, an invoice and two line-item blueprints, or batches of randomly
 * named clients and to-dos for the current selection. Each public command creates a Step, so every
 * insertion it makes lands in one named undo group that closes when the command returns. Random
 * choices come from a minstd_rand engine that each random command reseeds from the clock before
 * drawing words from the static lists.
 */
#include "exchange/DataGenerator.h"

#include <cctype>

#include "app/AppController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ToDoViewController.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXToDoItem.h"
#include "platform/Clock.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"

namespace vantalo {

namespace {

namespace text = samplebusinesstext;

// Seconds in a day, used to place due dates whole days after now.
constexpr double kDay = 86400;

// Each random command is one undo step under its own name.
class Step {
public:
    // The group opens in the constructor and closes in the destructor, so it closes on every way
    // out of the command, after all of its changes.
    Step(UndoManager& undo, const char* name) : undo_(undo), name_(name) { undo_.beginUndoGrouping(); }
    ~Step() {
        // The name is given just before the group closes, and is skipped while the undo manager is
        // undoing.
        if (!undo_.isUndoing()) undo_.setActionName(name_);
        undo_.endUndoGrouping();
    }
    // Copying is removed so that a single group can never be ended twice.
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    // Only a reference: the undo manager must outlive the Step.
    UndoManager& undo_;
    const char* name_;
};

}  // namespace

// random_ keeps the engine's default seed until a random command calls seed().
DataGenerator::DataGenerator(AppController& app) : app_(app) {}

// Each list is built on the first call and kept for the rest of the program; randomObject takes an
// index modulo the size, so no list may be empty.
const std::vector<std::string>& DataGenerator::firstNames() {
    static const std::vector<std::string> list = {
        "Grace", "Nicholas", "Alexis", "John", "Olivia", "Samuel",
        "Hannah", "Daniel", "Chloe", "Matthew", "Emily", "Andrew",
        "Sophia", "Joseph", "Isabel", "David", "Natalie", "Ryan",
        "Lauren", "Thomas", "Megan", "Jacob", "Rachel", "Benjamin",
        "Julia", "Ethan", "Abigail", "Lucas", "Victoria", "Nathan",
        "Claire", "Owen", "Leah", "Adrian", "Nora", "Felix",
        "Miriam", "Oscar", "Ruth", "Simon",
    };
    return list;
}

const std::vector<std::string>& DataGenerator::lastNames() {
    static const std::vector<std::string> list = {
        "Cooper", "Rivera", "Bailey", "Murphy", "Bennett", "Foster",
        "Hayes", "Jenkins", "Kelly", "Lawson", "Marshall", "Nolan",
        "Osborne", "Parker", "Quinn", "Ramsey", "Sawyer", "Turner",
        "Underwood", "Vaughn", "Walsh", "Young", "Abbott", "Barnes",
        "Carver", "Dalton", "Ellison", "Fletcher", "Garrett", "Holland",
        "Ingram", "Jordan", "Keller", "Lambert", "Mercer", "Norris",
        "Ortega", "Porter", "Reyes", "Shepherd", "Tanner", "Vance",
        "Warren", "Archer", "Baxter", "Chandler", "Donovan", "Emerson",
        "Fuller", "Gibson", "Hartley", "Irwin", "Jennings", "Knight",
        "Lowell", "Monroe", "Nash", "Palmer", "Rhodes", "Sutton",
        "Thorne", "Whitaker",
    };
    return list;
}

const std::vector<std::string>& DataGenerator::companyNames() {
    static const std::vector<std::string> list = {
        "Northwind Traders", "Bluepeak Labs", "Silver Lake Foundation", "Redwood Outfitters",
        "Granite Media", "Lakeside Traders", "Summit Labs", "Harbor Foundation",
        "Oakridge Outfitters", "Pinecrest Media", "Riverbend Traders", "Stonebridge Labs",
        "Maple Leaf Foundation", "Golden Gate Outfitters", "Clearwater Media", "Ironwood Traders",
        "Brightstar Labs", "Evergreen Foundation", "Westfield Outfitters", "Highland Media",
        "Northwind Labs", "Bluepeak Foundation", "Silver Lake Outfitters", "Redwood Media",
        "Granite Traders", "Lakeside Labs", "Summit Foundation", "Harbor Outfitters",
        "Oakridge Media", "Pinecrest Traders", "Riverbend Labs", "Stonebridge Foundation",
        "Maple Leaf Outfitters", "Golden Gate Media", "Clearwater Traders", "Ironwood Labs",
        "Brightstar Foundation", "Evergreen Outfitters", "Westfield Media", "Highland Traders",
        "Northwind Foundation", "Bluepeak Outfitters", "Silver Lake Media", "Redwood Traders",
        "Granite Labs", "Lakeside Foundation", "Summit Outfitters", "Harbor Media",
        "Oakridge Traders", "Pinecrest Labs", "Riverbend Foundation", "Stonebridge Outfitters",
        "Maple Leaf Media", "Golden Gate Traders", "Clearwater Labs", "Ironwood Foundation",
        "Brightstar Outfitters", "Evergreen Media", "Westfield Traders", "Highland Labs",
        "Northwind Outfitters", "Bluepeak Media", "Silver Lake Traders", "Redwood Labs",
        "Granite Foundation", "Lakeside Outfitters", "Summit Media", "Harbor Traders",
        "Oakridge Labs", "Pinecrest Foundation", "Riverbend Outfitters", "Stonebridge Media",
        "Maple Leaf Traders", "Golden Gate Labs", "Clearwater Foundation", "Ironwood Outfitters",
        "Brightstar Media", "Evergreen Traders", "Westfield Labs", "Highland Foundation",
        "Northwind Media", "Bluepeak Traders", "Silver Lake Labs", "Redwood Foundation",
        "Granite Outfitters", "Lakeside Media", "Summit Traders", "Harbor Labs",
        "Oakridge Foundation", "Pinecrest Outfitters", "Riverbend Media", "Stonebridge Traders",
        "Maple Leaf Labs", "Golden Gate Foundation", "Clearwater Outfitters", "Ironwood Media",
        "Brightstar Traders", "Evergreen Labs", "Westfield Foundation", "Highland Outfitters",
    };
    return list;
}

const std::vector<std::string>& DataGenerator::verbs() {
    static const std::vector<std::string> list = {
        "call", "leave", "try", "feel", "ask", "send", "write", "check",
        "fix", "plan", "review", "update", "order", "print", "finish", "start",
        "move", "clean", "test", "sign", "book", "visit", "draft", "pay",
        "email",
    };
    return list;
}

const std::vector<std::string>& DataGenerator::adjectives() {
    static const std::vector<std::string> list = {
        "able", "same", "bad", "public", "new", "old", "big", "small",
        "late", "early", "main", "local", "final", "open", "clear", "short",
        "long", "simple", "major", "recent", "full", "free", "whole", "private",
        "special",
    };
    return list;
}

const std::vector<std::string>& DataGenerator::nouns() {
    static const std::vector<std::string> list = {
        "fact", "problem", "group", "number", "report", "meeting", "invoice",
        "contract", "website", "budget", "order", "project", "draft", "logo",
        "banner", "proposal", "schedule", "account", "letter", "menu", "photo",
        "plan", "price", "brochure", "design",
    };
    return list;
}

// The clock's time is cut to whole seconds and then to unsigned, so two commands in the same
// second draw the same sequence of names.
void DataGenerator::seed() {
    random_.seed(static_cast<unsigned>(static_cast<int64_t>(app_.services().clock.now().secondsSince1970)));
}

// Takes the engine's next value modulo the list size: with the 40 first names, a draw of 83 gives
// index 3, "John".
const std::string& DataGenerator::randomObject(const std::vector<std::string>& list) {
    return list[random_() % list.size()];
}

std::shared_ptr<DXCompany> DataGenerator::createHarborviewWebDesign() {
    AppServices& services = app_.services();
    // Only the first button, Generate, goes on; any other answer returns null before an undo group
    // opens, so cancelling leaves nothing to undo.
    AlertResponse answer = services.ui.runAlert({text::question, text::informative, {text::generate, text::cancel}});
    if (answer.buttonIndex != 0) return nullptr;

    UndoManager& undo = app_.undoManager();
    // From here until the method returns, every change is one undo step named for the sample
    // business.
    Step step(undo, text::createSampleBusiness);
    const Date now = services.clock.now();
    // Taken before the new business becomes active, so the undo action registered at the end can
    // bring it back.
    auto previousBusiness = app_.companyController().activeBusiness();

    auto business = std::make_shared<DXCompany>(app_.recordContext().newUUID(), now);
    business->setContext(&app_.recordContext());
    business->setFirstName(std::string("Maya"));
    business->setLastName(std::string("Lindqvist"));
    business->setCompanyName(std::string(text::businessName));
    business->setIsBusiness(true);
    business->setAddressStreet(std::string("123 Sesame Street\nAPT B1"));
    business->setAddressCity(std::string("Somewhere"));
    business->setAddressState(std::string("PA"));
    business->setAddressZipcode(std::string("12345"));
    business->setAddressCountryKey(std::string("USA"));
    business->setPhoneNumber(std::string("215-555-5555"));
    business->setEmailAddress(std::string("maya@harborview.example"));
    business->setWebsiteURL(std::string("https://harborview.example"));
    // Prepared before insertion; inserting at the current count appends at the end of the
    // companies list.
    app_.companyController().prepareNewBusiness(*business);
    app_.companyController().insertObjectInCompaniesAtIndex(business, app_.companyController().companies().size());
    // The templates add their word pairs and reports to the new business.
    if (app_.reloadTemplates) app_.reloadTemplates();

    auto client = std::make_shared<DXCompany>(app_.recordContext().newUUID(), now);
    client->setContext(&app_.recordContext());
    client->setFirstName(std::string("Theo"));
    client->setLastName(std::string("Baptiste"));
    client->setCompanyName(std::string(text::clientName));
    // The client belongs to the new business only through its UUID.
    client->setClientOfBusinessUUID(business->uuid());
    client->setAddressStreet(std::string("456 Sesame Street"));
    client->setAddressCity(std::string("Somewhere"));
    client->setAddressState(std::string("PA"));
    client->setAddressZipcode(std::string("12345"));
    client->setAddressCountryKey(std::string("USA"));
    client->setPhoneNumber(std::string("215-444-5555"));
    client->setEmailAddress(std::string("theo@cookieshack.example"));
    client->setWebsiteURL(std::string("https://cookieshack.example"));
    app_.companyController().insertObjectInCompaniesAtIndex(client, app_.companyController().companies().size());

    ToDoViewController& toDos = app_.toDoViewController();
    // Makes a to-do of the sample client, created now, without adding it: callers add it
    // themselves, so the billed to-do can be changed first.
    auto toDo = [&](const char* name, bool complete, std::optional<Date> due) {
        auto item = std::make_shared<DXToDoItem>(app_.recordContext().newUUID(), now);
        item->setTodoOfClientUUID(client->uuid());
        item->setName(std::string(name));
        item->setIsComplete(complete);
        item->setDueDate(due);
        return item;
    };
    toDos.addToDo(toDo("Add Mint JS to track statistics.", true, std::nullopt));
    toDos.addToDo(toDo("Update about page with new bio.", false, std::nullopt));
    // Due three days from now.
    toDos.addToDo(toDo("Add spring menu of cookies.", false, now.addingSeconds(3 * kDay)));

    InvoiceViewController& invoices = app_.invoiceController();
    // The invoice is filled with its line item and linked to the billed to-do before it is added
    // to the invoice list further down.
    auto invoice = invoices.createNewInvoiceInstanceForClient(*client);
    auto row = std::make_shared<DXInvoiceLineItem>(app_.recordContext().newUUID(), now);
    row->setLineItemOfInvoiceUUID(invoice->uuid());
    row->setLineItemDescription(std::string("New Blog Design"));
    row->setCostType(costtype::time);
    // 28800 seconds is eight hours, billed at the client's default hourly rate.
    row->setHourlyRate(client->defaultHourlyRate());
    row->setTimeInSeconds(28800);
    invoice->addLineItem(row);

    // Records the same eight hours and points to the invoice, so it matches the line item above.
    auto billed = toDo("New Blog Design", true, std::nullopt);
    billed->setInvoiceUUID(invoice->uuid());
    billed->setTimeInSeconds(28800);
    toDos.addToDo(billed);
    invoices.addInvoice(invoice);

    // Blueprints belong to the business rather than an invoice; this one is 12.95 with a quantity
    // of 12.
    auto hosting = std::make_shared<DXInvoiceLineItem>(app_.recordContext().newUUID(), now);
    hosting->setBlueprintOfBusinessUUID(business->uuid());
    hosting->setLineItemDescription(std::string("Monthly web hosting"));
    hosting->setCostType(costtype::product);
    hosting->setProductCost(*Decimal::parse("12.95"));
    hosting->setQuantityOfProduct(Decimal(12));
    invoices.addLineItemBlueprint(hosting);
    auto installation = std::make_shared<DXInvoiceLineItem>(app_.recordContext().newUUID(), now);
    installation->setBlueprintOfBusinessUUID(business->uuid());
    installation->setLineItemDescription(std::string("Installation of blogging software"));
    installation->setCostType(costtype::fixed);
    installation->setFixedCost(*Decimal::parse("50.00"));
    invoices.addLineItemBlueprint(installation);

    // The business becomes active and the client selected only after all its records exist.
    app_.companyController().setActiveBusiness(business);
    app_.companyController().selectedClients = {client};
    // Undoing the sample shows the business that was active before it.
    undo.registerUndo([this, previousBusiness] { app_.companyController().setActiveBusiness(previousBusiness); });
    return business;
}

// Returns an empty list, without reseeding or opening an undo group, when no business is active.
std::vector<std::shared_ptr<DXCompany>> DataGenerator::createClients() {
    std::vector<std::shared_ptr<DXCompany>> made;
    auto business = app_.companyController().activeBusiness();
    if (!business) return made;
    seed();
    Step step(app_.undoManager(), text::createClients);
    const Date now = app_.services().clock.now();
    // Eleven clients; each name part is drawn on its own, so two clients can end up with the same
    // names.
    for (int i = 0; i < 11; ++i) {
        auto client = std::make_shared<DXCompany>(app_.recordContext().newUUID(), now);
        client->setContext(&app_.recordContext());
        client->setFirstName(randomObject(firstNames()));
        client->setLastName(randomObject(lastNames()));
        client->setCompanyName(randomObject(companyNames()));
        client->setClientOfBusinessUUID(business->uuid());
        app_.companyController().insertObjectInCompaniesAtIndex(client, app_.companyController().companies().size());
        made.push_back(client);
    }
    return made;
}

// Runs with or without an active business; the to-dos have no client when none is selected.
std::vector<std::shared_ptr<DXToDoItem>> DataGenerator::createToDos() {
    std::vector<std::shared_ptr<DXToDoItem>> made;
    seed();
    Step step(app_.undoManager(), text::createToDos);
    const Date now = app_.services().clock.now();
    // Read once, so all twenty-six to-dos go to the same client.
    auto client = app_.companyController().selectedClient();
    for (int i = 0; i < 26; ++i) {
        std::string verb = randomObject(verbs());
        // Capitalizes the verb's first letter; every verb in the list is non-empty.
        verb[0] = char(std::toupper(static_cast<unsigned char>(verb[0])));
        auto toDo = std::make_shared<DXToDoItem>(app_.recordContext().newUUID(), now);
        // Makes a sentence such as "Send the final report."
        toDo->setName(verb + " the " + randomObject(adjectives()) + " " + randomObject(nouns()) + ".");
        if (client) toDo->setTodoOfClientUUID(client->uuid());
        // About half get a due date: an odd draw picks a second draw modulo 60, so a second draw
        // of 125 puts the due date 5 days ahead.
        if (random_() & 1) toDo->setDueDate(now.addingSeconds(double(random_() % 60) * kDay));
        // Each to-do is added as it is made, so all of them land in the one undo step.
        app_.toDoViewController().addToDo(toDo);
        made.push_back(toDo);
    }
    return made;
}

}  // namespace vantalo
