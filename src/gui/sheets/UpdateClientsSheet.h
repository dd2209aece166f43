#pragma once

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;

namespace vantalo {

class AppController;
class DXCompany;

// Copies the chosen defaults of a business to each of its clients.
class UpdateClientsSheet : public QDialog {
    Q_OBJECT
public:
    UpdateClientsSheet(AppController& app, std::shared_ptr<DXCompany> business, QWidget* parent);
    const std::vector<QCheckBox*>& boxes() const { return boxes_; }
    void accept() override;

private:
    AppController& app_;
    std::shared_ptr<DXCompany> business_;
    std::vector<QCheckBox*> boxes_;
};

}  // namespace vantalo
