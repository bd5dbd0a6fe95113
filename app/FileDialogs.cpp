/*
 * Helps pick where a picture is saved. A start folder is derived from a preferred path that may no
 * longer exist, falling back to the system's pictures folder or home. The save dialog's default
 * extension follows whichever name filter is chosen.
 */
#include "FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The extension of a name filter's first pattern: "jpg" for "JPG (*.jpg)".
QString FilterSuffix(const QString& filter)
{
    // Only the first "*." counts: "Images (*.png *.jpg)" gives "png". A filter without "*." gives
    // an empty suffix, so the dialog adds none.
    const qsizetype star = filter.indexOf(QLatin1String("*."));
    if (star < 0)
        return {};
    qsizetype end = star + 2;
    // The extension ends at a blank, at ")" or at the end of the text.
    while (end < filter.size() && filter[end] != QLatin1Char(' ') && filter[end] != QLatin1Char(')'))
        ++end;
    return filter.mid(star + 2, end - star - 2);
}

} // namespace

QString DialogStartFolder(const QString& preferred)
{
    if (preferred.isEmpty())
        return QDir::homePath();
    // Walk up to the nearest folder that exists.
    QString path = QDir::cleanPath(QFileInfo(preferred).absoluteFilePath());
    // "/home/u/Pics/old/a.png", with only "/home/u/Pics" existing, climbs twice and returns that
    // folder. A root that is no folder (a missing drive) is its own parent and falls back to home.
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return QDir::homePath();
        path = parent;
    }
    return path;
}

QString PictureDialogStartFolder(const QString& lastFolder)
{
    // A last folder that still exists wins; otherwise the pictures folder, or its nearest existing
    // parent, is used.
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir())
        return QDir::cleanPath(QFileInfo(lastFolder).absoluteFilePath());
    return DialogStartFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QString AskPictureSaveName(QWidget* parent, const QStringList& filters, const QString& folder,
                           const QString& initialName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.setDefaultSuffix(FilterSuffix(filters.constFirst()));
    dialog.setDirectory(DialogStartFolder(folder));
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);
    // The default suffix follows each filter change, so "shot" typed under "JPG (*.jpg)" is saved
    // as "shot.jpg".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
    // Cancel, or a dialog with nothing selected, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
