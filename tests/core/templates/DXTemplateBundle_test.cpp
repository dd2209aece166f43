/*
 * Tests how template bundles are read, listed and installed, using temporary folders.
 * DXTemplateBundle::initWithFile takes the name and path from the folder and the rest from its
 * Info.plist, in XML or binary form. It gives up on damaged, oversized or outward-linked lists
 * with one log line. templateBundlesForType lists built-in bundles before user ones, reading both
 * roots from an EnvironmentPaths. TemplateBundleInstaller asks through a scripted interface and
 * then moves or copies a bundle into the user folder, sending any older copy through a trash
 * callback.
 */
#include "templates/DXTemplateBundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <plist/plist.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/Logger.h"
#include "platform/Paths.h"
#include "support/HostileFiles.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "templates/TemplateBundleInstaller.h"
#include "EnvironmentPaths.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

// Info dictionary in XML form, shared by many tests. DXLabels mixes good entries with entries that
// lack an en text, one whose DXLabel is not text, and a bare string, so only Total and Due reach
// defaultWordPairs. The escaped ampersand checks that entities are decoded.
const char* kInfoXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CreatorName</key><string>Ann Maker</string>
  <key>CreatorHomePage</key><string>https://example.org</string>
  <key>Version</key><integer>3</integer>
  <key>DXMinimumAppVersion</key><real>1.5</real>
  <key>ShortDescription</key><string>Plain &amp; simple</string>
  <key>TemplateIdentifier</key><string>org.example.plain</string>
  <key>RequiredDataSet</key><string>Invoices</string>
  <key>DXLabels</key>
  <array>
    <dict><key>DXLabel</key><string>Total</string>
          <key>DXLabelValues</key><dict><key>en</key><string>Total</string><key>de</key><string>Summe</string></dict></dict>
    <dict><key>DXLabel</key><string>OnlyGerman</string>
          <key>DXLabelValues</key><dict><key>de</key><string>Nur</string></dict></dict>
    <dict><key>DXLabel</key><integer>7</integer>
          <key>DXLabelValues</key><dict><key>en</key><string>Seven</string></dict></dict>
    <string>not a dictionary</string>
    <dict><key>DXLabel</key><string>Due</string>
          <key>DXLabelValues</key><dict><key>en</key><string>Amount Due</string></dict></dict>
  </array>
</dict>
</plist>
)";

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Converts XML property list text to libplist's binary form. No result is checked, so it is meant
// only for well-formed input. The buffer is copied into the string and then released with free,
// and the tree with plist_free.
std::string binaryFromXML(const std::string& xml) {
    plist_t node = nullptr;
    plist_from_xml(xml.data(), uint32_t(xml.size()), &node);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    std::string out(bin, length);
    free(bin);
    plist_free(node);
    return out;
}

// Builds a bundle folder in folder, with a template.html whose text holds the name. An empty info
// writes no Info.plist at all; tests use this both for a missing list and to put their own in
// place.
fs::path makeBundle(const fs::path& folder, const std::string& name, const std::string& info = kInfoXML) {
    fs::path bundle = folder / name;
    write(bundle / "template.html", "<p>" + name + "</p>");
    if (!info.empty()) write(bundle / "Info.plist", info);
    return bundle;
}

TEST(DXTemplateBundleTest, ReadsXMLAndBinaryInfoPlistAlike) {
    test::TempDir dir;
    // Runs the same checks against the XML text and its binary conversion. Each pass removes the
    // bundle at its end, so the next pass starts from a fresh folder of the same name.
    for (const std::string& form : {std::string(kInfoXML), binaryFromXML(kInfoXML)}) {
        fs::path path = makeBundle(dir.path(), "Plain.VOInvoiceTemplate", form);
        DXTemplateBundle b = DXTemplateBundle::initWithFile(path.string());
        // The first eight bytes of each form tell the two passes apart in failure output.
        SCOPED_TRACE(form.substr(0, 8));
        // The template name is the folder name with its extension removed.
        EXPECT_EQ(b.templateName(), "Plain");
        EXPECT_EQ(b.pathToBundle(), path.string());
        EXPECT_EQ(b.creatorName(), "Ann Maker");
        EXPECT_EQ(b.creatorHomePage(), "https://example.org");
        EXPECT_EQ(b.version(), Value(3));
        EXPECT_EQ(b.minimumAppVersion(), Value(1.5));
        EXPECT_EQ(b.shortDescription(), "Plain & simple");
        EXPECT_EQ(b.templateIdentifier(), "org.example.plain");
        EXPECT_EQ(b.dataSet(), "Invoices");
        ASSERT_TRUE(b.labels());
        // All five array entries are kept in labels, the malformed ones included. The filtering
        // happens only in defaultWordPairs.
        EXPECT_EQ(b.labels()->size(), 5u);
        // Entries without an "en" text or a text name add nothing.
        using Pairs = std::vector<std::pair<std::string, std::string>>;
        // Pairs keep the order of the array: Total comes before Due, and the entries between them
        // are skipped.
        EXPECT_EQ(b.defaultWordPairs(), (Pairs{{"Total", "Total"}, {"Due", "Amount Due"}}));
        EXPECT_EQ(b.pathToTemplate(), path.string() + "/template.html");
        fs::remove_all(path);
    }
}

TEST(DXTemplateBundleTest, DamagedOrMissingInfoGivesOnlyNameAndPath) {
    test::TempDir dir;
    std::string deep;
    // Five thousand unclosed array openings check that deep nesting is refused rather than
    // followed.
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    struct Case {
        const char* what;
        std::string info;
    } cases[] = {
        {"no Info.plist", ""},
        {"not a plist", "this is { not a plist"},
        {"a list, not a dictionary", "<plist><array><string>x</string></array></plist>"},
        {"nested without end", "<plist>" + deep + "</plist>"},
        {"too large", "<plist><dict><key>CreatorName</key><string>" + std::string(300 * 1024, 'x') +
                          "</string></dict></plist>"},
        {"wrong types", "<plist><dict><key>CreatorName</key><integer>4</integer><key>Version</key>"
                        "<string>3</string><key>DXLabels</key><string>x</string></dict></plist>"},
        // Found by fuzzing: libplist aborted when asked for such a key.
        {"a binary list with a NUL inside a key", [] {
             // The binary form is built first and the middle byte of the key is then overwritten.
             // find locates the key's bytes inside the binary output, since XML text cannot carry
             // a NUL inside a key.
             std::string binary = binaryFromXML("<plist><dict><key>aXb</key><string>x</string></dict></plist>");
             binary[binary.find("aXb") + 1] = '\0';
             return binary;
         }()},
        // Text that is not UTF-8 would enter the store with the bundle's labels.
        {"text that is not UTF-8", "<plist><dict><key>CreatorName</key><string>J\xC3</string></dict></plist>"},
        {"a key that is not UTF-8", "<plist><dict><key>Creator\xFF</key><string>x</string><key>CreatorName</key>"
                                    "<string>x</string></dict></plist>"},
    };
    // Each case must keep the name and path from the folder and take nothing from the list: no
    // creator, no version, no labels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = makeBundle(dir.path(), "Odd.VOReportTemplate", c.info);
        MemoryLogger log;
        // A logger is passed so that failures are recorded, but these cases check only the
        // bundle's fields.
        DXTemplateBundle b = DXTemplateBundle::initWithFile(path.string(), &log);
        EXPECT_EQ(b.templateName(), "Odd");
        EXPECT_EQ(b.pathToBundle(), path.string());
        EXPECT_FALSE(b.creatorName());
        EXPECT_TRUE(b.version().isNone());
        EXPECT_FALSE(b.labels());
        fs::remove_all(path);
    }
}

TEST(DXTemplateBundleTest, NothingAtThePathGivesAnEmptyBundleAndALogLine) {
    MemoryLogger log;
    DXTemplateBundle b = DXTemplateBundle::initWithFile("/nonexistent/Gone.VOInvoiceTemplate", &log);
    // When nothing is at the path, even the name and path stay empty, pathToTemplate gives an
    // empty string, and exactly one line is logged naming the path.
    EXPECT_FALSE(b.templateName());
    EXPECT_FALSE(b.pathToBundle());
    EXPECT_EQ(b.pathToTemplate(), "");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "Did not properly init DXTemplateBundle. Could not find proper template bundle at "
              "/nonexistent/Gone.VOInvoiceTemplate");
}

// Regression: a 162-byte binary Info.plist whose arrays share their children made
// every command take seconds and a gigabyte, and a deeper one exhausted memory; a
// file that failed to read threw std::ios_base::failure out of every data command.
TEST(DXTemplateBundleTest, HostileInfoPlistsAreRefusedAndLogged) {
    // elsewhere holds a readable Info.plist outside any bundle; it is the target of the
    // outward-link case.
    test::TempDir dir, elsewhere;
    write(elsewhere.path() / "Info.plist", kInfoXML);
    // A null logged means the list must be read as usual with nothing logged. Otherwise it holds
    // the reason text expected after the path.
    const struct {
        const char* what;
        std::function<void(const fs::path& bundle)> make;
        const char* logged;  // none: read as usual
    } cases[] = {
        {"shared references expanding past the budget",
         [](const fs::path& b) { write(b / "Info.plist", test::sharedReferenceBomb(26)); },
         "the property list expands to more values than its limit"},
        {"a link to a list outside the bundle",
         [&](const fs::path& b) { fs::create_symlink(elsewhere.path() / "Info.plist", b / "Info.plist"); },
         "it leads outside its bundle"},
        {"a link to a list inside the bundle",
         [](const fs::path& b) {
             // The link is relative, so it resolves from the bundle folder to meta/Info.xml and
             // stays inside. Links are judged by where they lead, not refused outright.
             write(b / "meta" / "Info.xml", kInfoXML);
             fs::create_symlink("meta/Info.xml", b / "Info.plist");
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bundle is made without an Info.plist so that each case can put its own there.
        fs::path path = makeBundle(dir.path(), "Odd.VOReportTemplate", "");
        c.make(path);
        MemoryLogger log;
        DXTemplateBundle b = DXTemplateBundle::initWithFile(path.string(), &log);
        EXPECT_EQ(b.templateName(), "Odd");
        if (c.logged) {
            EXPECT_FALSE(b.creatorName());
            ASSERT_EQ(log.lines.size(), 1u);
            // The expected line joins the full path of Info.plist and the case's reason, with a
            // colon between them.
            EXPECT_EQ(log.lines[0], "Could not read " + (path / "Info.plist").string() + ": " + c.logged);
        } else {
            EXPECT_EQ(b.creatorName(), "Ann Maker");
            EXPECT_TRUE(log.lines.empty());
        }
        fs::remove_all(path);
    }
    // A read that fails (the kernel answers EIO here) is an error value, never an exception.
    std::string error;
    // The inner EXPECT_FALSE runs inside EXPECT_NO_THROW, so an exception fails the test; the call
    // must return an empty result and fill error with its reason.
    EXPECT_NO_THROW(EXPECT_FALSE(readPropertyListFile("/proc/self/mem", &error)));
    EXPECT_EQ(error, "the file cannot be read");
}

// Regression: a theme whose template.html linked to /etc/passwd printed that file
// into the invoice.
TEST(DXTemplateBundleTest, TheTemplateIsReadOnlyWhenItResolvesInsideTheBundle) {
    test::TempDir dir;
    // outside.html sits beside the bundles in the same temporary folder. The relative
    // ../outside.html case and the folder-link case both reach it.
    write(dir.path() / "outside.html", "<p>secret</p>");
    const struct {
        const char* what;
        std::function<void(const fs::path& template_)> make;
        // used tells whether pathToTemplate must name template.html or be empty.
        bool used;
    } cases[] = {
        {"a plain file", [](const fs::path&) {}, true},
        {"a link to a system file", [](const fs::path& t) { fs::create_symlink("/etc/passwd", t); }, false},
        {"a relative link out of the bundle", [](const fs::path& t) { fs::create_symlink("../outside.html", t); },
         false},
        {"a link to a file of the bundle",
         [](const fs::path& t) {
             write(t.parent_path() / "pages" / "main.html", "<p>main</p>");
             fs::create_symlink("pages/main.html", t);
         },
         true},
        {"a link through a folder link leading out",
         [&](const fs::path& t) {
             // pages is a link to the temporary folder itself, so pages/outside.html looks as if
             // it lies inside the bundle but resolves out of it. This checks that every link on
             // the way is resolved, not only the last one.
             fs::create_directory_symlink(dir.path(), t.parent_path() / "pages");
             fs::create_symlink("pages/outside.html", t);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = makeBundle(dir.path(), "Linked.VOInvoiceTemplate");
        // For every case but the plain one, the real template.html is removed first, because
        // std::filesystem::create_symlink fails when its path already exists.
        if (std::string(c.what) != "a plain file") {
            fs::remove(path / "template.html");
            c.make(path / "template.html");
        }
        DXTemplateBundle b = DXTemplateBundle::initWithFile(path.string());
        // A template that resolves outside the bundle gives an empty path rather than an error.
        EXPECT_EQ(b.pathToTemplate(), c.used ? (path / "template.html").string() : "");
        fs::remove_all(path);
    }
}

// Two temporary folders stand for built-in resources and user data. paths is declared after them,
// so it is built from folders that already exist. builtIn and user give the subfolder for a kind.
struct Folders {
    test::TempDir resources, data;
    EnvironmentPaths paths{data.path().string(), resources.path().string()};
    fs::path builtIn(const char* kind) const { return resources.path() / kind; }
    fs::path user(const char* kind) const { return data.path() / kind; }
};

TEST(DXTemplateBundleTest, ListingPutsBuiltInFirstAndNeverLetsAUserBundleReplaceOne) {
    Folders f;
    // Built-in invoices are created out of name order and beside a README that is not a bundle.
    // This checks sorting and that only folders with the type's extension are listed.
    makeBundle(f.builtIn("InvoiceTemplates"), "Redur Odiz.VOInvoiceTemplate");
    makeBundle(f.builtIn("InvoiceTemplates"), "Classic.VOInvoiceTemplate");
    write(f.builtIn("InvoiceTemplates") / "README.txt", "not a bundle");
    makeBundle(f.builtIn("ReportTemplates"), "Income.VOReportTemplate");
    auto userClassic = makeBundle(f.user("InvoiceTemplates"), "Classic.VOInvoiceTemplate");
    auto userOwn = makeBundle(f.user("InvoiceTemplates"), "Mine.VOInvoiceTemplate");
    // A report bundle in the invoice folder shows up in neither list, because each type is looked
    // for only in its own folder.
    makeBundle(f.user("InvoiceTemplates"), "Stray.VOReportTemplate");

    auto invoices = templateBundlesForType(".VOInvoiceTemplate", f.paths);
    ASSERT_EQ(invoices.size(), 3u);
    // Built-in bundles come first, sorted by name. The user's Classic is dropped because a
    // built-in already has that name, which leaves only Mine from the user folder.
    EXPECT_EQ(invoices[0].templateName(), "Classic");
    EXPECT_EQ(invoices[1].templateName(), "Redur Odiz");
    EXPECT_EQ(invoices[2].templateName(), "Mine");
    EXPECT_NE(invoices[0].pathToBundle(), userClassic.string());
    EXPECT_EQ(invoices[2].pathToBundle(), userOwn.string());
    // templateBundleWithName returns a pointer into the list, or nullptr when no name matches.
    ASSERT_TRUE(templateBundleWithName(invoices, "Classic"));
    EXPECT_EQ(templateBundleWithName(invoices, "Classic")->pathToBundle(),
              (f.builtIn("InvoiceTemplates") / "Classic.VOInvoiceTemplate").string());
    EXPECT_EQ(templateBundleWithName(invoices, "Gone"), nullptr);

    auto reports = templateBundlesForType(".VOReportTemplate", f.paths);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].templateName(), "Income");
    // An extension that no bundle uses gives an empty list, not an error.
    EXPECT_TRUE(templateBundlesForType(".html", f.paths).empty());
}

// Regression: a user bundle that was a link to "/" was listed, and everything on the
// disk counted as its own; a folder name that was not UTF-8 went into the store as a
// report's name and aborted `--json report list`.
TEST(DXTemplateBundleTest, ListingSkipsUserBundlesThatAreLinksOrNotUTF8) {
    Folders f;
    auto real = makeBundle(f.builtIn("InvoiceTemplates"), "Real.VOInvoiceTemplate");
    fs::create_directories(f.user("InvoiceTemplates"));
    // One link points at the root and one at a real built-in bundle. Both are skipped and logged
    // as links, whatever they lead to.
    fs::create_directory_symlink("/", f.user("InvoiceTemplates") / "Root.VOInvoiceTemplate");
    fs::create_directory_symlink(real, f.user("InvoiceTemplates") / "Copy.VOInvoiceTemplate");
    // The byte 0xFF never occurs in UTF-8, so this folder is skipped while its valid sibling is
    // listed.
    makeBundle(f.user("ReportTemplates"), "Bad\xFF.VOReportTemplate");
    makeBundle(f.user("ReportTemplates"), "Good.VOReportTemplate");

    MemoryLogger log;
    // One logger collects the lines from both listing calls, and contains looks for a line holding
    // the given text.
    auto invoices = templateBundlesForType(".VOInvoiceTemplate", f.paths, &log);
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_EQ(invoices[0].templateName(), "Real");
    EXPECT_TRUE(log.contains("Skipped " + (f.user("InvoiceTemplates") / "Root.VOInvoiceTemplate").string() +
                             ": a template bundle that is a symbolic link"));
    EXPECT_TRUE(log.contains("Copy.VOInvoiceTemplate: a template bundle that is a symbolic link"));
    auto reports = templateBundlesForType(".VOReportTemplate", f.paths, &log);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].templateName(), "Good");
    EXPECT_TRUE(log.contains("Skipped a template folder in " + f.user("ReportTemplates").string() +
                             " whose name is not valid UTF-8 text"));
}

// ---- installing ----------------------------------------------------------------------

struct Install : Folders {
    // Records every alert and answers it as scripted; test 556 queues an answer with answer(1).
    test::ScriptedUserInterface ui;
    MemoryLogger log;
    std::vector<std::string> trashed;
    bool trashWorks = true;
    // The trash callback records each path it is given. When trashWorks is false it reports
    // failure and removes nothing, so both outcomes of replacing can be tested.
    TemplateBundleInstaller installer{paths, ui, log, [this](const std::string& p) {
                                          trashed.push_back(p);
                                          if (!trashWorks) return false;
                                          fs::remove_all(p);
                                          return true;
                                      }};
};

TEST(TemplateBundleInstallerTest, InstallsANewBundleByMovingIt) {
    Install t;
    test::TempDir downloads;
    auto opened = makeBundle(downloads.path(), "Fresh.VOInvoiceTemplate");
    // A trailing slash on the opened path is accepted, and the name is still taken as Fresh.
    EXPECT_EQ(t.installer.openFile(opened.string() + "/"), TemplateBundleInstaller::Kind::InvoiceTheme);
    ASSERT_EQ(t.ui.alerts.size(), 1u);
    EXPECT_EQ(t.ui.alerts[0].messageText, "Do you want to install the invoice theme \u201cFresh\u201d?");
    EXPECT_EQ(t.ui.alerts[0].informativeText,
              "The invoice theme will be placed in Vantalo's data folder (" + t.user("InvoiceTemplates").string() + ").");
    EXPECT_EQ(t.ui.alerts[0].buttons, (std::vector<std::string>{"Install", "Cancel"}));
    // The bundle is moved, not copied: the source is gone, and nothing went to the trash.
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_TRUE(fs::exists(t.user("InvoiceTemplates") / "Fresh.VOInvoiceTemplate" / "template.html"));
    EXPECT_TRUE(t.trashed.empty());
}

TEST(TemplateBundleInstallerTest, ReplacingSendsTheOldCopyToTheTrash) {
    // Runs once with a trash that works and once with one that fails.
    for (bool trashWorks : {true, false}) {
        SCOPED_TRACE(trashWorks);
        Install t;
        t.trashWorks = trashWorks;
        test::TempDir downloads;
        // The old user copy has no Info.plist, so finding one there afterwards proves that the new
        // copy replaced it.
        auto old = makeBundle(t.user("ReportTemplates"), "Sales.VOReportTemplate", "");
        auto opened = makeBundle(downloads.path(), "Sales.VOReportTemplate");
        EXPECT_EQ(t.installer.openFile(opened.string()), TemplateBundleInstaller::Kind::ReportTemplate);
        ASSERT_EQ(t.ui.alerts.size(), 1u);
        EXPECT_EQ(t.ui.alerts[0].messageText, "Do you want to install the report \u201cSales\u201d?");
        EXPECT_EQ(t.ui.alerts[0].informativeText,
                  "There was already a copy of \u201cSales\u201d in Vantalo's data folder (" +
                      t.user("ReportTemplates").string() + "). The previous copy will be moved to the trash.");
        // Replacing an existing copy raises the alert in the critical style.
        EXPECT_EQ(t.ui.alerts[0].style, Alert::Style::Critical);
        EXPECT_EQ(t.trashed, std::vector<std::string>{old.string()});
        if (trashWorks) {
            EXPECT_TRUE(fs::exists(old / "Info.plist"));  // the new copy, moved in
            EXPECT_FALSE(fs::exists(opened));
            EXPECT_TRUE(t.log.lines.empty());
        } else {
            // When trashing fails, the old copy stays and the new one is not moved. Both failures
            // are logged, and the downloaded bundle remains where it was.
            EXPECT_TRUE(t.log.contains("Could not move " + t.user("ReportTemplates").string() +
                                       "/Sales.VOReportTemplate to the trash"));
            EXPECT_TRUE(t.log.contains("Could not move " + downloads.path().string() +
                                       "/Sales.VOReportTemplate to the reportTemplateFolder"));
            EXPECT_TRUE(fs::exists(opened));
        }
    }
}

// Regression: installing from another file system copied straight into the bundle's
// own name; killed while copying, it left a partial bundle that was listed as
// installed. The copy now goes into a folder of its own, renamed into place whole.
TEST(TemplateBundleInstallerTest, ACopyFromAnotherFileSystemAppearsWholeOrNotAtAll) {
    Install t;
    struct stat shm {}, data {};
    // Skips unless /dev/shm exists and lies on another device than the data folder, since only a
    // move across file systems takes the copying path.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(t.data.path().c_str(), &data) != 0 || shm.st_dev == data.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm to install from";
    // The process id in the name keeps parallel runs apart, and any folder left from an earlier
    // run is removed first.
    const fs::path downloads = fs::path("/dev/shm") / ("vantalo-install-test-" + std::to_string(::getpid()));
    fs::remove_all(downloads);
    auto opened = makeBundle(downloads, "Far.VOInvoiceTemplate");
    // Twenty extra files make a copy of several steps. With template.html and Info.plist, the
    // bundle holds the 22 files counted afterwards.
    for (int i = 0; i < 20; ++i) write(opened / ("part" + std::to_string(i) + ".css"), std::string(1000, 'x'));

    // What a killed install of this process's predecessor left beside the bundles.
    pid_t dead = fork();
    // The child exits at once through _exit and skips test teardown. Once reaped, its id names a
    // process that has finished, so the leftover named with it looks like the work of a killed
    // install.
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const fs::path folder = t.user("InvoiceTemplates");
    // Leftovers are hidden folders named .installing-, then the pid and the bundle name, ending in
    // .tmp, beside the bundles. This one is made by hand in that form.
    const fs::path leftover = folder / (".installing-" + std::to_string(dead) + "-Far.VOInvoiceTemplate.tmp");
    write(leftover / "template.html", "half");
    for (const auto& bundle : templateBundlesForType(".VOInvoiceTemplate", t.paths))
        EXPECT_NE(bundle.templateName(), "Far");  // a half copy is never listed

    EXPECT_EQ(t.installer.openFile(opened.string()), TemplateBundleInstaller::Kind::InvoiceTheme);
    EXPECT_FALSE(fs::exists(opened));
    // The install clears the dead process's leftover, and none of its own .installing- folders
    // remain afterwards.
    EXPECT_FALSE(fs::exists(leftover));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "Far.VOInvoiceTemplate"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 22u);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".installing-", 0), std::string::npos) << entry.path();
    fs::remove_all(downloads);
}

TEST(TemplateBundleInstallerTest, RefusesWhatItShouldNotInstall) {
    Install t;
    test::TempDir downloads;
    // Already in the user folder: told so, nothing moves.
    auto installed = makeBundle(t.user("InvoiceTemplates"), "Here.VOInvoiceTemplate");
    // A bundle already inside the user folder returns Kind::None with an informing alert and stays
    // where it is.
    EXPECT_EQ(t.installer.openFile(installed.string()), TemplateBundleInstaller::Kind::None);
    ASSERT_EQ(t.ui.alerts.size(), 1u);
    EXPECT_EQ(t.ui.alerts[0].messageText, "Template is already installed.");
    EXPECT_EQ(t.ui.alerts[0].informativeText,
              "You are trying to install a template that is already in Vantalo's data folder (" +
                  t.user("InvoiceTemplates").string() + ").");
    EXPECT_TRUE(fs::exists(installed));

    // Cancelled: nothing changes.
    auto opened = makeBundle(downloads.path(), "Here.VOInvoiceTemplate");
    // Queues the second button, Cancel, as the answer to the next alert.
    t.ui.answer(1);
    EXPECT_EQ(t.installer.openFile(opened.string()), TemplateBundleInstaller::Kind::None);
    EXPECT_TRUE(fs::exists(opened));
    EXPECT_TRUE(fs::exists(installed));
    EXPECT_TRUE(t.trashed.empty());

    // Any other file: no question at all.
    write(downloads.path() / "invoice.pdf", "%PDF");
    EXPECT_EQ(t.installer.openFile((downloads.path() / "invoice.pdf").string()), TemplateBundleInstaller::Kind::None);
    // Still two alerts: the file that is not a bundle raised none.
    EXPECT_EQ(t.ui.alerts.size(), 2u);
}

// Regression: a theme whose template.html linked to /etc/passwd was installed, and a
// bundle that was itself a link was moved in as a link to elsewhere (even "/").
TEST(TemplateBundleInstallerTest, RefusesBundlesWithLinksThatLeaveThem) {
    // Each case builds something under downloads and returns the path to open. informative is the
    // exact reason the refusal alert must give.
    const struct {
        const char* what;
        std::function<fs::path(const fs::path& downloads)> make;  // the path opened
        std::string informative;
    } cases[] = {
        {"a bundle that is a link",
         [](const fs::path& d) {
             auto real = makeBundle(d / "real", "Linked.VOInvoiceTemplate");
             fs::create_directory_symlink(real, d / "Linked.VOInvoiceTemplate");
             return d / "Linked.VOInvoiceTemplate";
         },
         "\u201cLinked.VOInvoiceTemplate\u201d is a symbolic link, not a folder of its own."},
        {"a template linked to a system file",
         [](const fs::path& d) {
             auto b = makeBundle(d, "Linked.VOInvoiceTemplate");
             fs::remove(b / "template.html");
             fs::create_symlink("/etc/passwd", b / "template.html");
             return b;
         },
         "\u201cLinked.VOInvoiceTemplate\u201d holds a link that leads outside it: template.html"},
        {"a picture linked out of the bundle from a sub-folder",
         [](const fs::path& d) {
             auto b = makeBundle(d, "Linked.VOInvoiceTemplate");
             write(d / "secret.png", "x");
             fs::create_directories(b / "img");
             // From img/logo.png, ../../ climbs past the bundle folder into downloads, where
             // secret.png was written.
             fs::create_symlink("../../secret.png", b / "img" / "logo.png");
             return b;
         },
         "\u201cLinked.VOInvoiceTemplate\u201d holds a link that leads outside it: img/logo.png"},
        {"an absolute link to a file of its own",
         [](const fs::path& d) {
             auto b = makeBundle(d, "Linked.VOInvoiceTemplate");
             // Even an absolute link that names a file of the bundle counts as leading outside it.
             fs::create_symlink(b / "template.html", b / "page.html");
             return b;
         },
         "\u201cLinked.VOInvoiceTemplate\u201d holds a link that leads outside it: page.html"},
        {"a link that leads nowhere",
         [](const fs::path& d) {
             auto b = makeBundle(d, "Linked.VOInvoiceTemplate");
             // A link whose target does not exist is refused with the same reason as an outward
             // one.
             fs::create_symlink("missing.css", b / "style.css");
             return b;
         },
         "\u201cLinked.VOInvoiceTemplate\u201d holds a link that leads outside it: style.css"},
        {"a folder name that is not UTF-8",
         [](const fs::path& d) {
             makeBundle(d, "Linked\xFF.VOInvoiceTemplate");
             return d / "Linked\xFF.VOInvoiceTemplate";
         },
         "The name of the template\u2019s folder is not valid UTF-8 text."},
        {"a named pipe",
         [](const fs::path& d) {
             auto b = makeBundle(d, "Linked.VOInvoiceTemplate");
             // mkfifo makes a named pipe, which is neither a regular file nor a folder.
             mkfifo((b / "pipe").c_str(), 0600);
             return b;
         },
         "\u201cLinked.VOInvoiceTemplate\u201d holds something that is neither a file nor a folder: pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Install t;
        test::TempDir downloads;
        fs::path opened = c.make(downloads.path());
        EXPECT_EQ(t.installer.openFile(opened.string()), TemplateBundleInstaller::Kind::None);
        ASSERT_EQ(t.ui.alerts.size(), 1u);
        EXPECT_EQ(t.ui.alerts[0].messageText, "The template cannot be installed.");
        EXPECT_EQ(t.ui.alerts[0].informativeText, c.informative);
        // symlink_status makes a link count as present even when its target is not. The opened
        // path must remain, and nothing may appear in the user folder.
        EXPECT_TRUE(fs::exists(fs::symlink_status(opened)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(t.user("InvoiceTemplates") / "Linked.VOInvoiceTemplate")));
    }

    // Links that stay inside travel with the bundle and keep working.
    Install t;
    test::TempDir downloads;
    auto b = makeBundle(downloads.path(), "Inside.VOInvoiceTemplate");
    write(b / "css" / "main.css", "p {}");
    // A relative link inside the bundle travels with it as a link. After the install, both paths
    // resolve to the same file.
    fs::create_symlink("css/main.css", b / "style.css");
    EXPECT_EQ(t.installer.openFile(b.string()), TemplateBundleInstaller::Kind::InvoiceTheme);
    auto installed = t.user("InvoiceTemplates") / "Inside.VOInvoiceTemplate";
    EXPECT_EQ(fs::canonical(installed / "style.css"), fs::canonical(installed / "css" / "main.css"));
}

}  // namespace
}  // namespace vantalo
