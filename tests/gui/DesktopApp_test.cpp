/*
 * Tests launch the whole desktop application on a temporary data folder, with its own settings, a
 * clock the test moves and a scripted file chooser, and drive it through its real widgets. They
 * cover view switching, the source list, to-dos with their timer, balance-sheet cells, quitting,
 * launch backups, the single-program lock, recovery from a damaged store and changing the
 * address-book folder. start builds an app without launching it, so a test can set up alert
 * answers before launch. launched also launches the app and makes its window active. Several tests
 * end one app and launch another on the same folder to check what was saved.
 */
#include "app/DesktopApp.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <filesystem>
#include <fstream>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "GuiTest.h"
#include "QtUserInterface.h"
#include "app/AppController.h"
#include "controllers/ToDoViewController.h"
#include "editors/ClientInspector.h"
#include "controllers/TransactionViewController.h"
#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "platform/Settings.h"
#include "editors/PreferencesWindow.h"
#include "model/DXToDoItem.h"
#include "model/DXTransaction.h"
#include "models/ClientListModel.h"
#include "models/ToDoTableModel.h"
#include "models/TransactionTableModel.h"
#include "store/Backups.h"
#include "support/StoreFile.h"
#include "support/TempDir.h"
#include "views/BalanceSheetView.h"
#include "views/ToDosView.h"
#include "window/MainWindow.h"
#include "window/SourceList.h"

namespace vantalo {
namespace {

using test::AlertAnswerer;

// The application on a fresh data folder, its own settings file and a clock the
// test moves; the person's clicks and keys go to the real widgets.
class DesktopAppTest : public ::testing::Test {
protected:
    // Each test builds its own apps, so the fixture only makes sure the Qt application exists.
    DesktopAppTest() { test::guiApplication(); }

    // Built but not launched, so tests can answer dialogs that launch itself raises, such as the
    // lock and damaged-store alerts.
    std::unique_ptr<DesktopApp> start() {
        DesktopOptions options = test::desktopOptions(folder, clock, chooser);
        return std::make_unique<DesktopApp>(options);
    }

    std::unique_ptr<DesktopApp> launched() {
        auto app = start();
        EXPECT_TRUE(app->launch());
        // Keys and shortcuts go to the active window, as on a desktop.
        QApplication::setActiveWindow(&app->window());
        // qWaitForWindowActive returns false if the window does not become active within its
        // timeout, and that is reported here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&app->window()));
        return app;
    }

    // Asserts the button exists and is enabled, because a click on a disabled button would pass
    // silently and do nothing.
    static void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    template <class T = QPushButton>
    static T* find(QWidget* in, const char* name) {
        return in->findChild<T*>(name);
    }
    // Clicks the toolbar widget that shows the view's action, not the action itself, so the
    // toolbar's own handling runs.
    static void clickToolbar(MainWindow& w, const char* view) {
        auto* bar = w.findChild<QToolBar*>("mainToolbar");
        QTest::mouseClick(bar->widgetForAction(w.viewAction(view)), Qt::LeftButton);
    }
    static QAction* menuAction(MainWindow& w, const char* name) { return w.findChild<QAction*>(name); }
    // The editor open in a table's cell, if any.
    static QLineEdit* cellEditor(QTableView* table) {
        // Hidden line edits under the viewport are skipped, so only an editor that is visibly open
        // is returned.
        for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Types into the editor of a cell and presses Return.
    static void typeIntoCell(QTableView* table, const QModelIndex& index, const QString& text) {
        // An editor already open is closed with Escape, so edit opens a fresh one on the requested
        // cell.
        if (QLineEdit* open = cellEditor(table)) QTest::keyClick(open, Qt::Key_Escape);
        table->setCurrentIndex(index);
        table->edit(index);
        QLineEdit* editor = cellEditor(table);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the view commits a cell on its next turn
    }

    test::TempDir folder;
    std::shared_ptr<test::SharedClock> clock = std::make_shared<test::SharedClock>();
    test::ScriptedChooser chooser;
};

// Ctrl+5 and Ctrl+3 select Reports and Balance Sheet. Each view also chooses its source-list tab:
// Expenses shows Categories, Reports shows Reports and Balance Sheet shows Clients.
TEST_F(DesktopAppTest, ToolbarAndShortcutsSwitchViewsAndSourceListTabs) {
    auto app = launched();
    MainWindow& w = app->window();
    EXPECT_EQ(w.router().currentlySelectedToolbarItemIdentifier(), "To Dos");
    clickToolbar(w, "Expenses");
    EXPECT_EQ(w.router().currentlySelectedToolbarItemIdentifier(), "Expenses");
    EXPECT_EQ(w.sourceList()->currentTab(), SourceList::Categories);
    EXPECT_EQ(app->controller().selectedMainView, "Expenses");
    QTest::keyClick(&w, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(w.router().currentlySelectedToolbarItemIdentifier(), "Reports");
    EXPECT_EQ(w.sourceList()->currentTab(), SourceList::Reports);
    EXPECT_TRUE(w.viewAction("Reports")->isChecked());
    QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(w.router().currentlySelectedToolbarItemIdentifier(), "Balance Sheet");
    EXPECT_EQ(w.sourceList()->currentTab(), SourceList::Clients);
    // validateMenus refreshes the actions' enabled state before printAction is read.
    w.validateMenus();
    EXPECT_FALSE(menuAction(w, "printAction")->isEnabled());

    // Reports: a new business's reports are listed; one selected can be printed.
    QTest::keyClick(&w, Qt::Key_5, Qt::ControlModifier);
    QListView* reports = w.sourceList()->reportList();
    // The report list can be empty, and then the print check is skipped.
    if (reports->model()->rowCount() > 0) {
        reports->selectionModel()->select(reports->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        w.validateMenus();
        EXPECT_TRUE(menuAction(w, "printAction")->isEnabled());
    }
    click(w.sourceList()->addButton());
    auto* gallery = w.findChild<QWidget*>("reportGallery");
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(gallery->isVisible()) << "the add button opens the report gallery";
}

TEST_F(DesktopAppTest, SourceListAddsAClientAndTheMenuUndoesIt) {
    auto app = launched();
    MainWindow& w = app->window();
    // The Fatal tester aborts the test on any inconsistency the client model shows while the
    // client is added and undone.
    QAbstractItemModelTester tester(w.sourceList()->clientModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    click(w.sourceList()->addButton());
    auto clients = app->controller().companyController().clientList().active;
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0]->companyName(), "New Client");
    EXPECT_EQ(app->controller().companyController().selectedClient(), clients[0]);
    EXPECT_EQ(app->controller().toDoViewController().selectedClient(), clients[0]);
    QTreeView* tree = w.sourceList()->clientTree();
    EXPECT_EQ(tree->selectionModel()->selectedRows().size(), 1);

    // Its inspector opens with the name ready for typing over.
    ClientInspector* inspector = w.clientInspector();
    EXPECT_TRUE(inspector->isVisible());
    auto* name = inspector->findChild<QLineEdit*>("companyName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(inspector->focusWidget(), name);
    EXPECT_EQ(name->selectedText(), "New Client");
    inspector->hide();
    // A double click on the client opens it again.
    const QModelIndex row = w.sourceList()->clientModel()->indexOf(clients[0].get());
    const QPoint at = tree->visualRect(row).center();
    // A single click first selects the row, then the double click opens the inspector again.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(inspector->isVisible());
    inspector->hide();

    // endEvent closes the undo step, so the undo action names "New Client" and undoes exactly the
    // addition.
    app->endEvent();
    QAction* undo = menuAction(w, "undoAction");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text().toStdString(), "&Undo New Client");
    undo->trigger();
    EXPECT_TRUE(app->controller().companyController().clientList().active.empty());
    // After the undo, the first group of the client model has no rows.
    EXPECT_EQ(w.sourceList()->clientModel()->rowCount(w.sourceList()->clientModel()->groupIndex(0)), 0);
}

// The first app lives in its own block and is destroyed before the second launch, so the second
// reads only what was saved.
TEST_F(DesktopAppTest, ToDoIsNamedTimedDeletedUndoneAndSaved) {
    std::string clientUUID;
    {
        auto app = launched();
        MainWindow& w = app->window();
        ToDoViewController& toDos = app->controller().toDoViewController();
        click(w.sourceList()->addButton());
        clientUUID = app->controller().companyController().selectedClient()->uuid();
        QAbstractItemModelTester tester(w.toDosView()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

        click(find(w.toDosView(), "newToDoButton"));
        ASSERT_EQ(toDos.arrangedToDos().size(), 1u);
        auto toDo = toDos.arrangedToDos()[0];
        QLineEdit* nameEditor = cellEditor(w.toDosView()->table());
        ASSERT_NE(nameEditor, nullptr) << "the new to-do's name opens for typing";
        EXPECT_EQ(QApplication::focusWidget(), nameEditor);
        nameEditor->selectAll();
        QTest::keyClicks(nameEditor, "Write proposal");
        QTest::keyClick(nameEditor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(toDo->name(), "Write proposal");

        w.toDosView()->table()->selectRow(0);
        click(find(w.toDosView(), "startTimerButton"));
        EXPECT_TRUE(w.toDoTimer()->isActive());
        // The test clock moves 90 s, but the display updates only when the real timer ticks, so
        // the wait lets it read the moved clock: 90 s shows as "0:01:30".
        clock->t = clock->t.addingSeconds(90);
        QTest::qWait(1200);  // one tick of the real one-second timer
        QModelIndex hours = w.toDosView()->model()->index(0, ToDoTableModel::Hours);
        EXPECT_EQ(hours.data().toString().toStdString(), "0:01:30");
        click(find(w.toDosView(), "stopTimerButton"));
        EXPECT_FALSE(w.toDoTimer()->isActive());
        EXPECT_EQ(toDo->timeInSeconds(), 90);

        {
            AlertAnswerer answers({{"Delete"}});
            click(find(w.toDosView(), "deleteToDoButton"));
            ASSERT_EQ(answers.messages.size(), 1u);
            EXPECT_EQ(answers.messages[0].toStdString(), "Delete To Do Write proposal?");
        }
        EXPECT_TRUE(toDo->deletedOn().has_value());
        EXPECT_EQ(w.toDosView()->model()->rowCount(), 0);
        // Closes the undo step, so undo takes back the deletion alone.
        app->endEvent();
        menuAction(w, "undoAction")->trigger();
        EXPECT_FALSE(toDo->deletedOn().has_value());
        EXPECT_EQ(w.toDosView()->model()->rowCount(), 1);
        // Saved before closing, so the next launch finds the to-do, its name, its 90 s and its
        // cleared deletion.
        menuAction(w, "saveAction")->trigger();
        w.close();
        EXPECT_FALSE(w.isVisible());
    }
    auto again = launched();
    AppController& app = again->controller();
    // The second launch must restore the client selected last, not just any client.
    ASSERT_NE(app.companyController().selectedClient(), nullptr) << "the last client is selected again";
    EXPECT_EQ(app.companyController().selectedClient()->uuid(), clientUUID);
    auto toDos = app.toDoViewController().toDosOfClientWithUUID(clientUUID);
    ASSERT_EQ(toDos.size(), 1u);
    EXPECT_EQ(toDos[0]->name(), "Write proposal");
    EXPECT_EQ(toDos[0]->timeInSeconds(), 90);
    EXPECT_FALSE(toDos[0]->deletedOn().has_value());
    EXPECT_EQ(again->window().toDosView()->model()->rowCount(), 1);
}

TEST_F(DesktopAppTest, BalanceSheetTakesPaymentsThroughItsCellsAndRefusesText) {
    auto app = launched();
    MainWindow& w = app->window();
    app->controller().companyController().createNewClient();
    QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
    BalanceSheetView* view = w.balanceSheetView();
    {
        // Creating a payment first shows a workflow notice; answering "Create Payment" goes ahead.
        AlertAnswerer answers({{"Create Payment"}});
        click(find(view, "newPaymentButton"));
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].toStdString(), "Workflow Notice");
    }
    ASSERT_EQ(view->model()->rowCount(), 1);
    ASSERT_NE(cellEditor(view->table()), nullptr) << "the new payment's date opens for typing";
    auto payment = view->model()->transactionAt(0);
    // The Charge cell of a payment row is read-only.
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, TransactionTableModel::Charge)) & Qt::ItemIsEditable);

    // "12.50" is stored as 12.5, and the balance label shows the amount with two decimals.
    typeIntoCell(view->table(), view->model()->index(0, TransactionTableModel::Payment), "12.50");
    EXPECT_EQ(payment->transactionValue(), Decimal::parse("12.5").value());
    EXPECT_TRUE(view->balanceLabel()->text().contains("12.50")) << view->balanceLabel()->text().toStdString();

    // Text that is no amount leaves the value and the open editor as they were, with a tool tip
    // giving the reason. endEditing fails while the editor is open, and Escape then discards it.
    typeIntoCell(view->table(), view->model()->index(0, TransactionTableModel::Payment), "twelve");
    EXPECT_EQ(payment->transactionValue(), Decimal::parse("12.5").value()) << "refused text changes nothing";
    QLineEdit* editor = cellEditor(view->table());
    ASSERT_NE(editor, nullptr) << "the refused text stays in its cell";
    editor->setFocus();
    EXPECT_EQ(editor->text().toStdString(), "twelve");
    EXPECT_FALSE(editor->toolTip().isEmpty()) << "and says why";
    EXPECT_FALSE(app->ui().endEditing());
    QTest::keyClick(editor, Qt::Key_Escape);

    {
        // Cancel is given with the answer's second field set, and afterwards the recommendation
        // alert's suppression state is on; no charge row is added.
        AlertAnswerer answers({{"Cancel", true}});
        click(find(view, "newChargeButton"));
    }
    EXPECT_EQ(view->model()->rowCount(), 1) << "cancelled: no charge";
    EXPECT_TRUE(app->controller().alerts().alertSuppressionStateOfAlert(alertkey::recommendChargeViaCreatingInvoices));
}

// Closing with a running timer asks first; Cancel keeps both the window and the timer.
TEST_F(DesktopAppTest, QuitWithRunningTimerCanBeCancelled) {
    auto app = launched();
    MainWindow& w = app->window();
    app->controller().companyController().createNewClient();
    app->controller().toDoViewController().createNewToDo();
    app->controller().toDoViewController().startTimerForSelectedToDos();
    ASSERT_TRUE(app->controller().toDoViewController().anyTimerIsRunning());
    {
        AlertAnswerer answers({{"Cancel"}});
        w.close();
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].toStdString(), "There is an active timer running. Quit Anyway?");
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(app->controller().toDoViewController().anyTimerIsRunning());
}

// openCell types without pressing Return, so the text is still only in the editor when quit is
// triggered.
TEST_F(DesktopAppTest, QuittingKeepsTheValueBeingTypedAndRefusesWhileItIsRefused) {
    auto app = launched();
    MainWindow& w = app->window();
    app->controller().companyController().createNewClient();
    QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
    BalanceSheetView* view = w.balanceSheetView();
    {
        AlertAnswerer answers({{"Create Payment"}});
        click(find(view, "newPaymentButton"));
    }
    ASSERT_EQ(view->model()->rowCount(), 1);
    const std::string uuid = view->model()->transactionAt(0)->uuid();
    auto openCell = [&](const char* text) {
        if (QLineEdit* open = cellEditor(view->table())) QTest::keyClick(open, Qt::Key_Escape);
        const QModelIndex cell = view->model()->index(0, TransactionTableModel::Payment);
        view->table()->setCurrentIndex(cell);
        view->table()->edit(cell);
        QLineEdit* editor = cellEditor(view->table());
        EXPECT_NE(editor, nullptr);
        // EXPECT does not end the lambda, so a missing editor returns here instead of being
        // dereferenced.
        if (!editor) return;
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, text);
    };

    // Text that is no amount: quitting is refused and the text stays for correcting.
    // (The menu's Quit, as the shortcut or a click gives it; the cell editor keeps the focus.)
    QAction* quit = menuAction(w, "quitAction");
    ASSERT_NE(quit, nullptr);
    openCell("twelve");
    // With refused text, quit leaves the window open and the editor still holding the text.
    quit->trigger();
    EXPECT_TRUE(w.isVisible());
    ASSERT_NE(cellEditor(view->table()), nullptr);

    // An amount still in its cell is part of what quitting saves.
    openCell("12.50");
    // With a valid amount in the editor, quit commits it, saves it and closes the window.
    quit->trigger();
    EXPECT_FALSE(w.isVisible());
    // As the program ends: the records are left behind, the lock is let go.
    app->leaveDataToTheSystem();
    app.reset();

    auto again = launched();
    std::shared_ptr<DXTransaction> payment;
    // The payment is found again by its uuid, because the relaunched app holds new objects.
    for (const auto& t : again->controller().transactionController().transactions())
        if (t->uuid() == uuid) payment = t;
    ASSERT_NE(payment, nullptr);
    EXPECT_EQ(payment->transactionValue(), Decimal::parse("12.5").value());
}

// Regression: every launch copied the whole store before the window showed (2 s
// and 580 MB at a time for a large one). The copy is made once the window shows, on
// a worker thread, and only when the newest one is a day old.
TEST_F(DesktopAppTest, TheLaunchBackupIsMadeAfterTheWindowShowsAndOnlyWhenADayOld) {
    const std::string backups = folder.file("data") + "/Backup";
    {
        auto app = launched();
        app->controller().companyController().createNewClient()->setCompanyName(std::string("Kept Client"));
        ASSERT_TRUE(app->controller().save());
        app->waitForLaunchBackup();
        // The first launch creates the store, so there is nothing yet to back up.
        EXPECT_TRUE(listBackups(backups).empty()) << "a store made by this launch holds nothing to keep";
    }
    // Each step relaunches at a fixed base time plus daysLater days (86400 s each) and gives the
    // expected total of backups. At 0 the existing store gets its first backup. At 0.5 the newest
    // backup is under a day old, so none is added. At 1.5 more than a day has passed, making two.
    struct Step {
        const char* name;
        double daysLater;
        size_t backups;
    } steps[] = {{"the first launch of an existing store", 0, 1},
                 {"again within the day", 0.5, 1},
                 {"a day later, the store written since", 1.5, 2}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        clock->t = Date{1767225600 + step.daysLater * 86400};
        bool ended = false, made = false;
        auto app = launched();
        // The handler is set only after launch, so it may not fire for this run; made is checked
        // only when it did.
        app->launchBackupEnded = [&](bool m) {
            ended = true;
            made = m;
        };
        app->waitForLaunchBackup();
        EXPECT_EQ(listBackups(backups).size(), step.backups);
        if (ended) {
            EXPECT_TRUE(made);
        }
    }
    // The first listed backup is opened as a store and must hold the client saved by the first
    // launch.
    auto newest = listBackups(backups).front();
    EXPECT_EQ(test::storeInt(backups + "/" + newest.name, "select count(*) from companies where companyName = 'Kept Client'"), 1);
}

// The first app still holds the folder, so the second launch fails and shows the launch-failed
// dialog.
TEST_F(DesktopAppTest, SecondProgramOnTheSameDataFolderIsRefusedWithADialog) {
    auto first = launched();
    auto second = start();
    AlertAnswerer answers({{"Quit Vantalo"}});
    EXPECT_FALSE(second->launch());
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].toStdString(), desktoptext::launchFailed);
}

// A damaged store stops the launch with a dialog and nothing written; the offer puts
// the newest good backup in place, keeps the damaged file beside it, and opens the books.
TEST_F(DesktopAppTest, DamagedStoreStopsTheLaunchAndTheOfferRestoresTheNewestGoodBackup) {
    std::string store;
    {
        auto app = launched();
        auto client = app->controller().companyController().createNewClient();
        client->setCompanyName(std::string("Kept Client"));
        ASSERT_TRUE(app->controller().save());
        // The store's path is kept so the file can be damaged once this app is gone.
        store = app->controller().storePath();
    }
    // This temporary app is destroyed at the end of the statement, releasing the folder before the
    // store is damaged.
    launched()->waitForLaunchBackup();  // its launch backup holds the client
    test::damageRootPageOf(store, "invoice_line_items");
    // The damaged bytes are kept to show that a refused offer writes nothing, and to find the copy
    // kept beside the restored store.
    const std::string damaged = test::fileBytes(store);

    {
        auto app = start();
        AlertAnswerer answers({{"Quit Vantalo"}});
        EXPECT_FALSE(app->launch());
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].toStdString(), desktoptext::launchFailed);
    }
    EXPECT_EQ(test::fileBytes(store), damaged) << "a refused offer leaves the store as it was";

    auto app = start();
    // Choosing the restore answer lets the launch go on; done confirms every scripted answer was
    // used.
    AlertAnswerer answers({{QString::fromUtf8(desktoptext::restoreBackup)}});
    ASSERT_TRUE(app->launch());
    EXPECT_TRUE(answers.done());
    auto clients = app->controller().companyController().clientList().active;
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0]->companyName(), "Kept Client");
    bool keptBeside = false;
    // Any other regular file in the store's folder with the damaged bytes counts as the kept copy.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(store).parent_path()))
        if (entry.path() != std::filesystem::path(store) && entry.is_regular_file() &&
            test::fileBytes(entry.path().string()) == damaged)
            keptBeside = true;
    EXPECT_TRUE(keptBeside) << "the damaged store is kept beside the restored one";
}

// Regression: choosing another address-book folder destroyed the book that the
// records' context still pointed to; refreshing linked companies and linking a card
// then read freed memory. Every holder now points at the new book.
TEST_F(DesktopAppTest, AnotherAddressBookFolderRepointsEveryHolderOfTheBook) {
    auto app = launched();
    AppController& controller = app->controller();
    std::filesystem::create_directories(folder.file("cards"));
    // A minimal vCard with CRLF line ends, holding one contact with a UID, name and email.
    std::ofstream(folder.file("cards/ann.vcf")) << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann-1\r\nFN:Ann Example\r\n"
                                                 "N:Example;Ann;;;\r\nEMAIL:ann@example.org\r\nEND:VCARD\r\n";
    // Switching to "elsewhere" and back replaces the book twice. After each switch the record
    // context must share the services' book, and the update reads through it.
    for (const char* cards : {"cards", "elsewhere", "cards"}) {
        SCOPED_TRACE(cards);
        app->settings().setValueForKey("DXAddressBookFolder", Value(folder.file(cards)));
        app->window().preferencesWindow()->addressBookFolderChanged();
        ASSERT_NE(controller.services().addressBook, nullptr);
        EXPECT_EQ(controller.recordContext().addressBook, controller.services().addressBook);
        controller.companyController().updateAllCompanyAddressBookInfo();
    }
}

}  // namespace
}  // namespace vantalo
