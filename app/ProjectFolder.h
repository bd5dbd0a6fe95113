// Project folders: saving a project with its library, main picture and
// mosaic picture, and opening a project file again.
#pragma once

#include <QString>

// Opens a project file: the project, its library and main picture from the
// file's folder, then renders it into the main window. False when it could
// not be opened (the reason has been shown to the user).
bool OpenProjectFile(const QString& file);
