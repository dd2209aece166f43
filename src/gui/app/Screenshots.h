#pragma once

#include <QString>

namespace vantalo {

class DesktopApp;

// Writes a PNG of every main view, editor and sheet into `folder` (for the
// screenshots script; the windows are grabbed as the person would see them).
void takeScreenshots(DesktopApp& app, const QString& folder);

}  // namespace vantalo
