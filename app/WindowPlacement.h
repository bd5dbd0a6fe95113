// Where tool windows open.
#pragma once

class QWidget;

// Moves a window so that it is centred on the window of its owner (its
// parent widget); a window without owner stays where it is.
void CentreOnOwner(QWidget* window);
// Makes a window of a fixed client size with only the close box in its
// title bar.
void SetFixedSizeWindow(QWidget* window, int width, int height);
