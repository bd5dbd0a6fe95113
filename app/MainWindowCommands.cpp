/*
 * Holds the widget-free decisions behind the main window's commands and the two global click
 * modes, which the window sets and MainView_Click reads. Zoom, label text, tile number size, cell
 * hit testing, picture saving and the tile-load warning are computed from the arguments and the
 * engine's global mproject.
 */
#include "MainWindowCommands.h"

#include "BusyCursor.h"
#include "EngineState.h"
#include "LocaleNumbers.h"
#include "MosaicProject.h"
#include "SafeFiles.h"

#include <QFileInfo>
#include <QImageWriter>

bool SelectMode = false;
bool PenMode = false;

const char* const NotRenderedText = "Mosaic project not rendered yet!";

double MainZoomScale(int trackValue)
{
    // For example, 100 gives 1.0 and 10 gives 0.1.
    return trackValue / 100.0;
}

QString MainScaleLabelText(int trackValue)
{
    // Width 4 with two decimals, so 1.0 shows as "1.00".
    return QStringLiteral("Scale: ") + FormatLocaleFloat(MainZoomScale(trackValue), 4, 2);
}

bool ReadIDTextHeight(const QString& text, float& fontSize, QString* error)
{
    double v = 0;
    if (!ReadLocaleFloat(text, v, error))
        return false;
    // The negated form also rejects NaN, since every comparison with NaN is false.
    if (!(v >= IDTextHeightMin && v <= IDTextHeightMax)) {
        if (error)
            *error = QStringLiteral("The ID Text Height must be from %1 to %2 pixels; %3 is outside that range.")
                         .arg(IDTextHeightMin)
                         .arg(IDTextHeightMax)
                         .arg(text.trimmed());
        return false;
    }
    fontSize = static_cast<float>(v);
    return true;
}

TPoint MainView_CellAtPointer(QPointF pos, double zoom)
{
    // A zero or negative zoom gives no cell and avoids a division by zero.
    if (!(zoom > 0))
        return TPoint{-1, -1};
    // For example, a press at x 300 at zoom 0.5 is tested at picture x 600.
    return mproject->Cell_GetIdByMouse(static_cast<float>(pos.x() / zoom), static_cast<float>(pos.y() / zoom),
                                       static_cast<float>(mproject->cfg.PreviewScale));
}

TViewClick MainView_Click(QPointF pos, double zoom)
{
    TViewClick click;
    if (!SelectMode && !PenMode)
        return click;
    const TPoint cell = MainView_CellAtPointer(pos, zoom);
    if (cell.X < 0)
        return click;
    // When both modes are on, SelectMode wins.
    click.Action = SelectMode ? TViewClick::PickCell : TViewClick::PaintCell;
    click.Cell = cell;
    return click;
}

bool SavePictureFile(const QImage& picture, const QString& file, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (picture.isNull())
        return fail(QStringLiteral("There is no picture to save yet."));
    const TBusyCursor busy(QStringLiteral("the saving of the picture"));
    // For example, "Pic.PNG" gives "png"; a name without an extension gives an empty format, which
    // is refused.
    const QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return fail(QStringLiteral("No picture encoder for the file name %1.").arg(QFileInfo(file).fileName()));
    return SafeFile_WritePicture(picture, file, format.constData(), error);
}

QString ProjectFolderToShow()
{
    const QString folder = mproject->cfg.RootPath.str();
    // An empty path would name the current folder.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return UserDir;
}

QString TileLoadReportText(const TTileLoadReport& report)
{
    const qsizetype n = report.MissingTiles.size();
    // One missing photo gets the singular sentence; any other count, zero included, gets the
    // plural.
    QString text = n == 1 ? QStringLiteral("1 tile photo could not be loaded; its cells are left empty.")
                          : QStringLiteral("%1 tile photos could not be loaded; their cells are left empty.").arg(n);
    if (!report.FirstError.isEmpty())
        text += QLatin1Char('\n') + report.FirstError;
    return text;
}
