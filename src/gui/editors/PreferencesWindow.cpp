/*
 * Builds the preferences window, where each control takes its starting value from Settings and
 * writes its setting back on every change, with no apply step. The boolean boxes and the margin
 * spin boxes use their setting key as object name, so each can be found by key. The address book
 * folder is stored when its field finishes editing or a folder is chosen, and then
 * addressBookFolderChanged is called. The mail button installs a script and opens its folder, and
 * the last button turns all alerts on again.
 */
#include "editors/PreferencesWindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DesktopChooser.h"
#include "app/AppController.h"
#include "controllers/InvoiceMailing.h"
#include "platform/Settings.h"
#include "VCardAddressBook.h"
#include "widgets/Formatters.h"
#include "widgets/CloseKeys.h"

namespace vantalo {

PreferencesWindow::PreferencesWindow(AppController& app, DesktopChooser& chooser, QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app), chooser_(chooser) {
    closeWithEscapeAndCloseKey(this);
    setObjectName("preferencesWindow");
    setWindowTitle(tr("Preferences"));
    Settings& settings = app_.services().settings;
    auto* layout = new QVBoxLayout(this);

    // Makes a check box for one boolean setting. The key pointer is captured and used as object
    // name, so the text it points to must stay valid for the window's life, as must the Settings
    // object captured by reference.
    auto check = [this, &settings](QFormLayout* form, const QString& text, const char* key) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(key);
        box->setChecked(settings.boolForKey(key));
        connect(box, &QCheckBox::toggled, this, [&settings, key](bool on) { settings.setValueForKey(key, Value(on)); });
        form->addRow(QString(), box);
        return box;
    };

    auto* invoices = new QGroupBox(tr("Invoices"), this);
    auto* invoiceForm = new QFormLayout(invoices);
    check(invoiceForm, tr("Make new invoices estimates"), settingkey::makeNewInvoicesBeEstimates);
    check(invoiceForm, tr("Show notes of line items"), settingkey::showLineItemNotes);
    layout->addWidget(invoices);

    auto* printing = new QGroupBox(tr("Print Margins (points)"), this);
    auto* printForm = new QFormLayout(printing);
    // Keys and titles of the four margins; each spin box allows 0 to 288 points, which is 4 inches
    // at 72 points per inch, with one decimal.
    const std::pair<const char*, QString> margins[] = {{printsettingkey::topMargin, tr("Top")},
                                                       {printsettingkey::bottomMargin, tr("Bottom")},
                                                       {printsettingkey::leftMargin, tr("Left")},
                                                       {printsettingkey::rightMargin, tr("Right")}};
    for (const auto& [key, title] : margins) {
        auto* spin = new QDoubleSpinBox(this);
        spin->setObjectName(key);
        spin->setRange(0, 288);
        spin->setDecimals(1);
        spin->setAccessibleName(tr("%1 margin").arg(title));
        spin->setValue(settings.doubleForKey(key));
        // Copies the structured binding into a plain variable, since lambdas cannot capture
        // structured bindings before C++20.
        const char* k = key;
        // Every change of the spin box writes the setting at once, including each arrow click.
        connect(spin, &QDoubleSpinBox::valueChanged, this,
                [&settings, k](double v) { settings.setValueForKey(k, Value(v)); });
        printForm->addRow(title + ":", spin);
    }
    layout->addWidget(printing);

    auto* data = new QGroupBox(tr("Data"), this);
    auto* dataForm = new QFormLayout(data);
    check(dataForm, tr("Back up the data at every launch"), settingkey::shouldCreateBackupOfDatabaseOnLaunch);
    check(dataForm, tr("Show the welcome window at launch"), settingkey::showWelcomeWindow);
    auto* folderRow = new QHBoxLayout;
    // The field starts from the stored folder path, read under the key named on VCardAddressBook.
    folder_ = new QLineEdit(toQString(settings.stringForKey(VCardAddressBook::kFolderSetting)), this);
    folder_->setObjectName("addressBookFolder");
    folder_->setAccessibleName(tr("Address book folder"));
    folder_->setPlaceholderText(tr("A folder of vCard files"));
    auto* chooseFolder = new QPushButton(tr("Choose\u2026"), this);
    chooseFolder->setAccessibleName(tr("Choose address book folder"));
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(chooseFolder);
    dataForm->addRow(tr("Address book:"), folderRow);
    // Stores the field text as it stands, even when empty, then calls the optional hook; typing
    // and choosing share it, so both store and notify alike.
    auto applyFolder = [this, &settings] {
        settings.setValueForKey(VCardAddressBook::kFolderSetting, Value(toStdString(folder_->text())));
        if (addressBookFolderChanged) addressBookFolderChanged();
    };
    connect(folder_, &QLineEdit::editingFinished, this, applyFolder);
    // The chooser opens at the current text; an empty result, such as a cancelled chooser, changes
    // nothing.
    connect(chooseFolder, &QPushButton::clicked, this, [this, applyFolder] {
        if (auto f = chooser_.chooseFolder(toStdString(tr("Address Book Folder")), toStdString(folder_->text()))) {
            folder_->setText(toQString(*f));
            applyFolder();
        }
    });
    auto* mail = new QPushButton(tr("Install Custom Mail Script\u2026"), this);
    mail->setObjectName("installMailScript");
    dataForm->addRow(tr("Mail:"), mail);
    connect(mail, &QPushButton::clicked, this, [this] {
        AppServices& s = app_.services();
        // An empty returned path means nothing was installed, so nothing is opened; otherwise the
        // folder holding the installed script opens.
        std::string installed = installCustomEmailScript(s.paths, s.ui, s.clock, s.logger);
        if (!installed.empty()) chooser_.openFile(toStdString(QFileInfo(toQString(installed)).absolutePath()));
    });
    layout->addWidget(data);

    auto* alerts = new QPushButton(tr("Turn On All Alerts\u2026"), this);
    alerts->setObjectName("turnOnAllAlerts");
    auto* row = new QHBoxLayout;
    row->addWidget(alerts);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(alerts, &QPushButton::clicked, this, [this] { app_.alerts().turnOnAllAlerts(); });
}

// Shows without re-reading settings, so the controls keep the values they were built with or last
// set to.
void PreferencesWindow::showAndRaise() {
    show();
    raise();
    activateWindow();
}

}  // namespace vantalo
