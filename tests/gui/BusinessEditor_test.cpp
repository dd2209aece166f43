/*
 * Tests drive the business editor of a fully launched DesktopApp through its real widgets and then
 * read the business and client records to see what those widgets wrote. The fixture launches the
 * app, creates one client and opens the editor through the window's editBusinessesAction, so every
 * test starts with one active business, one selected client and a visible editor. Alerts are
 * answered by scoped AlertAnswerer objects, which also record each message shown. The
 * ScriptedChooser decides which file the logo's open dialog returns. The last test works in the
 * same way on the e-invoice fields of the editor and the client inspector.
 */
#include "editors/BusinessEditor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "GuiTest.h"
#include "QtUserInterface.h"
#include "app/AppController.h"
#include "app/DesktopApp.h"
#include "editors/ClientInspector.h"
#include "editors/SchemeEditor.h"
#include "model/DXCompany.h"
#include "numbering/SchemeTokens.h"
#include "sheets/RenumberSheet.h"
#include "sheets/UpdateClientsSheet.h"
#include "support/TempDir.h"
#include "window/MainWindow.h"

namespace vantalo {
namespace {

using test::AlertAnswerer;

// The business editor of a launched application with its one business and a
// client of it; the file dialog answers from a script.
class BusinessEditorTest : public ::testing::Test {
protected:
    // The client is created before the editor opens, so business and client are read once and then
    // point at the same records the tests change and inspect.
    BusinessEditorTest() {
        test::guiApplication();
        DesktopOptions options = test::desktopOptions(folder, clock, chooser);
        app = std::make_unique<DesktopApp>(options);
        // The constructor uses EXPECT, so a failed launch is reported but construction still runs
        // to its end.
        EXPECT_TRUE(app->launch());
        controller().companyController().createNewClient();
        business = controller().companyController().activeBusiness();
        client = controller().companyController().selectedClient();
        // Triggering the menu action opens the editor the way a person would; the editor pointer
        // is then read back from the window.
        app->window().findChild<QAction*>("editBusinessesAction")->trigger();
        editor = app->window().businessEditor();
    }
    AppController& controller() { return app->controller(); }
    // Defaults to QPushButton; a missing child fails the test with its object name but still
    // returns null to the caller.
    template <class T = QPushButton>
    T* find(QWidget* in, const char* name) {
        T* w = in->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The folder, clock and chooser are declared before app, so they are built before it and
    // destroyed after it.
    test::TempDir folder;
    // Shared with the options, so a test can move the clock the app reads.
    std::shared_ptr<test::SharedClock> clock = std::make_shared<test::SharedClock>();
    test::ScriptedChooser chooser;
    std::unique_ptr<DesktopApp> app;
    std::shared_ptr<DXCompany> business, client;
    BusinessEditor* editor = nullptr;
};

// The typed scheme should split into four elements: "INV-", the business-number token, "/" and the
// year token. That is why indices 1 and 3 are checked, and why the Year and Business Number boxes
// follow while Client Name stays off.
TEST_F(BusinessEditorTest, TypedSchemeBecomesTokensAndTheBoxesFollow) {
    ASSERT_EQ(editor->selectedBusiness(), business);
    SchemeEditor* scheme = editor->schemeEditor();
    QLineEdit* field = scheme->schemeField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "INV-{{nextBusinessInvoiceNumber2}}/%y");
    QTest::keyClick(field, Qt::Key_Return);
    const ValueList& elements = business->invoiceNumberSchemeMutableArray();
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(tokenTypeOf(elements[1]), tokentype::businessNumber);
    EXPECT_EQ(tokenTypeOf(elements[3]), tokentype::year);
    EXPECT_TRUE(scheme->checkBox(3)->isChecked()) << "Year";
    EXPECT_TRUE(scheme->checkBox(5)->isChecked()) << "Business Number";
    EXPECT_FALSE(scheme->checkBox(4)->isChecked()) << "Client Name";
    // The example renders the business's next number, 1001, and %y as the clock's two-digit year.
    EXPECT_EQ(scheme->exampleLabel()->text().toStdString(), "INV-1001/26") << "the next number, today";
    EXPECT_EQ(business->nextInvoiceNumber(), 1001) << "the example draws no number";

    // Ticking a box appends its token to the end of the scheme, and the field is rewritten from
    // the record.
    scheme->checkBox(4)->click();
    EXPECT_EQ(business->invoiceNumberSchemeString(), "INV-{{nextBusinessInvoiceNumber2}}/%y{{clientName}}");
    EXPECT_EQ(field->text().toStdString(), business->invoiceNumberSchemeString());
    // Unticking Year removes only %y; the literal "/" before it stays.
    scheme->checkBox(3)->click();
    EXPECT_EQ(business->invoiceNumberSchemeString(), "INV-{{nextBusinessInvoiceNumber2}}/{{clientName}}");

}

// The client's counter is set apart from the business's, so the test can show that the sheet
// overwrites both.
TEST_F(BusinessEditorTest, RenumberSheetSetsTheCounters) {
    client->setNextInvoiceNumber(1500);
    auto* sheet = qobject_cast<RenumberSheet*>(editor->openRenumberSheet());
    ASSERT_NE(sheet, nullptr);
    // The sheet starts from the business's counter (1001), not the client's 1500.
    EXPECT_EQ(sheet->startingValueField()->text().toStdString(), "1001");
    sheet->startingValueField()->setText("7");
    sheet->accept();
    EXPECT_EQ(business->nextInvoiceNumber(), 7);
    EXPECT_EQ(client->nextInvoiceNumber(), 7);
}

// A published invoice makes accepting the sheet ask first; declining must leave the number, the
// sheet and its result untouched.
TEST_F(BusinessEditorTest, DecliningToRenumberPublishedInvoicesKeepsTheSheetOpen) {
    auto invoice = controller().invoiceController().createNewInvoiceInstanceForClient(*client);
    controller().invoiceController().addInvoice(invoice);
    invoice->setStatus("Published");
    const auto number = invoice->invoiceNumber();
    auto* sheet = qobject_cast<RenumberSheet*>(editor->openRenumberSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->show();
    sheet->startingValueField()->setText("7");
    {
        AlertAnswerer answers({{"Cancel"}});
        sheet->accept();
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].toStdString(), "Renumber published invoices?");
    }
    EXPECT_TRUE(sheet->isVisible()) << "nothing was done: the sheet stays";
    // A result of 0 is QDialog::Rejected, meaning the sheet was not accepted.
    EXPECT_EQ(sheet->result(), 0);
    EXPECT_EQ(invoice->invoiceNumber(), number);
    // QPointer becomes null if accepting deletes the sheet, so the later check holds whether it
    // was closed or destroyed.
    QPointer<RenumberSheet> closing = sheet;
    {
        AlertAnswerer answers({{"Renumber"}});
        sheet->accept();
    }
    EXPECT_TRUE(!closing || !closing->isVisible());
    // Confirming renumbers the published invoice to the new start; invoice numbers are strings.
    EXPECT_EQ(invoice->invoiceNumber(), "7");
}

// Both defaults are set on the business, but only the footer box is ticked, so only the footer may
// reach the client.
TEST_F(BusinessEditorTest, UpdateClientsSheetCopiesOnlyTheCheckedDefaults) {
    business->setDefaultInvoiceFooter(std::string("Thank you!"));
    business->setDefaultHourlyRate(Decimal(120));
    auto* sheet = qobject_cast<UpdateClientsSheet*>(editor->openUpdateClientsSheet());
    ASSERT_NE(sheet, nullptr);
    for (QCheckBox* box : sheet->boxes()) EXPECT_FALSE(box->isChecked()) << "every box starts off";
    find<QCheckBox>(sheet, "defaultInvoiceFooter")->setChecked(true);
    sheet->accept();
    EXPECT_EQ(client->defaultInvoiceFooter(), "Thank you!");
    EXPECT_NE(client->defaultHourlyRate(), Decimal(120));
}

// With a single business, removal is refused with an alert and the business gets no deletion date.
TEST_F(BusinessEditorTest, TheOnlyBusinessCannotBeDeleted) {
    AlertAnswerer answers({{"OK"}});
    QTest::mouseClick(find<QWidget>(editor, "removeBusiness"), Qt::LeftButton);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].toStdString(), "Can not delete business.");
    EXPECT_FALSE(business->deletedOn().has_value());
}

// Adding makes a second business named "New Business" and appends it to the editor's selection,
// while the active business stays as it was.
TEST_F(BusinessEditorTest, AddedBusinessIsAskedAboutThenDeletedAndActiveMoves) {
    QTest::mouseClick(find<QWidget>(editor, "addBusiness"), Qt::LeftButton);
    ASSERT_EQ(controller().companyController().businessEditorList().size(), 2u);
    auto added = controller().companyController().businessEditorSelection.back();
    EXPECT_EQ(added->companyName(), "New Business");
    EXPECT_NE(controller().companyController().activeBusiness(), added) << "a new business does not become active";
    // The original business is selected so that it, the active one, is the one removed.
    controller().companyController().businessEditorSelection = {business};
    AlertAnswerer answers({{"Delete"}});
    QTest::mouseClick(find<QWidget>(editor, "removeBusiness"), Qt::LeftButton);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_TRUE(business->deletedOn().has_value());
    // Removing the active business moves the active role to the remaining one.
    EXPECT_EQ(controller().companyController().activeBusiness(), added);
    // The deleted business no longer counts as a row in the list.
    EXPECT_EQ(editor->businessList()->model()->rowCount(), 1);
}

// Regression: the list showed the businesses in the order they were made.
TEST_F(BusinessEditorTest, TheListIsSortedByName) {
    // Renaming the first business to "Zephyr Studio" makes creation order and name order differ,
    // so only a sorted list puts "New Business" first.
    business->setCompanyName(std::string("Zephyr Studio"));
    QTest::mouseClick(find<QWidget>(editor, "addBusiness"), Qt::LeftButton);
    QAbstractItemModel* model = editor->businessList()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), "New Business");
    EXPECT_EQ(model->index(1, 0).data().toString().toStdString(), "Zephyr Studio");
}

// A real 8×4 PNG is written first, so the logo path has a valid image to accept.
TEST_F(BusinessEditorTest, LogoComesFromTheFileDialogAndRefusesOtherFiles) {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(folder.file("logo.png"))));
    chooser.fileToOpen = folder.file("logo.png");
    QTest::mouseClick(find(editor, "chooseLogo"), Qt::LeftButton);
    ASSERT_TRUE(business->hasLogo());
    EXPECT_FALSE(business->businessLogoIsPDF());

    {
        // A plain text file that is neither PNG, JPEG nor PDF.
        FILE* f = fopen(folder.file("notes.txt").c_str(), "w");
        fputs("not a picture", f);
        fclose(f);
    }
    chooser.fileToOpen = folder.file("notes.txt");
    // The logo bytes are copied before the refused choice, so the test can show the refusal leaves
    // them unchanged.
    const Bytes before = *business->businessLogo();
    AlertAnswerer answers({{"OK"}});
    QTest::mouseClick(find(editor, "chooseLogo"), Qt::LeftButton);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].toStdString(), "The file is not a PNG, JPEG or PDF image.");
    EXPECT_EQ(*business->businessLogo(), before);
}

// Each field commits on Return. A valid amount is stored as a Decimal, so "85.50" compares equal
// to 85.5.
TEST_F(BusinessEditorTest, FieldsWriteTheirPropertiesAndRefuseBadAmounts) {
    auto* name = find<QLineEdit>(editor, "companyName");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Harbour Studio");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(business->companyName(), "Harbour Studio");

    auto* rate = find<QLineEdit>(editor, "defaultHourlyRate");
    rate->setFocus();
    rate->selectAll();
    QTest::keyClicks(rate, "85.50");
    QTest::keyClick(rate, Qt::Key_Return);
    EXPECT_EQ(business->defaultHourlyRate(), Decimal::parse("85.5").value());

    // A non-numeric amount is refused: the record keeps 85.5, and the editing stays open, so
    // endEditing reports false.
    rate->selectAll();
    QTest::keyClicks(rate, "lots");
    QTest::keyClick(rate, Qt::Key_Return);
    EXPECT_EQ(business->defaultHourlyRate(), Decimal::parse("85.5").value());
    EXPECT_FALSE(app->ui().endEditing()) << "a refused amount holds the editing";
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// The e-invoice tabs of the business editor and the client inspector write the
// side fields like any other field: typed text is normalised, text a field's rule
// refuses stays in the field instead of reaching the record, and undo takes an
// edit back.
TEST_F(BusinessEditorTest, EInvoiceFieldsAreNormalisedRefusedAndUndone) {
    // Returns the line edit, so checks can read its validity and tool tip after the text is
    // committed.
    auto type = [&](QWidget* in, const char* key, const QString& text) {
        auto* line = find<QLineEdit>(in, key);
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        return line;
    };
    // Lower case and spaces are normalised to an upper-case IBAN with no spaces.
    type(editor, "iban", "de89 3704 0044 0532 0130 00");
    EXPECT_EQ(business->sideField("iban").value_or(""), "DE89370400440532013000");

    // Wrong check digits: the record keeps the previous IBAN while the field holds the refused
    // text.
    QLineEdit* iban = type(editor, "iban", "DE00 3704 0044 0532 0130 00");
    EXPECT_EQ(business->sideField("iban").value_or(""), "DE89370400440532013000") << "wrong check digits";
    EXPECT_FALSE(iban->hasAcceptableInput());
    EXPECT_FALSE(iban->toolTip().isEmpty()) << "the field says why";
    // An empty field commits as removal of the side field, not as an empty string.
    iban->clear();
    QTest::keyClick(iban, Qt::Key_Return);
    EXPECT_FALSE(business->sideField("iban")) << "an emptied field clears it";

    type(editor, "vatID", "de 123 456 789");
    EXPECT_EQ(business->sideField("vatID").value_or(""), "DE123456789");
    // endEvent closes the current undo step, so the VAT ID and the regime change are undone
    // separately.
    app->endEvent();
    auto* regime = find<QComboBox>(editor, "vatRegime");
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand.
    regime->setCurrentIndex(regime->findData("smallBusiness"));
    emit regime->activated(regime->currentIndex());
    EXPECT_EQ(business->sideField("vatRegime").value_or(""), "smallBusiness");
    app->endEvent();
    // The step closed after the regime change is undone: the regime goes and the VAT ID remains.
    app->window().findChild<QAction*>("undoAction")->trigger();
    EXPECT_FALSE(business->sideField("vatRegime"));
    EXPECT_EQ(business->sideField("vatID").value_or(""), "DE123456789") << "undo takes back the last edit only";
    EXPECT_EQ(regime->currentIndex(), regime->findData("")) << "the field shows the record again";

    // The client inspector's format combo and buyer reference write the client's side fields the
    // same way.
    auto* inspector = app->window().clientInspector();
    inspector->showAndRaise();
    auto* format = find<QComboBox>(inspector, "einvoiceFormat");
    format->setCurrentIndex(format->findData("xrechnung"));
    emit format->activated(format->currentIndex());
    EXPECT_EQ(client->sideField("einvoiceFormat").value_or(""), "xrechnung");
    type(inspector, "buyerReference", "04011000-12345-67");
    EXPECT_EQ(client->sideField("buyerReference").value_or(""), "04011000-12345-67");
}

}  // namespace
}  // namespace vantalo
