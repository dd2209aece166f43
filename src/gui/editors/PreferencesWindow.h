#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;

namespace vantalo {

class AppController;
class DesktopChooser;

// The preferences: invoice defaults, print margins, the launch backup, the
// address book's folder, the mail script, and turning all alerts on again. Each
// setting is written as it is changed.
class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    PreferencesWindow(AppController& app, DesktopChooser& chooser, QWidget* parent);
    void showAndRaise();
    // Told when the address book's folder changed, so the book is read again.
    std::function<void()> addressBookFolderChanged;
    QLineEdit* addressBookField() const { return folder_; }

private:
    AppController& app_;
    DesktopChooser& chooser_;
    QLineEdit* folder_;
};

}  // namespace vantalo
