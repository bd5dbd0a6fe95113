#include "ProjectFolder.h"

#include "BusyCursor.h"
#include "DrawModes.h"
#include "EngineState.h"
#include "HandEdits.h"
#include "LargeObjects.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicCanvas.h"
#include "MosaicProject.h"
#include "Overview.h"
#include "PictureFiles.h"
#include "Progress.h"
#include "SafeFiles.h"
#include "Shapes.h"
#include "TileLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

const char* const ReadyFolderName = "ready";
const char* const MainImageName = "mainimage.jpg";
const char* const MosaicPictureName = "MosaicPicture.jpg";
const char* const ProjectFileName = "Mosaic.Prj";

QString SavedFolder;

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// A folder path as the project stores it: absolute and clean, kept whole.
QString CleanFolder(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The library's root path for a folder: with a trailing separator, as
// reading a library file sets it.
QString LibraryRoot(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// True when both paths name one existing file (links followed).
bool SameExistingFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// --- Saving ---

QString ReadyFolder(const QString& folder)
{
    return PathCombine(folder, QString::fromLatin1(ReadyFolderName));
}

// Where the save puts the picture of tile i.
QString TileTarget(const QString& ready, int32_t i)
{
    return PathCombine(ready, MainTilelib->items[i].filename.str());
}

// Removes what a save that was killed before its end left behind: the
// temporary files of the folder and of its "ready".
void RemoveSaveLeftovers(const QString& folder)
{
    SafeFile_RemoveTemporaries(folder);
    SafeFile_RemoveTemporaries(ReadyFolder(folder));
}

// The files a save replaces are checked before the first is written, so
// that a link in the folder (which no writer follows) refuses the save
// before it has changed anything.
bool CheckTargets(const QString& folder, QString* error)
{
    const QString ready = ReadyFolder(folder);
    if (!SafeFile_CanWriteInto(ready, error))
        return false;
    for (const char* name : {MainImageName, MosaicPictureName, ProjectFileName})
        if (!SafeFile_CanReplace(PathCombine(folder, QString::fromLatin1(name)), error))
            return false;
    if (!SafeFile_CanReplace(Tilelib_DatFile(folder), error))
        return false;
    for (int32_t i = 0; i < MainTilelib->Count && i < TileCapacity; ++i) {
        const QString target = TileTarget(ready, i);
        if (!SameExistingFile(MainTilelib->GetFullName(i), target) && !SafeFile_CanReplace(target, error))
            return false;
    }
    return true;
}

// Checks everything a save needs before anything is written.
bool CheckSave(const QString& folder, const QImage& view, QString* error)
{
    QString why;
    if (!ProjectReadyToSave(view, &why))
        return Fail(error, why);
    if (!QFileInfo(folder).isDir())
        return Fail(error, QStringLiteral("The folder %1 does not exist.").arg(folder));
    if (!TShortString<250>::Fits(folder) || !TShortString<255>::Fits(LibraryRoot(folder)))
        return Fail(error, QStringLiteral("The folder path is too long to be stored in the project (at most 250 "
                                          "bytes): %1")
                               .arg(folder));
    for (int32_t i = 0; i < MainTilelib->Count && i < TileCapacity; ++i) {
        const QString name = MainTilelib->items[i].filename.str();
        if (!Tilelib_IsPlainFileName(name))
            return Fail(error, QStringLiteral("Tile %1 of the library has the file name \"%2\", which is no plain "
                                              "file name.")
                                   .arg(i)
                                   .arg(name));
        if (!QFileInfo(MainTilelib->GetFullName(i)).isFile())
            return Fail(error, QStringLiteral("The tile picture %1 cannot be found.").arg(MainTilelib->GetFullName(i)));
    }
    return CheckTargets(folder, error);
}

// Tile pictures copied under temporary names, waiting to be renamed; the
// copies not renamed go with the object.
class TPendingTiles {
public:
    // Copies source into a temporary file for target.
    bool Add(const QString& source, const QString& target, QString* error)
    {
        QFile in;
        QString why;
        if (!SafeFile_OpenRegular(in, source, &why))
            return Fail(error, QStringLiteral("Cannot read the tile picture %1: %2").arg(source, why));
        auto out = std::make_unique<TSafeSaveFile>(target);
        if (!out->Open(error))
            return false;
        while (!in.atEnd()) {
            const QByteArray block = in.read(1 << 20);
            if (block.isEmpty() && in.error() != QFileDevice::NoError)
                return Fail(error, QStringLiteral("Cannot read the tile picture %1: %2").arg(source, in.errorString()));
            if (!SafeFile_WriteAll(*out, block))
                return out->Cancel(error);
        }
        // The folder is synced once for all copies before they are renamed.
        if (!out->Finish(error, false))
            return false;
        copies_.push_back(std::move(out));
        return true;
    }

    // Renames every copy to its target once all of them are on the disk.
    bool Commit(const QString& folder, QString* error)
    {
        if (!copies_.empty() && !SafeFile_SyncFolder(folder, error))
            return false;
        for (const auto& copy : copies_)
            if (!copy->Replace(error))
                return false;
        copies_.clear();
        return true;
    }

private:
    std::vector<std::unique_ptr<TSafeSaveFile>> copies_;
};

// Copies every tile picture of the main library into the folder's "ready",
// leaving pictures that already are their own copy in place. The bar shows
// the share of tiles done.
bool CopyTilePictures(const QString& folder, QString* error, TProgressBar* pbar)
{
    const QString ready = ReadyFolder(folder);
    if (!QDir().mkpath(ready))
        return Fail(error, QStringLiteral("The folder %1 could not be created.").arg(ready));
    TPendingTiles pending;
    const int32_t count = std::min(MainTilelib->Count, TileCapacity);
    for (int32_t i = 0; i < count; ++i) {
        Progress_SetValue(pbar, i * 100.0 / count);
        Progress_ProcessEvents(pbar);
        const QString source = MainTilelib->GetFullName(i);
        const QString target = TileTarget(ready, i);
        // The library already lives in this folder: copying the picture onto
        // itself would only risk losing it.
        if (SameExistingFile(source, target))
            continue;
        if (!pending.Add(source, target, error))
            return false;
    }
    return pending.Commit(ready, error);
}

// The root paths of the project and the main library, to be put back when a
// save fails.
struct TSavedRoots {
    TShortString<250> Project;
    TShortString<255> Library;

    TSavedRoots()
        : Project(mproject->cfg.RootPath)
        , Library(MainTilelib->cfg.Rootpath)
    {
    }
    void Restore() const
    {
        mproject->cfg.RootPath = Project;
        MainTilelib->cfg.Rootpath = Library;
    }
};

// --- Opening ---

// What a project folder holds, read and checked, ready to replace the open
// project.
// The project and library read are objects of tens of megabytes, made as
// the engine makes its own (LargeObjects.h).
struct TOpenedProject {
    TLargePtr<TMosaicProject> Project;
    TRenderOption Option;
    TLargePtr<TTilelib> Library;
    QImage Picture;
    double PictureScale = 0;
};

bool ReadProjectFolder(const QString& file, TOpenedProject& out, QString* error)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return Fail(error, QStringLiteral("The project file %1 cannot be found.").arg(file));
    const QString folder = CleanFolder(info.absolutePath());
    if (!TShortString<250>::Fits(folder))
        return Fail(error, QStringLiteral("The folder path is too long to be stored in the project (at most 250 "
                                          "bytes): %1")
                               .arg(folder));

    // The project is read over a copy of the cells in memory, so that cells
    // the file does not store keep their values as a load in place would.
    out.Project.reset(NewLarge<TMosaicProject>());
    TMosaicProject& p = *out.Project;
    std::copy(&mproject->Cells[0][0], &mproject->Cells[0][0] + GridRowCapacity * GridColCapacity, &p.Cells[0][0]);
    std::copy(mproject->AddonTiles, mproject->AddonTiles + AddonCapacity, p.AddonTiles);
    // Loading also sets the options: keep them aside and the open ones as they are.
    const TRenderOption openOption = RenderOption;
    QString why;
    const bool loaded = p.LoadProject(file, &why);
    out.Option = RenderOption;
    RenderOption = openOption;
    if (!loaded)
        return Fail(error, QStringLiteral("The project file could not be read.\n%1").arg(why));
    // The project's folder is where it was opened from, wherever it was saved.
    p.cfg.RootPath.assign(folder);

    out.Library.reset(NewZeroedLarge<TTilelib>());
    if (!out.Library->LoadTilelib(Tilelib_DatFile(folder), &why))
        return Fail(error, QStringLiteral("The tile library could not be read.\n%1").arg(why));

    const QString pictureFile = PathCombine(folder, QString::fromLatin1(MainImageName));
    QImage picture;
    if (!Picture_ReadMain(pictureFile, picture, &why))
        return Fail(error, QStringLiteral("The main picture could not be read.\n%1").arg(why));
    // Opaque, in the format the wizard crops to: the samplers and the final
    // drawing read it as it is.
    out.Picture = std::move(picture).convertToFormat(QImage::Format_RGB32);
    // Main picture pixels per preview pixel, as the wizard's crop sets it.
    out.PictureScale = p.cfg.WidthPx > 0 ? out.Picture.width() / p.cfg.WidthPx : MainImageScale;
    return true;
}

// Exchanges what was read with the open project, its options, library and
// main picture; a second call puts everything back.
void SwapOpenedProject(TOpenedProject& o)
{
    TMosaicProject& a = *mproject;
    TMosaicProject& b = *o.Project;
    std::swap(a.cfg, b.cfg);
    std::swap(a.patterncfg, b.patterncfg);
    std::swap_ranges(&a.Cells[0][0], &a.Cells[0][0] + GridRowCapacity * GridColCapacity, &b.Cells[0][0]);
    std::swap_ranges(a.AddonTiles, a.AddonTiles + AddonCapacity, b.AddonTiles);
    std::swap(RenderOption, o.Option);

    TTilelib& la = *MainTilelib;
    TTilelib& lb = *o.Library;
    std::swap(la.cfg, lb.cfg);
    std::swap(la.Count, lb.Count);
    std::swap_ranges(la.items, la.items + TileCapacity, lb.items);
    std::swap_ranges(la.ItemEnable, la.ItemEnable + TileCapacity, lb.ItemEnable);

    std::swap(MainImageBmp, o.Picture);
    std::swap(MainImageScale, o.PictureScale);
}

using TGroupMasks = std::vector<QImage>;

TGroupMasks SaveGroupMasks()
{
    return TGroupMasks(&GroupMaskBmps[0][0], &GroupMaskBmps[0][0] + 64);
}

void RestoreGroupMasks(const TGroupMasks& masks)
{
    std::copy(masks.begin(), masks.end(), &GroupMaskBmps[0][0]);
}

} // namespace

QString SuggestProjectFolder(const QString& name, const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    const QString stamp = QStringLiteral("%1-%2-%3-%4-%5-%6")
                              .arg(d.year())
                              .arg(d.month())
                              .arg(d.day())
                              .arg(t.hour())
                              .arg(t.minute())
                              .arg(t.second());
    return PathCombine(UserProjectsDir, name + stamp);
}

bool ProjectReadyToSave(const QImage& view, QString* why)
{
    if (view.isNull())
        return Fail(why, QStringLiteral("There is nothing to save yet: render a mosaic first."));
    if (MainImageBmp.isNull())
        return Fail(why, QStringLiteral("There is nothing to save yet: the project has no main picture."));
    return true;
}

bool SaveProjectTo(const QString& folderIn, const QImage& view, QString* error, TProgressBar* pbar)
{
    const TBusyCursor busy(QStringLiteral("the saving of the project"));
    const QString folder = CleanFolder(folderIn);
    if (!CheckSave(folder, view, error))
        return false;
    RemoveSaveLeftovers(folder);
    const bool copied = CopyTilePictures(folder, error, pbar);
    Progress_SetValue(pbar, 0);
    if (!copied)
        return false;

    const TSavedRoots saved;
    MainTilelib->cfg.Rootpath.assign(LibraryRoot(folder));
    mproject->cfg.RootPath.assign(folder);
    // The project file goes last: whenever it is the new one, every file it
    // names is complete. Pending events run between the files, some of
    // which take a while.
    const std::function<bool(QString*)> steps[] = {
        [](QString* why) { return MainTilelib->SaveTilelib(why); },
        [&folder](QString* why) {
            return SavePictureFile(MainImageBmp, PathCombine(folder, QString::fromLatin1(MainImageName)), why);
        },
        [&folder, &view](QString* why) {
            return SavePictureFile(view, PathCombine(folder, QString::fromLatin1(MosaicPictureName)), why);
        },
        [](QString* why) { return mproject->SaveProject(why); },
    };
    QString why;
    bool ok = true;
    for (const auto& step : steps) {
        Progress_ProcessEvents(pbar);
        ok = step(&why);
        if (!ok)
            break;
    }
    if (!ok) {
        saved.Restore();
        return Fail(error, why);
    }
    HandEdits_Clear();
    SavedFolder = folder;
    return true;
}

bool ReadProjectFolderOnly(const QString& file, QString* error)
{
    TOpenedProject opened;
    return ReadProjectFolder(file, opened, error);
}

QString SavedProjectFolder()
{
    return SavedFolder;
}

void ForgetProjectFolder()
{
    SavedFolder.clear();
    mproject->cfg.RootPath.assign(QString());
}

bool OpenProjectFile(const QString& file, QWidget* parent, TMosaicCanvas& canvas, Overview& overview)
{
    auto report = [parent, &file](const QString& why) {
        MessageDlg(parent, QStringLiteral("The project %1 could not be opened.\n%2").arg(file, why),
                   TMsgDlgType::Error);
        return false;
    };

    const TBusyCursor busy(QStringLiteral("the opening of the project"));
    if (QFileInfo(file).isFile())
        RemoveSaveLeftovers(CleanFolder(QFileInfo(file).absolutePath()));
    TOpenedProject opened;
    QString why;
    if (!ReadProjectFolder(file, opened, &why))
        return report(why);

    const TGroupMasks masks = SaveGroupMasks();
    SwapOpenedProject(opened);
    Pattern_BuildGroupMasks(mproject->patterncfg);

    OverviewViewMode = DrawMode_FinalMosaic;
    overview.show();
    overview.raise();
    const TRenderResult r =
        Render_ToImageScaled(DrawMode_FinalMosaic, canvas.Picture(), overview.Progress(), mproject->cfg.PreviewScale);
    if (!r.Ok) {
        // Nothing was drawn: the project that was open comes back.
        SwapOpenedProject(opened);
        RestoreGroupMasks(masks);
        return report(r.Error);
    }
    canvas.PictureChanged();
    SavedFolder = mproject->cfg.RootPath.str(); // the folder it was opened from
    overview.CopyMainViewToOverview();
    mproject->Rendered = true;
    HandEdits_Clear();
    if (!r.Tiles.Complete())
        MessageDlg(parent, TileLoadReportText(r.Tiles), TMsgDlgType::Warning);
    return true;
}
