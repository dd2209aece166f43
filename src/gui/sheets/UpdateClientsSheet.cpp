/*
 * A dialog that copies a business's chosen default fields onto its existing clients. The
 * constructor makes one checkbox per key from CompanyController::updatableClientFields, all
 * unchecked, and stores the key as the box's object name. accept reads the keys back from the
 * checked boxes and hands them to the company controller in one call. When the business is null,
 * the dialog still closes but nothing is updated.
 */
#include "sheets/UpdateClientsSheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>
#include <set>

#include "app/AppController.h"
#include "model/DXCompany.h"
#include "widgets/Formatters.h"

namespace vantalo {

namespace {
// Keys found in the table get a translated title; any other key is shown as the raw key text, so a
// new updatable field still appears, only untitled.
QString titleOf(const std::string& key) {
    static const std::map<std::string, const char*> titles{
        {"defaultHourlyRate", "Hourly Rate"},       {"defaultMileageCost", "Mileage Rate"},
        {"defaultDueDateIncrement", "Days Until Due"}, {"defaultDueOnReceipt", "Due on Receipt"},
        {"defaultTax1Label", "Tax 1 Label"},        {"defaultTax1Rate", "Tax 1 Rate"},
        {"defaultTax2Label", "Tax 2 Label"},        {"defaultTax2Rate", "Tax 2 Rate"},
        {"defaultTax2Cumulative", "Tax 2 Cumulative"}, {"defaultTemplate", "Invoice Theme"},
        {"defaultInvoiceFooter", "Invoice Footer"}};
    auto it = titles.find(key);
    return it == titles.end() ? toQString(key) : QObject::tr(it->second);
}
}  // namespace

UpdateClientsSheet::UpdateClientsSheet(AppController& app, std::shared_ptr<DXCompany> business, QWidget* parent)
    : QDialog(parent), app_(app), business_(std::move(business)) {
    setObjectName("updateClientsSheet");
    setWindowTitle(tr("Update Existing Clients"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Copy the checked defaults of %1 to each of its clients:")
                                .arg(toQString(business_ ? business_->sourceListDescription() : std::nullopt)),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* grid = new QGridLayout;
    const auto& keys = CompanyController::updatableClientFields();
    for (size_t i = 0; i < keys.size(); ++i) {
        auto* box = new QCheckBox(titleOf(keys[i]), this);
        // accept recovers the field key from this object name, so it must stay the exact key and
        // not the title.
        box->setObjectName(toQString(keys[i]));
        box->setChecked(false);
        boxes_.push_back(box);
        // Two boxes per grid row: index i goes to row i / 2 and column i % 2, so the fifth key (i
        // = 4) lands at row 2, column 0.
        grid->addWidget(box, int(i / 2), int(i % 2));
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Update Clients"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void UpdateClientsSheet::accept() {
    // A set collapses duplicate keys and sorts them; when nothing is checked, an empty set is
    // still passed on.
    std::set<std::string> fields;
    for (QCheckBox* box : boxes_)
        if (box->isChecked()) fields.insert(toStdString(box->objectName()));
    if (business_) app_.companyController().updateExistingClients(*business_, fields);
    QDialog::accept();
}

}  // namespace vantalo
