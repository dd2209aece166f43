#pragma once

#include <QLabel>

namespace vantalo {

// A view's title line: the desktop's font, larger and bold, so it scales with
// the user's font settings.
inline QLabel* makeViewHeader(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    label->setFont(f);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace vantalo
