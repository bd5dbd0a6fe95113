// The file dialogs several windows open: where a dialog starts, and the save
// dialog for pictures.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The folder a dialog starts in: the preferred folder when it exists,
// otherwise its nearest existing parent, otherwise the home folder.
QString DialogStartFolder(const QString& preferred);

// The folder a dialog that opens a picture starts in: the folder a picture
// was last chosen from while it exists, otherwise the user's pictures folder
// (or, as above, its nearest existing parent).
QString PictureDialogStartFolder(const QString& lastFolder);

// Asks for the name of a picture to save. filters are name filters such as
// "JPG (*.jpg)"; the first is chosen at first and gives the default
// extension, and a name typed without extension takes the chosen filter's.
// Empty when the user cancels.
QString AskPictureSaveName(QWidget* parent, const QStringList& filters, const QString& folder,
                           const QString& initialName = QString());
