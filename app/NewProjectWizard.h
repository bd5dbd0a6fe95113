// The new-project wizard: main picture and crop, library, size and pattern,
// cell preview, render options and the render into the main window's view.
//
// The controls and lists hold the settings of the next mosaic. The open
// mosaic (the project's configuration, pattern and cells, and MainTilelib)
// takes them all together, only when its cells are laid out anew ("Preview",
// "Full Size", the render, "Quick Load"); until then the crop, the size
// texts, the shape sample and the library charts show the next mosaic
// without changing the open one.
#pragma once

#include "ColorRange.h"
#include "CropGeometry.h"
#include "LargeObjects.h"
#include "Patterns.h"
#include "QtProgress.h"
#include "RenderEntry.h"
#include "WizardSettings.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class TProgressBar;

class TMosaicCanvas;
class TTilelib;

namespace Ui {
class NewProjectWizard;
}

class NewProjectWizard : public QWidget {
    Q_OBJECT
public:
    // owner: the main window; the wizard is a tool window in front of it.
    explicit NewProjectWizard(TMosaicCanvas& canvas, QWidget* owner = nullptr);
    ~NewProjectWizard() override;

    // Fills the library and pattern lists and selects their first entries.
    void InitWizardLists();
    // The lists were filled once.
    bool ListsFilled() const { return listsFilled_; }
    // Fills the library lists again (a library was made), keeping the
    // library chosen and loaded.
    void RefreshLibraryList();
    // Fills both lists again (a package brought libraries or patterns),
    // keeping the library and the pattern in effect; lists never filled are
    // filled as at the first show.
    void RefreshLists();
    // The library editor saved the library of folder: the wizard shows it as
    // saved, and the next mosaic is made of it as saved. The open mosaic
    // keeps the copy it was made of, so that the cells' tile numbers, the
    // use counts and the enable flags keep meaning the tiles they were made
    // with.
    void LibrarySaved(const QString& folder);
    // A project was opened: it brought its own library, cells and pattern;
    // the next mosaic is still made of the library and pattern chosen here.
    void ProjectOpened();
    // Loads a picture file, or a picture from a stream, as the main picture.
    // A missing file or an empty stream is ignored; a picture that cannot be
    // read is reported. True when a picture was loaded.
    bool LoadMainImageFile(const QString& fileName);
    bool LoadMainImageStream(QIODevice& stream);
    // Matches and draws the mosaic into the main window's view with the
    // wizard's current settings and the library MainTilelib holds, whose
    // tiles' enable flags the caller set beforehand; the cells are laid out
    // anew when they are not those of the wizard's sizes and pattern. False
    // (with a message shown) when refused. It is a step of its own
    // (TBusyCursor); the caller is a user command refused at its entry while
    // a step runs.
    bool RenderMosaic(TProgressBar* pbar);

    // A render, a cell rebuild or a quick load is running: the commands that
    // change the project, the library or the options are disabled.
    bool Busy() const { return busy_; }

    // The render options of the controls into RenderOption.
    void ReadRenderOptions();

    // The pictures of the cell preview and of the priority view.
    const TImage& CellPreviewImage() const { return cellPreviewImage_; }
    const TImage& PriorityImage() const { return priorityImage_; }

    // Draw mode of the cell preview and of the priority view; the shape code
    // of ring tiles and of the shape sample.
    int32_t CellPreviewMode = 0;
    int32_t PriorityViewMode = 0;
    int32_t CircleTileShape = 0;

signals:
    // The colour range charts were drawn: the library's always, the
    // project's when projectDrawn.
    void ColorChartsDrawn(const TColorRangeCharts& charts, bool projectDrawn);
    // "New Lib": the new library window, with the wizard's name for it.
    void NewLibraryWanted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class TBusyScope;
    friend class TBusyScope;

    // Choose the library or the pattern of a list row for the next mosaic; a
    // file that cannot be read is reported and the choice before stays.
    bool SelectTileLib(int index);
    bool SelectPattern(int index);
    // Where UpdateCells draws the new cells.
    enum class TCellsDrawn { CellPreview, MainView, Nowhere };
    // Lays the open mosaic's cells out anew with the pattern and sizes of
    // the controls, cuts the main picture and samples the cells.
    bool UpdateCells(TCellsDrawn drawn);
    // Reads the size controls for the next mosaic, whose configuration it
    // returns: the size texts show it, and the size counts as changed. The
    // open mosaic keeps its sizes.
    TprojectCFG ReadSizeSettings();
    void NextSizeChanged();
    void DrawShapeSample(const TprojectCFG& next);
    void AutoCropRect(const TprojectCFG& next);
    void UpdateCropVisuals();
    void MakeFullSize();

    void FormCreate();
    void ConnectControls();
    bool SetMainImage(const QImage& picture);
    double ScreenScale() const;
    float ZoomW() const;
    float ZoomH() const;
    TSizeControls SizeControls() const;
    TprojectCFG SizeInControls() const;
    void ApplySizeSettings();
    bool CellsFitTheControls() const;
    bool RenderSizeAllowed();
    TRenderControls RenderControls() const;
    bool CheckRenderInputs(const TTilelib& lib);
    bool RenderMosaicSteps(TProgressBar* pbar);
    void RenderSearch(TProgressBar* pbar);
    bool ShowRenderResult(const TRenderResult& result);
    void RedrawPriorityView();
    void ShowCellPreview(const TRenderResult& result);
    void ShowRingShapeInEffect();
    void ShowLibraryInfo(const QString& folder);
    QString ChosenLibraryFolder() const;
    bool ReadChosenLibrary(TLargePtr<TTilelib>& lib);
    void TakeLibrary(TLargePtr<TTilelib>& lib);
    bool LayOutAnew(TCellsDrawn drawn);
    void MosaicLaidOutAnew(bool viewDrawn);
    void ShowCropCut();
    void AppendTime(QLabel* label, const QString& word);

    // Event handlers.
    void LoadMainPictureClicked();
    void AutoCropClicked();
    void Img_maincropMouseDown(QPointF p);
    void Img_maincropMouseMove(QPointF p);
    void Img_maincropMouseUp(QPointF p);
    void Img_maincropMouseLeave();
    void lb_imgliblistClick(int row);
    void ColorRangeClicked();
    void NewLibraryClicked();
    void lbPatternsClick(int row);
    void ListBox1ItemClick(int row);
    void C_MosaicUnitChange();
    void sbcellwd_pxChange();
    void CellPreviewPageClicked();
    void CellPreviewClicked();
    void FullSizePreviewClicked();
    void Image_CellPreviewMouseDown(QPointF p);
    void bt_cellpreview_QSClick();
    void bt_cellpreview_QLClick();
    void RenderClicked();
    void TrackBar_ditherChange(float value);
    void TrackBar_RandomlevelChange(float value);
    void tb_coloradjChange(float value);
    void tb_alphablendChange(float value);
    void bt_PriorityResetClick();
    void Image_PriorityMouseDown(QPointF p);
    void RB_PrishownumberChange(bool checked);

    std::unique_ptr<Ui::NewProjectWizard> ui;
    TMosaicCanvas& canvas_;
    std::unique_ptr<TQtProgress> pbar1_;
    std::unique_ptr<TQtProgress> pbar2_;
    TCropState crop_;
    TImage cellPreviewImage_;
    double cellPreviewScale_ = 0;
    TImage priorityImage_;
    TColorRangeCharts colorCharts_;
    bool listsFilled_ = false;
    QElapsedTimer WizardStopwatch;
    int loadedLibRow_ = -1;
    int loadedPatternRow_ = -1;
    // The library of row loadedLibRow_ is read from its file when the open
    // mosaic takes it: MainTilelib holds another library, or this one as it
    // was before its last save.
    bool chosenLibraryPending_ = false;
    // The pattern chosen for the next mosaic.
    TpatternCfg nextPattern_;
    // The folder the last main picture was chosen from in this run.
    QString lastPictureFolder_;
    bool busy_ = false;
};
