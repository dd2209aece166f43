#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestPaths.h"
#include "cli/ToolRun.h"

namespace vantalo {
namespace {

using HostileInputTest = test::ToolTest;

// Regression: `invoice item 1001 costType=99 fixedCost=5` (and an expense with
// costType=0) exited 0, and from then on every command failed to load the store.
TEST_F(HostileInputTest, ValuesTheStoreWouldRefuseOnLoadAreRefusedWhenSet) {
    ASSERT_EQ(run("client add Ann").exitCode, 0);
    ASSERT_EQ(run("invoice new Ann").exitCode, 0);
    const struct {
        const char* arguments;
        const char* message;
    } refusals[] = {
        {"invoice item 1001 costType=99 fixedCost=5", "costType: '99' is not accepted (allowed: 1, 2, 3 or 4)"},
        {"expense add Travel costType=0", "costType: '0' is not accepted (allowed: 1, 2, 3 or 4)"},
        {"invoice set 1001 status=Draft", "status: 'Draft' is not accepted (allowed: Estimate, Open, Published or Paid)"},
        {"client set Ann nextInvoiceNumber=-3", "nextInvoiceNumber: '-3' is not accepted (allowed: 0 or more)"},
        {"invoice item 1001 fixedCost=12345678901234567890123456789012345678901",
         "is not a number a decimal can hold (more significant digits than a decimal holds (38))"},
        {"invoice item 1001 fixedCost=1e-400", "is not a number a decimal can hold (decimal underflow)"},
        {"settings set DXPrinterTopMargin nan", "DXPrinterTopMargin: 'nan' is not a number"},
        {"settings set DXPrinterLeftMargin -4", "is negative; a margin is 0 or more"},
        // Another uuid would leave the stored row behind and every later edit unsaved.
        {"client set Ann uuid=ABC companyName=Bea", "uuid cannot be changed"},
        {"invoice set 1001 uuid=ABC", "uuid cannot be changed"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.arguments);
        Result refused = run(r.arguments);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find(r.message), std::string::npos) << refused.err;
    }
    EXPECT_EQ(storeText("select count(*) from invoice_line_items"), "0");
    EXPECT_EQ(storeText("select count(*) from expenses"), "0");
    Result list = run("--json invoice list");
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.json()[0]["status"], "Open");
    EXPECT_EQ(storeText("select companyName from companies where isBusiness = 0"), "Ann");
    EXPECT_EQ(storeText("select count(*) from companies where uuid = 'ABC'"), "0");
    Result margin = run("settings get DXPrinterTopMargin");
    EXPECT_EQ(margin.out, "27\n");
}

// Regression: `--json client add $'J\xc3'` aborted (rc 134) after saving, and every
// later `--json client list` aborted too.
TEST_F(HostileInputTest, IllFormedUTF8IsRefusedOnEntryAndNeverAbortsOutput) {
    Result refused = run("client add \"$(printf 'J\\303')\"");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("argument 5 is not valid UTF-8 text"), std::string::npos) << refused.err;

    // A store written by something else may hold such text: it is shown, not fatal.
    ASSERT_EQ(run("client add Ann").exitCode, 0);
    EXPECT_EQ(storeText("select count(*) from companies where isBusiness = 0"), "1");
    ASSERT_EQ(test::storeExec(storePath(), "update companies set companyName = 'J' || x'c3' where isBusiness = 0"), "");
    Result listed = run("--json client list");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.json()[0]["companyName"], "J\xEF\xBF\xBD");
    Result plain = run("client list");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("J\xEF\xBF\xBD"), std::string::npos);
}

// Regression: a client named $'Evil\e]0;x\a\e[2J' cleared the screen of whoever
// listed the clients.
TEST_F(HostileInputTest, TerminalOutputCarriesNoControlSequences) {
    const std::string evil ="\"$(printf 'Evil\\033]0;x\\007\\033[2J')\"";
    ASSERT_EQ(run("client add " + evil).exitCode, 0);
    for (const std::string& arguments : {std::string("client list"), "client balance " + evil, "client set " + evil + "x a=1"}) {
        SCOPED_TRACE(arguments);
        Result r = run(arguments);
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.out.find('\a'), std::string::npos);
    }
    EXPECT_NE(run("client list").out.find("Evil\\x1B]0;x\\x07\\x1B[2J"), std::string::npos);
    // JSON keeps the stored text exactly (escaped by JSON itself).
    EXPECT_EQ(run("--json client list").json()[0]["companyName"], "Evil\x1b]0;x\a\x1b[2J");
}

// The pid of a process that has ended.
pid_t deadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

// Regression: a settings lock left by a killed process made every later command
// stall 32 s at exit; reading commands rewrote the settings file every time.
TEST_F(HostileInputTest, StaleSettingsLocksAreTakenOverAndReadingWritesNoSettings) {
    namespace fs = std::filesystem;
    const std::string settingsFile = dir.file("config/Vantalo/Vantalo.conf");
    ASSERT_EQ(run("client add Ann").exitCode, 0);
    ASSERT_EQ(run("client list").exitCode, 0);
    EXPECT_FALSE(fs::exists(settingsFile)) << "a command that changes no setting wrote the settings file";

    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const struct {
        const char* name;
        std::string content;
        bool old;
    } locks[] = {
        {"lock of a dead process", std::to_string(deadPid()) + "\nvantalo-cli\n" + host + "\n", false},
        // Fresh: QSettings alone would wait until it is half a minute old.
        {"empty lock of a process killed while creating it", "", true},
    };
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.name);
        fs::create_directories(fs::path(settingsFile).parent_path());
        std::ofstream(settingsFile + ".lock") << lock.content;
        if (lock.old)
            fs::last_write_time(settingsFile + ".lock", fs::file_time_type::clock::now() - std::chrono::seconds(3));
        // QSettings alone waits half a minute for such a lock; `timeout` makes that a failure.
        Result set = run("settings set DXShowLineItemNotes true", "", "timeout 15");
        EXPECT_EQ(set.exitCode, 0) << set.err;
        EXPECT_FALSE(fs::exists(settingsFile + ".lock"));
        EXPECT_EQ(run("settings get DXShowLineItemNotes").out, "1\n");
        run("settings set DXShowLineItemNotes false");
    }

    auto written = fs::last_write_time(settingsFile);
    for (const char* reading : {"status", "client list", "settings get DXShowLineItemNotes", "--json business list"})
        ASSERT_EQ(run(reading).exitCode, 0) << reading;
    ASSERT_EQ(run("settings set DXShowLineItemNotes false").exitCode, 0);  // the value it already has
    EXPECT_EQ(fs::last_write_time(settingsFile), written);
}

// Regression: a settings file that could not be written was a silent success.
TEST_F(HostileInputTest, SettingsThatCannotBeWrittenAreAnError) {
    std::ofstream(dir.file("not-a-folder")) << "x";
    Result set = run("settings set DXShowLineItemNotes true", "", "XDG_CONFIG_HOME='" + dir.file("not-a-folder") + "'");
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find("the settings file could not be written"), std::string::npos) << set.err;
}

// Regression: `--data-dir ""` wrote into the default data folder, and a reading
// command on a 0-byte store wrote a schema without the writer lock, whose business
// was gone at the next run.
TEST_F(HostileInputTest, DataFolderNamesAreCheckedAndAnEmptyStoreIsCreatedByAWriter) {
    namespace fs = std::filesystem;
    std::ofstream(dir.file("a-file")) << "x";
    const std::string home = "HOME='" + dir.file("home") + "' VANTALO_HOME=";
    for (const std::string& folder : {std::string("''"), "'" + dir.file("a-file") + "'"}) {
        Result r = run("--data-dir " + folder + " status", "", home, false);
        EXPECT_EQ(r.exitCode, 2) << folder;
        EXPECT_NE(r.err.find("--data-dir needs a folder"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.file("home/.local/share/Vantalo")));

    fs::create_directories(dataDir());
    std::ofstream(storePath()).close();
    Result first = run("--json status");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    Result again = run("--json status");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.json()["activeBusiness"]["uuid"], first.json()["activeBusiness"]["uuid"]);
    EXPECT_EQ(storeText("select count(*) from companies"), "1");
}

// Regression: a reading command on an SQLite file of another program wrote our
// tables into it. Neither a reading nor a writing command touches such a file, and
// a reading command never makes a store.
TEST_F(HostileInputTest, AnSQLiteFileThatIsNotAStoreIsNeverWritten) {
    namespace fs = std::filesystem;
    fs::create_directories(dataDir());
    ASSERT_EQ(test::storeExec(storePath(), "create table notes (body text); insert into notes values ('mine');"), "");
    const std::string foreign = test::fileBytes(storePath());
    for (const char* command : {"status", "--json client list", "invoice list", "client add Bob"}) {
        Result r = run(command);
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_NE(r.err.find("not a Vantalo store"), std::string::npos) << r.err;
        EXPECT_EQ(test::fileBytes(storePath()), foreign) << command;
    }

    // An SQLite file with nothing in it yet: a reader leaves it, a writer makes the store.
    fs::remove(storePath());
    ASSERT_EQ(test::storeExec(storePath(), "pragma user_version = 1;"), "");
    const std::string empty = test::fileBytes(storePath());
    Result read = run("client list");
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_NE(read.err.find("holds no Vantalo store yet"), std::string::npos) << read.err;
    EXPECT_EQ(test::fileBytes(storePath()), empty);
    ASSERT_EQ(run("client add Bob").exitCode, 0);
    EXPECT_EQ(storeText("select count(*) from companies where companyName = 'Bob'"), "1");
}

// Regression: a settings lock path that was a folder made `settings set` wait forever.
TEST_F(HostileInputTest, ASettingsLockThatIsAFolderIsAClearErrorNotAWait) {
    namespace fs = std::filesystem;
    const std::string lock = dir.file("config/Vantalo/Vantalo.conf.lock");
    fs::create_directories(lock);
    // `timeout` turns a wait without end into a failure of the test.
    Result set = run("settings set DXShowLineItemNotes true", "", "timeout 20");
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find("the settings lock " + lock + " is not a file; remove it and try again"),
              std::string::npos)
        << set.err;
    EXPECT_FALSE(fs::exists(dir.file("config/Vantalo/Vantalo.conf")));
    fs::remove(lock);
    EXPECT_EQ(run("settings set DXShowLineItemNotes true", "", "timeout 20").exitCode, 0);
    EXPECT_EQ(run("settings get DXShowLineItemNotes").out, "1\n");
}

// Names that are not UTF-8 or hold control characters, put straight into the store
// (an older release, another program, a damaged page) and into the template folders.
class HostileStoreTest : public HostileInputTest {
protected:
    void SetUp() override {
        for (const char* command : {"client add Ann", "invoice new Ann", "invoice item 1001 lineItemDescription=Work fixedCost=5",
                                    "category add Props", "expense add Props fixedCost=3", "todo add Ann Call",
                                    "invoice publish 1001"})
            ASSERT_EQ(run(command).exitCode, 0) << command;
        client = storeText("select uuid from companies where isBusiness = 0");
        // Ill-formed UTF-8, ESC, BEL, a line break and a right-to-left override.
        const std::string bad = "CAST(X'4AC31B5B324A070A4EE280AE7878' AS TEXT)";
        const std::string damage =
            "update companies set companyName = " + bad + ", addressCity = " + bad + ";"
            "update invoices set invoiceNumber = " + bad + ", message = " + bad + ";"
            "update invoice_line_items set lineItemDescription = " + bad + ";"
            "update expense_categories set name = " + bad + ";"
            "update expenses set note = " + bad + ";"
            "update todos set name = " + bad + ";"
            "update transactions set transactionNote = " + bad + ";"
            "update reports set reportName = " + bad + ";"
            "update word_pairs set wordPairValue = " + bad + ";";
        ASSERT_EQ(test::storeExec(storePath(), damage), "");
        namespace fs = std::filesystem;
        for (const char* folder : {"ReportTemplates/Bad\xFF\x1B.VOReportTemplate",
                                   "InvoiceTemplates/Bad\xFF\x1B.VOInvoiceTemplate"}) {
            fs::create_directories(dir.file("data/") + folder);
            std::ofstream(dir.file("data/") + folder + "/template.html") << "<p>x</p>";
        }
    }
    std::string client;
};

// Regression: `--json report list` and `--json theme list` aborted (exit 134) on a
// template folder whose name was not UTF-8; every listing must print valid JSON.
TEST_F(HostileStoreTest, EveryListingPrintsValidJsonOverInvalidTextAndControlCharacters) {
    const std::string business = storeText("select uuid from companies where isBusiness = 1");
    const std::string invoice = storeText("select uuid from invoices");
    for (const std::string& command :
         {std::string("status"), std::string("backup list"), std::string("business list"),
          "business scheme " + business, std::string("client list"), std::string("invoice list"), "invoice list " + client,
          "invoice show " + invoice, "transaction list " + client, std::string("expense list"),
          std::string("category list"), "todo list " + client, std::string("theme list"), std::string("report list"),
          "client balance " + client, std::string("settings get DXActiveBusinessUUID")}) {
        SCOPED_TRACE(command);
        Result r = run("--json " + command);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NO_THROW(r.json()) << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    }
    // The folder whose name is not UTF-8 never became a report of the business.
    Result reports = run("--json report list");
    EXPECT_EQ(reports.out.find("Bad"), std::string::npos) << reports.out;
    EXPECT_EQ(run("--json theme list").out.find("Bad"), std::string::npos);
    // The text kept in the store is what was there; only the output repairs it.
    EXPECT_EQ(storeText("select hex(companyName) from companies where isBusiness = 0"), "4AC31B5B324A070A4EE280AE7878");
}

// Regression: names with a line break faked rows of a list, a right-to-left override
// made them read backwards, and `import tabulet` and `theme install` printed ESC
// sequences as they were.
TEST_F(HostileStoreTest, PlainTextOutputShowsControlCharactersAndBidiControls) {
    for (const std::string& command : {std::string("client list"), std::string("expense list"),
                                       std::string("category list"), "todo list " + client, "invoice list " + client,
                                       "transaction list " + client, std::string("report list")}) {
        SCOPED_TRACE(command);
        Result r = run(command);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const char* raw : {"\x1b", "\a", "\xE2\x80\xAE", "\nN"})
            EXPECT_EQ(r.out.find(raw), std::string::npos) << raw << " in " << r.out;
    }
    EXPECT_NE(run("client list").out.find("J\xEF\xBF\xBD\\x1B[2J\\x07\\nN\\u202Exx"), std::string::npos);

    namespace fs = std::filesystem;
    const std::string folder = dir.file("Evil\x1b]0;x\x07.VOInvoiceTemplate");
    fs::create_directories(folder);
    std::ofstream(folder + "/template.html") << "<p>x</p>";
    Result installed = run("--yes theme install '" + folder + "'");
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    EXPECT_EQ(installed.err.find('\x1b'), std::string::npos) << installed.err;
    EXPECT_NE(installed.err.find("Installed Evil\\x1B]0;x\\x07.VOInvoiceTemplate"), std::string::npos)
        << installed.err;
}

TEST_F(HostileInputTest, ImportedNamesAreShownWithoutTheirControlSequences) {
    namespace fs = std::filesystem;
    const std::string store = dir.file("Tabulet.sqlite");
    fs::copy_file(std::string(VANTALO_FIXTURES_DIR) + "/tabulet/Tabulet.sqlite", store);
    ASSERT_EQ(test::storeExec(store, "update ZCOMPANY set ZNAME = 'Evil' || char(27) || ']0;x' || char(7) || "
                                     "char(8238) || 'Studio' where ZISCUSTOMER = 0"),
              "");
    Result r = run("--yes import tabulet --store '" + store + "' --prefs '" + dir.file("none.plist") + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Evil\\x1B]0;x\\x07\\u202EStudio"), std::string::npos) << r.out;
}

// Regression: a bundle that was a link was moved in as a link to elsewhere, and a
// card file that could not be read stopped every data command.
TEST_F(HostileInputTest, LinkedBundlesAreRefusedAndUnreadableCardsSkipped) {
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("real.VOInvoiceTemplate"));
    std::ofstream(dir.file("real.VOInvoiceTemplate/template.html")) << "<p>x</p>";
    fs::create_directory_symlink(dir.file("real.VOInvoiceTemplate"), dir.file("Linked.VOInvoiceTemplate"));
    Result linked = run("--yes theme install '" + dir.file("Linked.VOInvoiceTemplate") + "'");
    EXPECT_EQ(linked.exitCode, 1);
    EXPECT_NE(linked.err.find("The template cannot be installed."), std::string::npos) << linked.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dataDir() + "/InvoiceTemplates/Linked.VOInvoiceTemplate")));

    // A theme placed by other means whose template links out is not printed.
    ASSERT_EQ(run("client add Bo").exitCode, 0);
    ASSERT_EQ(run("invoice new Bo").exitCode, 0);
    fs::create_directories(dataDir() + "/InvoiceTemplates/Evil.VOInvoiceTemplate");
    fs::create_symlink("/etc/passwd", dataDir() + "/InvoiceTemplates/Evil.VOInvoiceTemplate/template.html");
    ASSERT_EQ(run("invoice set 1001 currentTemplate=Evil").exitCode, 0);
    Result html = run("invoice html 1001");
    EXPECT_EQ(html.out.find("root:"), std::string::npos) << html.out;

    fs::create_directories(dir.file("cards"));
    fs::create_symlink("/proc/self/mem", dir.file("cards/broken.vcf"));
    ASSERT_EQ(run("settings set DXAddressBookFolder '" + dir.file("cards") + "'").exitCode, 0);
    Result added = run("client add Ann");
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(run("client list").exitCode, 0);
}

}  // namespace
}  // namespace vantalo
