#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace vantalo {

// A main view that a later release fills in; it says so instead of showing an
// empty area.
class PlaceholderView : public QWidget {
public:
    PlaceholderView(const QString& title, QWidget* parent = nullptr) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(tr("The %1 view is not available in this version.").arg(title), this);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setEnabled(false);
        layout->addWidget(label);
        setAccessibleName(title);
    }
};

}  // namespace vantalo
