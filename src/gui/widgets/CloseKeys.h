#pragma once

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace vantalo {

// A tool window closes with Escape and with the desktop's Close key (Ctrl+W), as
// the person expects of a window that holds no unfinished question. A cell editor
// open in it takes Escape first (it gives up its text instead).
inline void closeWithEscapeAndCloseKey(QWidget* window) {
    auto* close = new QAction(window);
    close->setObjectName("closeWindowAction");
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)});
    close->setShortcutContext(Qt::WindowShortcut);
    window->addAction(close);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
}

}  // namespace vantalo
