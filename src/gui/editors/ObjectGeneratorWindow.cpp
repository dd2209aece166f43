/*
 * Gathers record counts and up to two taxes, checks them, then replaces the whole data set through
 * ObjectGenerator, saves it and reports the time taken. generate is the single path. It copies the
 * spin boxes into GeneratorCounts, parses the taxes and rejects totals above kMostRecords. It asks
 * before replacing existing data, then generates and saves. Once data was replaced it calls
 * dataSetReplaced, whether or not the save worked. The counts_ array is indexed by the Count enum,
 * so the label table, the default table, the spin boxes and the field pointer table must all
 * follow that same order.
 */
#include "editors/ObjectGeneratorWindow.h"

#include <QApplication>
#include <QCursor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>

#include "app/AppController.h"
#include "exchange/ObjectGenerator.h"
#include "platform/UserInterface.h"
#include "widgets/Formatters.h"
#include "widgets/CloseKeys.h"

namespace vantalo {

namespace {
// Beyond this the data set would not fit the memory of an ordinary desktop.
constexpr int64_t kMostRecords = 50'000'000;
}  // namespace

ObjectGeneratorWindow::ObjectGeneratorWindow(AppController& app, UserInterface& ui, QWidget* parent)
    : QWidget(parent), app_(app), ui_(ui) {
    closeWithEscapeAndCloseKey(this);
    setWindowFlag(Qt::Window);
    setObjectName("objectGenerator");
    setWindowTitle(tr("Object Generator"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Both tables are sized by CountFields and listed in Count enum order; reordering the enum
    // without them would put the wrong label and default on each box.
    const char* labels[CountFields] = {"Businesses:",          "Clients per business:",   "To dos per client:",
                                       "Invoices per client:", "Line items per invoice:", "Expense categories per business:",
                                       "Expenses per business:"};
    const int defaults[CountFields] = {1, 10, 5, 10, 3, 4, 50};
    for (int i = 0; i < CountFields; ++i) {
        counts_[i] = new QSpinBox(this);
        // At least one business is required, and every other count may be zero. Each box stops at
        // 10,000,000, but the combined total can still pass kMostRecords, which generate checks.
        counts_[i]->setRange(i == Businesses ? 1 : 0, 10'000'000);
        counts_[i]->setValue(defaults[i]);
        counts_[i]->setAccessibleName(tr(labels[i]));
        form->addRow(tr(labels[i]), counts_[i]);
    }
    // Puts a label field and a rate field in one form row, with the label given twice the stretch.
    // The reference parameters hand the new fields back so the members get set.
    auto taxRow = [&](const QString& label, QLineEdit*& name, QLineEdit*& rate) {
        auto* row = new QHBoxLayout;
        name = new QLineEdit(this);
        name->setPlaceholderText(tr("Label"));
        rate = new QLineEdit(this);
        rate->setPlaceholderText(tr("Rate, such as 8.25"));
        row->addWidget(name, 2);
        row->addWidget(rate, 1);
        form->addRow(label, row);
    };
    taxRow(tr("Tax 1:"), tax1Label_, tax1Rate_);
    taxRow(tr("Tax 2:"), tax2Label_, tax2Rate_);
    layout->addLayout(form);
    auto* warning = new QLabel(tr("Generating replaces every record of the data folder."), this);
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* bottom = new QHBoxLayout;
    result_ = new QLabel(this);
    result_->setObjectName("generatorResult");
    bottom->addWidget(result_, 1);
    generate_ = new QPushButton(tr("Generate"), this);
    generate_->setObjectName("generateButton");
    bottom->addWidget(generate_);
    layout->addLayout(bottom);
    // generate's bool result is dropped here; the result label carries the outcome to the user.
    connect(generate_, &QPushButton::clicked, this, [this] { generate(); });
}

void ObjectGeneratorWindow::showAndRaise() {
    show();
    raise();
    activateWindow();
}

bool ObjectGeneratorWindow::generate() {
    GeneratorCounts counts;
    // Pointers to the GeneratorCounts fields in Count order, so one loop can copy each spin box
    // into its matching field.
    int64_t* fields[CountFields] = {&counts.businesses, &counts.clients,    &counts.toDos,   &counts.invoices,
                                    &counts.items,      &counts.categories, &counts.expenses};
    for (int i = 0; i < CountFields; ++i) *fields[i] = counts_[i]->value();
    // The outer optional tells validity and the inner one presence. An empty label is a valid "no
    // tax" whatever the rate says. A label whose rate does not parse, or parses as NaN, gives
    // nullopt, which is an error. For example, label "VAT" with rate "abc" fails, while an empty
    // label with rate "abc" passes as no tax.
    auto tax = [](QLineEdit* label, QLineEdit* rate) -> std::optional<std::optional<GeneratorCounts::Tax>> {
        if (label->text().trimmed().isEmpty()) return std::optional<GeneratorCounts::Tax>{};
        auto parsed = Decimal::parse(toStdString(rate->text().trimmed()));
        if (!parsed || parsed->isNaN()) return std::nullopt;
        return std::optional<GeneratorCounts::Tax>{GeneratorCounts::Tax{toStdString(label->text().trimmed()), *parsed}};
    };
    auto t1 = tax(tax1Label_, tax1Rate_), t2 = tax(tax2Label_, tax2Rate_);
    if (!t1 || !t2) {
        result_->setText(tr("A tax needs a rate, such as 8.25."));
        ui_.beep();
        return false;
    }
    counts.tax1 = *t1;
    counts.tax2 = *t2;
    // Checked before any alert, so an oversized request is refused without ever asking to replace
    // data.
    if (counts.totalRecords() > kMostRecords) {
        result_->setText(tr("That is more than %1 records.").arg(kMostRecords));
        ui_.beep();
        return false;
    }
    ObjectGenerator generator(app_);
    // Asks only when the folder already holds data; button index 0 is Generate, and any other
    // answer returns before anything changes.
    if (generator.dataSetHoldsData()) {
        AlertResponse answer = ui_.runAlert({toStdString(tr("Replace all data?")),
                                             toStdString(tr("The generator replaces every business, client, invoice and "
                                                            "expense of this data folder with generated ones.")),
                                             {"Generate", "Cancel"},
                                             false,
                                             Alert::Style::Critical});
        if (answer.buttonIndex != 0) return false;
    }
    // The wait cursor covers both generating and saving, and it is restored before either result
    // branch, so no path leaves it set.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto start = std::chrono::steady_clock::now();
    generator.replaceDataSet(counts);
    // A failed save alerts on its own and leaves the store as it was; the generated
    // records stay to be saved (and the old rows removed) by the next save.
    const bool saved = app_.save();
    // The elapsed time spans generation and save together; the steady clock keeps wall-clock
    // adjustments from skewing it.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QApplication::restoreOverrideCursor();
    if (!saved) {
        result_->setText(tr("The store could not be saved; it still holds the previous data."));
        // Listeners are told even though the save failed, because the records in memory were
        // already replaced.
        if (dataSetReplaced) dataSetReplaced();
        return false;
    }
    // snprintf bounded by sizeof line truncates a longer message rather than writing past the
    // 64-byte buffer.
    char line[64];
    std::snprintf(line, sizeof line, objectgeneratortext::timeElapsed, seconds);
    result_->setText(QString::fromUtf8(line));
    if (dataSetReplaced) dataSetReplaced();
    return true;
}

}  // namespace vantalo
