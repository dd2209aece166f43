/*
 * Shows a dialog that introduces the application, with a check box that writes the show-at-launch
 * setting on every toggle and two buttons that close it. The sample business button stays hidden
 * until setSampleOffered(true); when clicked it calls the optional createSampleBusiness hook, then
 * closes.
 */
#include "editors/WelcomeWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "platform/Settings.h"
#include "widgets/ViewHeader.h"
#include "widgets/CloseKeys.h"

namespace vantalo {

WelcomeWindow::WelcomeWindow(Settings& settings, QWidget* parent) : QWidget(parent, Qt::Dialog) {
    closeWithEscapeAndCloseKey(this);
    setObjectName("welcomeWindow");
    setWindowTitle(tr("Welcome to Vantalo"));
    auto* layout = new QVBoxLayout(this);
    auto* title = makeViewHeader(this);
    title->setText(tr("Welcome to Vantalo"));
    layout->addWidget(title);
    auto* text = new QLabel(
        tr("Vantalo keeps your businesses, clients, to-dos, invoices, payments and expenses in one place.\n\n"
           "Start by filling in your business under Business \u2192 Edit Businesses, then add a client with the + "
           "button under the client list. Track time on to-dos and turn them into invoices; the Balance Sheet shows "
           "what each client owes.\n\nYour data is saved every minute and whenever you quit."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* show = new QCheckBox(tr("Show this window when Vantalo starts"), this);
    show->setObjectName("showWelcomeAtLaunch");
    show->setChecked(settings.boolForKey(settingkey::showWelcomeWindow));
    // Writes the same key as the preferences' launch box; the Settings object is captured by
    // reference, so it must outlive the window.
    connect(show, &QCheckBox::toggled, this,
            [&settings](bool on) { settings.setValueForKey(settingkey::showWelcomeWindow, Value(on)); });
    layout->addWidget(show);
    auto* row = new QHBoxLayout;
    sample_ = new QPushButton(tr("Create Sample Business"), this);
    sample_->setObjectName("createSampleBusiness");
    auto* start = new QPushButton(tr("Get Started"), this);
    // As the default button, it is the one Return presses, closing the window.
    start->setDefault(true);
    row->addWidget(sample_);
    row->addStretch();
    row->addWidget(start);
    layout->addLayout(row);
    connect(start, &QPushButton::clicked, this, &QWidget::close);
    connect(sample_, &QPushButton::clicked, this, [this] {
        if (createSampleBusiness) createSampleBusiness();
        close();
    });
    // Caps the width at about 80 average characters, so the word-wrapped text breaks into readable
    // lines.
    setMaximumWidth(fontMetrics().averageCharWidth() * 80);
    // Hidden at first; the owner must call setSampleOffered(true) to offer a sample business.
    setSampleOffered(false);
}

void WelcomeWindow::setSampleOffered(bool offered) { sample_->setVisible(offered); }

void WelcomeWindow::showAndRaise() {
    // adjustSize runs first, so the window fits the wrapped text and the sample button's current
    // visibility before it appears.
    adjustSize();
    show();
    raise();
    activateWindow();
}

}  // namespace vantalo
