/*
 * Checks how an invoice is handed to a mail program: which script name is picked for the default
 * mail program, what subject is built, and how `XdgMailHandoff` passes the subject, client name,
 * address and attachments. The handoff tests write throwaway shell scripts into a temporary
 * folder; each script prints every argument it gets on its own line into a `received` file, so the
 * test can see exactly where arguments begin and end. The last test covers installing the user's
 * own script through a dialog, including keeping the previous script in `Backup`.
 */
#include "controllers/InvoiceMailing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "XdgMailHandoff.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "TestPaths.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

// Each row pairs a default mail program location and the user-script flag with the script name
// expected back. A location naming both Entourage and Outlook yields the Entourage script. An
// unknown program or an empty location falls back to the plain mail script, and the user-script
// flag wins over any location.
TEST(InvoiceMailingTest, ScriptFollowsTheDefaultMailProgram) {
    const struct {
        const char* location;
        bool userScript;
        const char* script;
    } cases[] = {
        {"/Applications/Microsoft Outlook.app", false, "email_invoice_using_outlook"},
        {"/Apps/Entourage and Outlook.app", false, "email_invoice_using_entourage"},
        {"airmail.desktop", false, "email_invoice_using_airmail"},
        {"thunderbird.desktop", false, "email_invoice_using_mail"},
        {"", false, "email_invoice_using_mail"},
        {"/Applications/Microsoft Outlook.app", true, "email_invoice_using_user_script"},
    };
    // The location is streamed into the failure message so a failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(mailScriptForMailProgram(c.location, c.userScript), c.script) << c.location;
    // The first argument picks the receipt wording over the new-invoice wording. The client name
    // and number are placed the same way in both.
    EXPECT_EQ(mailSubject(false, "Lee Design", "1001"), "New Invoice from Lee Design (1001)");
    EXPECT_EQ(mailSubject(true, "Lee Design", "1001"), "Payment Receipt from Lee Design (1001)");
}

// Client texts reach the script as single arguments, never through a shell.
TEST(InvoiceMailingTest, HandOffPassesTheFourTextsAsArguments) {
    test::TempDir dir;
    // The script writes one line per argument, so any argument that was split or joined would show
    // up as extra or missing lines.
    std::ofstream(dir.file("email_invoice_using_user_script"))
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir.file("received") << "\"\n";
    // `owner_all` gives the owner read, write and execute rights, which the handoff needs in order
    // to run the script.
    fs::permissions(dir.file("email_invoice_using_user_script"), fs::perms::owner_all);
    XdgMailHandoff handoff(dir.path().string());
    // The fields are, in order: subject, client name, address, PDF path and further attachments
    // (none here). The name holds a semicolon, `~` and `$(...)`, which would change meaning if a
    // shell read them.
    MailRequest request{"New Invoice from A (1)", "Bob; rm -rf ~ $(reboot)", "bob@example.com", "/tmp/x y.pdf", {}};
    std::string error;
    ASSERT_TRUE(handoff.mailInvoice("email_invoice_using_user_script", request, error)) << error;
    std::ifstream in(dir.file("received"));
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // All four texts arrive unchanged and in field order, each as exactly one argument.
    EXPECT_EQ(all, "New Invoice from A (1)\nBob; rm -rf ~ $(reboot)\nbob@example.com\n/tmp/x y.pdf\n");
    // For the plain mail script, the command is an `xdg-email` argument vector: subject, one
    // `--attach` for the PDF, and the recipient last. The client name is not part of it.
    EXPECT_EQ(handoff.commandFor("email_invoice_using_mail", request),
              (std::vector<std::string>{"xdg-email", "--subject", "New Invoice from A (1)", "--attach", "/tmp/x y.pdf",
                                        "bob@example.com"}));
    // Once the script is gone, `mailInvoice` returns false and leaves a message in `error`.
    fs::remove(dir.file("email_invoice_using_user_script"));
    EXPECT_FALSE(handoff.mailInvoice("email_invoice_using_user_script", request, error));
    EXPECT_FALSE(error.empty());
}

// An e-invoice's XML goes after the PDF: one more --attach for the mail program,
// one more argument for the user's script, and the script we install passes it on.
TEST(InvoiceMailingTest, FurtherAttachmentsFollowThePdf) {
    test::TempDir dir;
    MailRequest request{"New Invoice from A (1)", "Bob", "bob@example.com", "/tmp/x y.pdf", {"/tmp/x y-xrechnung.xml"}};
    XdgMailHandoff handoff(dir.path().string());
    // The extra attachment adds a second `--attach` pair after the PDF, still ahead of the
    // recipient.
    EXPECT_EQ(handoff.commandFor("email_invoice_using_mail", request),
              (std::vector<std::string>{"xdg-email", "--subject", "New Invoice from A (1)", "--attach", "/tmp/x y.pdf",
                                        "--attach", "/tmp/x y-xrechnung.xml", "bob@example.com"}));

    // The shipped script, with an xdg-email that writes down what it was given.
    fs::create_directory(dir.file("bin"));
    std::ofstream(dir.file("bin/xdg-email"))
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir.file("received") << "\"\n";
    fs::permissions(dir.file("bin/xdg-email"), fs::perms::owner_all);
    // The script copied here is the one in the source tree, so this test covers the script that
    // actually ships.
    fs::copy_file(fs::path(VANTALO_SOURCE_DIR) / "resources/mail/email_invoice_using_user_script",
                  dir.file("email_invoice_using_user_script"));
    fs::permissions(dir.file("email_invoice_using_user_script"), fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (dir.file("bin") + ":" + path).c_str(), 1);
    std::string error;
    // The result is kept in a variable so `PATH` is restored before `ASSERT_TRUE`, which would
    // return from the test early and leave `PATH` altered.
    const bool handed = handoff.mailInvoice("email_invoice_using_user_script", request, error);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(handed) << error;
    std::ifstream in(dir.file("received"));
    std::vector<std::string> received;
    for (std::string line; std::getline(in, line);) received.push_back(line);
    // This guards the indexing and the five-line slice below. Only the first line and the last
    // five lines are pinned, so the lines between them may vary.
    ASSERT_GE(received.size(), 9u);
    EXPECT_EQ(received[0], "--subject");
    EXPECT_EQ(std::vector<std::string>(received.end() - 5, received.end()),
              (std::vector<std::string>{"--attach", "/tmp/x y.pdf", "--attach", "/tmp/x y-xrechnung.xml",
                                        "bob@example.com"}));
}

// The first alert is answered with Cancel, which must install nothing and return an empty path.
// The second is answered with Install over an existing script, which must return an executable
// script and move the old file into `Backup`.
TEST(InvoiceMailingTest, InstallingTheUserScriptKeepsTheOldOne) {
    test::TempDir dir;
    EnvironmentPaths paths(dir.path().string());
    FixedClock clock{Date{1700000000}};
    MemoryLogger log;
    test::ScriptedUserInterface ui;
    // `answer` sets which button index the next alert reports as clicked.
    ui.answer(1);  // "Cancel"
    EXPECT_EQ(installCustomEmailScript(paths, ui, clock, log), "");
    EXPECT_FALSE(userMailScriptIsInstalled(paths));
    EXPECT_EQ(ui.alerts[0].messageText, "Use a custom AppleScript for Email?");
    // The explanation must name the actual data folder path.
    EXPECT_NE(ui.alerts[0].informativeText.find("data folder (" + paths.applicationSupportFolder() + ")"), std::string::npos)
        << ui.alerts[0].informativeText;

    std::ofstream(dir.file("email_invoice_using_user_script")) << "mine";
    ui.answer(0);  // "Install"
    std::string installed = installCustomEmailScript(paths, ui, clock, log);
    // If installing fails, the last log line is printed to show why.
    ASSERT_FALSE(installed.empty()) << (log.lines.empty() ? "" : log.lines.back());
    EXPECT_TRUE(userMailScriptIsInstalled(paths));
    EXPECT_TRUE((fs::status(installed).permissions() & fs::perms::owner_exec) != fs::perms::none);
    int backups = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "Backup")) {
        ++backups;
        // `rfind(prefix, 0) == 0` is a starts-with check: every backup name must begin with the
        // script name and an underscore.
        EXPECT_EQ(entry.path().filename().string().rfind("email_invoice_using_user_script_", 0), 0u);
    }
    // Exactly one file ends up in `Backup`: the replaced `mine` script.
    EXPECT_EQ(backups, 1);
}

}  // namespace
}  // namespace vantalo
