#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace vantalo {

class Settings;

// The window shown at launch while DXShowWelcomeWindow is on: what Vantalo is,
// and, where offered, a sample business to look around in.
class WelcomeWindow : public QWidget {
    Q_OBJECT
public:
    WelcomeWindow(Settings& settings, QWidget* parent);
    void showAndRaise();
    void setSampleOffered(bool offered);
    std::function<void()> createSampleBusiness;

private:
    QPushButton* sample_;
};

}  // namespace vantalo
