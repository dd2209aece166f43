#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QTabWidget;
class QTableView;

namespace vantalo {

class AppController;
class BusinessListModel;
class DesktopChooser;
class DXCompany;
class RecordForm;
class SchemeEditor;
class WordPairTableModel;
struct Formatters;

// The business editor window: the businesses, and for the one selected its
// contact fields and logo, its defaults for new clients, its invoice number
// scheme and its word pairs.
class BusinessEditor : public QWidget {
    Q_OBJECT
public:
    enum Page { ContactPage, DefaultsPage, NumbersPage, WordsPage, EInvoicePage };

    BusinessEditor(AppController& app, const Formatters& formatters, DesktopChooser& chooser, QWidget* parent);

    void showAndRaise();
    void showSchemePage();
    // Shows the controller's list and selection again.
    void refresh();

    std::shared_ptr<DXCompany> selectedBusiness() const;
    QListView* businessList() const { return list_; }
    QTabWidget* tabs() const { return tabs_; }
    SchemeEditor* schemeEditor() const { return scheme_; }
    RecordForm* form() const { return form_; }
    QTableView* wordPairTable() const { return words_; }

    // The sheets: opened window-modal; the returned dialog is already shown.
    QWidget* openRenumberSheet();
    QWidget* openUpdateClientsSheet();
    void chooseLogo();
    void linkAddressBookCard();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildContactPage();
    QWidget* buildDefaultsPage();
    QWidget* buildNumbersPage();
    QWidget* buildEInvoicePage();
    QWidget* buildWordsPage();
    void selectionChanged();
    void showSelection();
    void showLogo();

    AppController& app_;
    const Formatters& formatters_;
    DesktopChooser& chooser_;
    BusinessListModel* model_;
    QListView* list_;
    QTabWidget* tabs_;
    RecordForm* form_;
    SchemeEditor* scheme_ = nullptr;
    WordPairTableModel* wordModel_ = nullptr;
    QTableView* words_ = nullptr;
    QLabel* logo_ = nullptr;
    QPushButton* removeLogo_ = nullptr;
    QLabel* cardState_ = nullptr;
    bool syncing_ = false;
};

}  // namespace vantalo
