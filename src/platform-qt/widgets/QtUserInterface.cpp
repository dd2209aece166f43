/*
 * Implements the platform's alerts, progress window and end of editing with Qt widgets. runAlert
 * builds a modal message box from an Alert and gives each button a role by its position and title.
 * It returns the index of the clicked button and the state of the suppression box. showProgress
 * makes one progress dialog on its first call and reuses it until hideProgress destroys it.
 * endEditing finds the field being edited, refuses while that field holds unacceptable input, and
 * otherwise commits it by taking focus away.
 */
#include "QtUserInterface.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace vantalo {

namespace {

// Reads the bytes as UTF-8 and uses the string's size rather than a terminator.
QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Warning is returned after the switch, so it also serves any style the switch does not name.
QMessageBox::Icon iconOf(Alert::Style style) {
    switch (style) {
    case Alert::Style::Critical: return QMessageBox::Critical;
    case Alert::Style::Informational: return QMessageBox::Information;
    case Alert::Style::Warning: break;
    }
    return QMessageBox::Warning;
}

// Matches the exact title "Cancel" only; a cancel button with any other spelling gets ActionRole.
bool isCancel(const std::string& title) { return title == "Cancel"; }

}  // namespace

QtUserInterface::QtUserInterface() = default;
QtUserInterface::~QtUserInterface() = default;

AlertResponse QtUserInterface::runAlert(const Alert& alert) {
    QMessageBox box(iconOf(alert.style), QApplication::applicationDisplayName(), q(alert.messageText),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setInformativeText(q(alert.informativeText));
    box.setWindowModality(Qt::ApplicationModal);
    // An alert with no buttons still gets one OK, so buttons.front() below always has an element.
    std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    std::vector<QAbstractButton*> buttons;
    for (size_t i = 0; i < titles.size(); ++i) {
        // The first button accepts, any button titled Cancel rejects, and the rest are actions.
        // For Save, Cancel, Discard the roles are Accept, Reject and Action.
        QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole
                                       : isCancel(titles[i]) ? QMessageBox::RejectRole
                                                             : QMessageBox::ActionRole;
        buttons.push_back(box.addButton(q(titles[i]), role));
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    // Escape answers "Cancel" when there is one, else the only button.
    for (size_t i = 0; i < titles.size(); ++i)
        if (isCancel(titles[i]) || titles.size() == 1) box.setEscapeButton(buttons[i]);
    QCheckBox* suppress = nullptr;
    if (alert.showsSuppressionButton) {
        // Parented to the box, so it is freed along with it.
        suppress = new QCheckBox(QObject::tr(qtuitext::suppressionCheckBox), &box);
        box.setCheckBox(suppress);
    }
    box.exec();
    AlertResponse response;
    // Maps the clicked button back to its position in titles, which is alert.buttons order when
    // buttons were given.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) response.buttonIndex = static_cast<int>(i);
    if (!box.clickedButton()) {
        // Closed by the window manager: the cancelling answer, else the first.
        for (size_t i = 0; i < titles.size(); ++i)
            if (isCancel(titles[i])) response.buttonIndex = static_cast<int>(i);
    }
    // False when no suppression box was shown.
    response.suppressionChecked = suppress && suppress->isChecked();
    return response;
}

void QtUserInterface::beep() { QApplication::beep(); }

void QtUserInterface::showProgress(const std::string& title, const std::string& message, double percent) {
    if (!progress_) {
        // Made on the first call and reused afterwards, so repeated calls update one window
        // instead of stacking new ones.
        progress_ = std::make_unique<QProgressDialog>(QApplication::activeWindow());
        // No cancel button, and neither auto-close nor auto-reset, so the dialog stays open at 100
        // until hideProgress.
        progress_->setCancelButton(nullptr);
        progress_->setRange(0, 100);
        progress_->setMinimumDuration(0);
        progress_->setWindowModality(Qt::ApplicationModal);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
    }
    progress_->setWindowTitle(q(title));
    progress_->setLabelText(q(title) + "\n" + q(message));
    // The percentage is truncated: 99.9 shows as 99.
    progress_->setValue(static_cast<int>(percent));
    progress_->show();
    // Lets the dialog paint while the caller keeps the thread busy; user input stays queued, so
    // clicks cannot start other work mid-task.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtUserInterface::hideProgress() {
    if (progress_) progress_->hide();
    // Destroyed, so the next showProgress builds a fresh dialog over whatever window is then
    // active.
    progress_.reset();
}

bool QtUserInterface::endEditing() {
    // The window's own step runs first, and its refusal stops the call before any field is
    // touched.
    if (extraEndEditing && !extraEndEditing()) return false;
    // The field being edited: the focused one, or, while an alert or another
    // program is in front, the one that holds focus within each window.
    std::vector<QWidget*> fields;
    if (QWidget* focus = QApplication::focusWidget())
        fields.push_back(focus);
    else
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->focusWidget()) fields.push_back(window->focusWidget());
    for (QWidget* field : fields) {
        // If a line edit's validator or mask rejects its text, or a spin box holds unacceptable
        // text, the call fails before anything is committed.
        if (auto* edit = qobject_cast<QLineEdit*>(field); edit && !edit->hasAcceptableInput()) return false;
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(field); spin && !spin->hasAcceptableInput()) return false;
    }
    // Losing focus commits: line edits finish editing, item editors write their
    // model data and close.
    for (QWidget* field : fields) {
        // A field that has focus commits through clearFocus, which sends focus-out itself. A field
        // that only holds focus inside an inactive window gets a FocusOut event instead, so the
        // real focus does not move.
        if (field->hasFocus()) {
            field->clearFocus();
        } else {
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(field, &out);
        }
    }
    return true;
}

}  // namespace vantalo
