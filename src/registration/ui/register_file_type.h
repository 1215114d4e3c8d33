// The window's side of the file-type registration: the running program, its
// icon and the user's XDG folders go in; a failure comes back as the text
// for the standard error box.
#pragma once

#include <QString>
#include <functional>

#include "registration/file_type_registration.h"

namespace tallyscope::ui {

// The program icon as a 256 × 256 PNG: the resource ":/icons/tallyscope.png",
// else the application's window icon, else a drawn stand-in.
QByteArray ProgramIconPng();

// The request for this program in the user's own data folder.
FileTypeRegistration DesktopRegistrationRequest();

// Registers; never throws. A failure ("Failed to set data for '<file>'")
// goes to showStandardError and the caller goes on as usual.
void RegisterTreeFileType(const std::function<void(const QString&)>& showStandardError);

}  // namespace tallyscope::ui
