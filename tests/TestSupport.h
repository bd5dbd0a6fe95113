// Helpers shared by the tests: paths of the real photos, small pictures.
#pragma once

#include "EngineTypes.h"

#include <QImage>
#include <QString>

#include <functional>

// The folder of real photographs shared with the project.
QString TestDataDir();
QString TestDataPath(const QString& relative);
// The project's source folder.
QString SourceDir();

// A picture of one colour.
QImage SolidImage(int w, int h, TAlphaColor color);

// The channels of a colour, for readable expectations.
struct Rgb {
    int r, g, b;
};
Rgb ChannelsOf(TAlphaColor c);

// Runs a command and tells whether it opened a modal window (a file dialog,
// say) meanwhile; such a window is closed at once.
bool OpensModalWindow(const std::function<void()>& command);
