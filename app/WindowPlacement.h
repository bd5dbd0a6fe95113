// Where tool windows open.
#pragma once

class QWidget;

// Moves a window so that it is centred on the window of its owner (its
// parent widget); a window without owner stays where it is.
void CentreOnOwner(QWidget* window);
// Makes a window of a fixed client size with only the close box in its
// title bar.
void SetFixedSizeWindow(QWidget* window, int width, int height);

// Shows a window in front of the others and gives it the focus.
void ShowInFront(QWidget* window);
// Shows a window as a tool window of owner: in front of it and moving with it.
void ShowAsToolOf(QWidget* owner, QWidget* window);
