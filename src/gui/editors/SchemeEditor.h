#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace vantalo {

class AppController;
class DXCompany;

// The invoice number scheme of the business selected in the business editor:
// its elements as tokens with a format menu and texts, six check boxes that add
// or remove a token type, the scheme as typed text, and the next number it gives.
class SchemeEditor : public QWidget {
    Q_OBJECT
public:
    SchemeEditor(AppController& app, QWidget* parent = nullptr);

    void setBusiness(std::shared_ptr<DXCompany> business);
    void refresh();
    // The number the next invoice of the business would get today.
    QString exampleNumber() const;
    QLineEdit* schemeField() const { return typed_; }
    QCheckBox* checkBox(int tag) const { return boxes_[size_t(tag - 1)]; }
    QLabel* exampleLabel() const { return example_; }

signals:
    void schemeChanged();

private:
    void toggle(int tag, bool on);
    void commitTypedScheme();
    void rebuildTokens();

    AppController& app_;
    std::shared_ptr<DXCompany> business_;
    std::array<QCheckBox*, 6> boxes_{};
    QWidget* tokens_;
    QHBoxLayout* tokenRow_;
    QLineEdit* typed_;
    QLabel* example_;
    bool showing_ = false;
};

}  // namespace vantalo
