#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QTabWidget;

namespace vantalo {

class AppController;
class DesktopChooser;
class RecordForm;
struct Formatters;

// The client inspector: the selected client's contact fields, its defaults for
// new invoices, its own invoice counter, its balance and whether it is active.
class ClientInspector : public QWidget {
    Q_OBJECT
public:
    ClientInspector(AppController& app, const Formatters& formatters, DesktopChooser& chooser, QWidget* parent);
    void showAndRaise();
    void refresh();
    // On the Contact page, the cursor in the name, its text selected for typing over.
    void focusName();
    RecordForm* form() const { return form_; }
    QCheckBox* activeBox() const { return active_; }
    QLabel* balanceLabel() const { return balance_; }

signals:
    void showSchemeEditor();
    void activeStatusToggled();

private:
    AppController& app_;
    const Formatters& formatters_;
    RecordForm* form_;
    QLabel* title_;
    QLabel* balance_;
    QCheckBox* active_;
    QTabWidget* tabs_;
};

}  // namespace vantalo
