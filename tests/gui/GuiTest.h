#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QCheckBox>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "DesktopChooser.h"
#include "app/DesktopApp.h"
#include "support/TempDir.h"
#include "WebEngineHtmlPrinter.h"
#include "platform/Clock.h"

namespace vantalo::test {

// The one application object of the test program (offscreen).
inline QApplication& guiApplication() {
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        WebEngineHtmlPrinter::prepareProcess();
        auto* a = new QApplication(argc, argv);
        QApplication::setApplicationName("Vantalo");
        return a;
    }();
    return *app;
}

// Answers the alerts that come up, in order, as the person would: ticks the
// suppression box when asked, then clicks the button with the title. Remembers
// each alert's message.
class AlertAnswerer {
public:
    struct Answer {
        QString button;
        bool suppress = false;
    };
    explicit AlertAnswerer(std::vector<Answer> answers) : answers_(std::move(answers)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    std::vector<QString> messages;
    bool done() const { return next_ >= answers_.size(); }

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Marked rather than remembered: the next alert may reuse the last one's address.
        if (!box || box->property("answeredByTest").toBool() || next_ >= answers_.size()) return;
        box->setProperty("answeredByTest", true);
        const Answer& a = answers_[next_++];
        messages.push_back(box->text());
        if (a.suppress && box->checkBox()) box->checkBox()->setChecked(true);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == a.button) {
                b->click();
                return;
            }
        box->reject();
    }
    std::vector<Answer> answers_;
    size_t next_ = 0;
    QTimer timer_;
};

// The file dialogs, answered from a script.
class ScriptedChooser : public DesktopChooser {
public:
    std::optional<std::string> fileToOpen, folder, fileToSave;
    std::vector<std::string> opened;
    std::optional<std::string> chooseFileToOpen(const std::string&, const std::string&) override { return fileToOpen; }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override { return folder; }
    std::optional<std::string> chooseFileToSave(const std::string&, const std::string&) override { return fileToSave; }
    bool openFile(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool openWebPage(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
};

// A clock the test moves; shared with the application.
struct SharedClock : Clock {
    Date t{1767225600};  // 2026-01-01
    Date now() const override { return t; }
};

// An application on the test's own data folder and settings file, with its
// clock and file dialogs, and no welcome window.
inline DesktopOptions desktopOptions(const TempDir& folder, std::shared_ptr<const Clock> clock,
                                     DesktopChooser& chooser) {
    DesktopOptions options;
    options.dataDir = folder.file("data");
    options.settingsFile = folder.file("settings.conf");
    options.clock = std::move(clock);
    options.chooser = &chooser;
    options.showWelcome = false;
    return options;
}

}  // namespace vantalo::test
