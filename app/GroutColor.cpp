/*
 * The grout window keeps a colour box and two labels in step: each colour change rewrites the RGB
 * and L*a*b* texts from the box's current colour. "Apply " writes that colour into the shared
 * RenderOption as the background and records a hand edit. It then draws the final mosaic again
 * into the canvas picture, at the project's preview scale, and reports a failure or an incomplete
 * tile load in a message box. The second button only closes the window.
 */
#include "GroutColor.h"

#include "ui_GroutColor.h"

#include "BusyCursor.h"
#include "DrawModes.h"
#include "EngineState.h"
#include "HandEdits.h"
#include "MosaicCanvas.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "RenderEntry.h"
#include "WindowPlacement.h"
#include "WizardViews.h"

#include <QShowEvent>

QString GroutRgbText(TAlphaColor color)
{
    int a, r, g, b;
    Color_ToARGB(color, a, b, g, r);
    return QStringLiteral("R%1 G%2 B%3").arg(r).arg(g).arg(b);
}

QString GroutLabText(TAlphaColor color)
{
    int a, r, g, b;
    Color_ToARGB(color, a, b, g, r);
    int L, la, lb;
    RGB_ToLab(r, g, b, L, la, lb);
    return QStringLiteral("L%1 A%2 B%3").arg(L).arg(la).arg(lb);
}

GroutColor::GroutColor(TMosaicCanvas& canvas, QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::GroutColor>())
    , canvas_(canvas)
{
    ui->setupUi(this);
    SetFixedSizeWindow(this, 269, 168);
    // The L*a*b* label stays hidden, but UpdateGroutColorLabels still keeps its text current.
    ui->Label_lab->hide();
    ui->colorpicker1->SetColor(0xFFFFFFFF);
    connect(ui->colorpicker1, &TColorBox::ColorChanged, this, &GroutColor::UpdateGroutColorLabels);
    connect(ui->Button1, &QPushButton::clicked, this, &GroutColor::ApplyClicked);
    connect(ui->Button2, &QPushButton::clicked, this, &QWidget::close);
}

GroutColor::~GroutColor() = default;

TAlphaColor GroutColor::Color() const
{
    return ui->colorpicker1->Color();
}

void GroutColor::SetColor(TAlphaColor color)
{
    ui->colorpicker1->SetColor(color);
    // The labels are refreshed here directly, not left to the box's change signal.
    UpdateGroutColorLabels();
}

void GroutColor::UpdateGroutColorLabels()
{
    ui->Label_rgb->setText(GroutRgbText(Color()));
    ui->Label_lab->setText(GroutLabText(Color()));
}

bool GroutColor::ApplyClicked()
{
    // While another long run is letting events through, nothing is changed and the result is
    // false.
    if (RefusedWhileBusy())
        return false;
    const TBusyCursor busy(QStringLiteral("the redraw with the new grout colour"));
    RenderOption.Draw_BGcolor = Color();
    RenderOption.Draw_BG_Mainbackground = false;
    // The edit is noted before the render, so it counts as unsaved even when the render below then
    // fails.
    HandEdits_Note();
    const TRenderResult r = Render_ToImageScaled(DrawMode_FinalMosaic, canvas_.Picture(), canvas_.Progress(),
                                                 mproject->cfg.PreviewScale);
    if (!r.Ok) {
        MessageDlg(this, r.Error, TMsgDlgType::Error);
        return false;
    }
    // The canvas is told of the new picture only after a successful render.
    canvas_.PictureChanged();
    // Tiles that could not be loaded do not make the apply fail: the picture is shown first, then
    // a warning lists them, and the result is still true.
    if (!r.Tiles.Complete())
        MessageDlg(this, TileLoadReportText(r.Tiles), TMsgDlgType::Warning);
    return true;
}

QString GroutColor::RgbLabel() const
{
    return ui->Label_rgb->text();
}

void GroutColor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows the program asks for itself are centred; a spontaneous show from the window
    // system leaves the window where it is.
    if (!event->spontaneous())
        CentreOnOwner(this);
}
