/*
 * Builds the lines of the project information window from the open project (mproject) and the main
 * library (MainTilelib), and shows them read-only in the window's memo. FillProjectInfo gathers
 * the mosaic size, the picture's pixel size, the scale and the cell counts. It adds the tile and
 * gap sizes only when the library's unit is inch or millimetre. SetLines writes the lines into the
 * memo, and Lines reads them back.
 */
#include "ProjectInfo.h"

#include "ui_ProjectInfo.h"

#include "EngineState.h"
#include "LocaleNumbers.h"
#include "MosaicProject.h"
#include "TileLibrary.h"
#include "WindowPlacement.h"

#include <QShowEvent>

namespace {

QString Length(double v)
{
    // Every length and count is formatted the same way, as the header's "%4.2f" says.
    return FormatLocaleFloat(v, 4, 2);
}

} // namespace

QString MosaicSizeLine()
{
    const TprojectCFG& cfg = mproject->cfg;
    return QStringLiteral("Mosaic size: ") + Length(cfg.FullWidthF) + QStringLiteral(" x ") + Length(cfg.FullHeightF) +
           mproject->SizeUnitStr;
}

QStringList FillProjectInfo()
{
    const TprojectCFG& cfg = mproject->cfg;
    QStringList lines;
    lines << MosaicSizeLine();
    lines << QStringLiteral("     Picture File size = ") + Length(cfg.WidthPx) + QStringLiteral(" x ") +
                 Length(cfg.HeightPx) + QStringLiteral(" pixels");
    lines << QStringLiteral("     Scale = ") + Length(cfg.CanvasScale);
    // Rows first; the grid counts also for a ring layout.
    lines << QStringLiteral("Mosaic contains %1 x %2 = %3 Tiles.").arg(cfg.Vcc).arg(cfg.Hcc).arg(cfg.Vcc * cfg.Hcc);

    // For any other library unit the unit word stays empty, and the tile and gap lines are left
    // out.
    QString unit;
    if (MainTilelib->cfg.SizeUnit == LibUnit_Inch)
        unit = QStringLiteral(" inch");
    else if (MainTilelib->cfg.SizeUnit == LibUnit_Millimetre)
        unit = QStringLiteral(" mm");
    if (!unit.isEmpty()) {
        // The gaps are the project's, in the project's unit, under the library's unit word.
        lines << QStringLiteral("Tile Size: ") + Length(MainTilelib->cfg.Widthf) + QLatin1Char('x') +
                     Length(MainTilelib->cfg.Heightf) + unit;
        lines << QStringLiteral("Gap Size: ") + Length(cfg.CellgapwdF) + QLatin1Char('x') + Length(cfg.CellgaphtF) +
                     unit;
    }
    return lines;
}

ProjectInfo::ProjectInfo(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::ProjectInfo>())
{
    ui->setupUi(this);
    // A fixed-size window with only the close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(391, 273);
    connect(ui->Button1, &QPushButton::clicked, this, &ProjectInfo::CloseClicked);
}

ProjectInfo::~ProjectInfo() = default;

void ProjectInfo::SetLines(const QStringList& lines)
{
    ui->Memo1->clear();
    for (const QString& line : lines)
        ui->Memo1->appendPlainText(line);
}

QStringList ProjectInfo::Lines() const
{
    const QString text = ui->Memo1->toPlainText();
    // The check matters because QString::split on an empty text gives one empty string, not an
    // empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void ProjectInfo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example when the window is restored. Only
    // shows the program triggers re-centre the window, so a window the user moved stays where it
    // is.
    if (!event->spontaneous())
        CentreOnOwner(this);
}

void ProjectInfo::CloseClicked()
{
    close();
}
