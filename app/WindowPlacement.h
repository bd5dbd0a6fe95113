// Where tool windows open.
#pragma once

class QWidget;

// Moves a window so that it is centred on the window of its owner (its
// parent widget); a window without owner stays where it is.
void CentreOnOwner(QWidget* window);
