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
#include "RenderEntry.h"
#include "SafeFiles.h"
#include "Shapes.h"
#include "TileLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QSet>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

const char* const ReadyFolderName = "ready";
const char* const MainImageName = "mainimage.jpg";
const char* const MosaicPictureName = "MosaicPicture.jpg";
const char* const ProjectFileName = "Mosaic.Prj";
const char* const LibraryFileName = "imagelib.dat";
// The renames a save has left to do: hidden, and no temporary name of a writer.
const char* const CommitRecordName = ".project-commit";

QString SavedFolder;
// Rises whenever the open project stops being the one in its saved folder,
// so that a save that ran meanwhile does not make its folder the new one's.
quint64 ProjectChanges = 0;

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

bool IsProjectFileName(const QString& name)
{
    for (const char* own : {LibraryFileName, MainImageName, MosaicPictureName, ProjectFileName})
        if (name == QLatin1String(own))
            return true;
    return false;
}

// --- The commit record ---
//
// A save writes every new file under a temporary name beside its final one
// and gets them onto the disk; then it writes the commit record, which lists
// the renames still to do, and only then renames. Whoever meets the folder
// later finishes a killed save from what is there: a record means that every
// new file is complete, so its renames are done (the new project); no record
// means that the old files were not touched, so the temporary files go (the
// old project). The record is outside input when the folder comes from
// elsewhere: a record the save would not write counts as none.

// One rename: a temporary file to its final name, both entries of the
// project folder or both of its "ready".
struct TRename {
    bool InReady = false;
    QString Temporary;
    QString Final;
};

// Every tile of a library and the project's own files.
constexpr int MaxRenames = TileCapacity + 4;
// A line holds two names of at most 255 bytes, each byte encoded in at most
// three characters.
constexpr qint64 MaxRecordBytes = qint64(MaxRenames) * 1600;

// A name in the record: "ready/" before a name in "ready", and the name's
// UTF-8 percent-encoded, so that no name holds a blank, a line end or a '/'.
QByteArray EncodeEntry(bool inReady, const QString& name)
{
    return (inReady ? QByteArray("ready/") : QByteArray()) + name.toUtf8().toPercentEncoding();
}

bool DecodeEntry(QByteArray field, bool& inReady, QString& name)
{
    inReady = field.startsWith("ready/");
    if (inReady)
        field.remove(0, 6);
    // Only what EncodeEntry writes, so that one name has one spelling.
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '%') {
            if (i + 2 >= field.size() || !std::isxdigit(static_cast<unsigned char>(field[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(field[i + 2])))
                return false;
            i += 2;
        } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '~') {
            return false;
        }
    }
    const QByteArray utf8 = QByteArray::fromPercentEncoding(field);
    name = QString::fromUtf8(utf8);
    return !name.isEmpty() && name.toUtf8() == utf8;
}

QByteArray RecordBytes(const std::vector<TRename>& renames)
{
    QByteArray bytes;
    for (const TRename& r : renames)
        bytes += EncodeEntry(r.InReady, r.Temporary) + ' ' + EncodeEntry(r.InReady, r.Final) + '\n';
    return bytes;
}

// The renames of a record that a save writes: temporary names of the
// writers' own pattern, the project's own file names and plain tile names in
// "ready", each once. False for anything else.
bool ParseRecord(const QByteArray& bytes, std::vector<TRename>& out)
{
    out.clear();
    if (bytes.isEmpty() || !bytes.endsWith('\n'))
        return false;
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    if (lines.size() > MaxRenames)
        return false;
    QSet<QString> temporaries, finals;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        TRename r;
        bool finalInReady = false;
        if (fields.size() != 2 || !DecodeEntry(fields[0], r.InReady, r.Temporary) ||
            !DecodeEntry(fields[1], finalInReady, r.Final) || finalInReady != r.InReady)
            return false;
        if (!SafeFile_IsTemporaryName(r.Temporary))
            return false;
        const bool finalOk = r.InReady ? Tilelib_IsPlainFileName(r.Final) && !SafeFile_IsTemporaryName(r.Final)
                                       : IsProjectFileName(r.Final);
        const QString level = r.InReady ? QStringLiteral("ready/") : QString();
        if (!finalOk || temporaries.contains(level + r.Temporary) || finals.contains(level + r.Final))
            return false;
        temporaries.insert(level + r.Temporary);
        finals.insert(level + r.Final);
        out.push_back(r);
    }
    return !out.empty();
}

} // namespace

bool FinishInterruptedSave(const QString& folder, QString* error, const std::function<void()>& step)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    TFolderEntries top;
    if (real.isEmpty() || !top.Open(real))
        return true;
    TFolderEntries ready;
    ready.Open(top, QString::fromLatin1(ReadyFolderName));
    const QString recordName = QString::fromLatin1(CommitRecordName);

    std::vector<TRename> renames;
    QByteArray bytes;
    const bool hasRecord = top.KindOf(recordName) == TFolderEntries::Kind::File;
    bool sound = hasRecord && top.ReadFile(recordName, MaxRecordBytes, bytes) && ParseRecord(bytes, renames);
    // Entries that are links or folders are no files a save wrote.
    for (const TRename& r : renames) {
        if (!sound)
            break;
        const TFolderEntries& in = r.InReady ? ready : top;
        sound = in.IsOpen() && in.KindOf(r.Temporary) != TFolderEntries::Kind::Other &&
                in.KindOf(r.Final) != TFolderEntries::Kind::Other;
    }
    if (sound) {
        for (const TRename& r : renames) {
            if (step)
                step();
            const TFolderEntries& in = r.InReady ? ready : top;
            // A temporary file that is gone was renamed before the kill.
            if (in.KindOf(r.Temporary) == TFolderEntries::Kind::File && !in.Rename(r.Temporary, r.Final, error))
                return false;
        }
        if ((ready.IsOpen() && !ready.SyncEntries(error)) || !top.SyncEntries(error))
            return false;
        if (step)
            step();
    }
    if (hasRecord)
        top.RemoveFile(recordName);
    top.RemoveTemporaries();
    if (ready.IsOpen())
        ready.RemoveTemporaries();
    return true;
}

namespace {

// The new files of a save, each complete under its temporary name beside its
// final one until the commit renames them; those not committed go with the
// object.
class TNewFiles {
public:
    explicit TNewFiles(const QString& folder)
        : folder_(folder)
    {
    }

    bool AddBytes(const char* name, const QByteArray& bytes, QString* error)
    {
        auto file = Begin(false, QString::fromLatin1(name), error);
        if (!file)
            return false;
        if (!SafeFile_WriteAll(*file, bytes))
            return file->Cancel(error);
        return End(std::move(file), false, QString::fromLatin1(name), true, error);
    }

    bool AddLibrary(const TTilelib& library, const TShortString<255>& root, QString* error)
    {
        const QString name = QString::fromLatin1(LibraryFileName);
        auto file = Begin(false, name, error);
        if (!file)
            return false;
        if (!library.WriteTilelib(*file, root))
            return file->Cancel(error);
        return End(std::move(file), false, name, true, error);
    }

    // A copy of a tile picture in "ready". The copies reach the disk together
    // at the commit.
    bool AddTileCopy(const QString& source, const QString& name, QString* error)
    {
        QFile in;
        QString why;
        if (!SafeFile_OpenRegular(in, source, &why))
            return Fail(error, QStringLiteral("Cannot read the tile picture %1: %2").arg(source, why));
        auto file = Begin(true, name, error);
        if (!file)
            return false;
        while (!in.atEnd()) {
            const QByteArray block = in.read(1 << 20);
            if (block.isEmpty() && in.error() != QFileDevice::NoError)
                return Fail(error, QStringLiteral("Cannot read the tile picture %1: %2").arg(source, in.errorString()));
            if (!SafeFile_WriteAll(*file, block))
                return file->Cancel(error);
        }
        return End(std::move(file), true, name, false, error);
    }

    // Writes the commit record and does its renames (see above).
    bool Commit(const std::function<void()>& step, QString* error)
    {
        std::vector<TRename> renames;
        bool tiles = false;
        for (const TNewFile& f : files_) {
            renames.push_back({f.InReady, QFileInfo(f.File->TemporaryPath()).fileName(), f.Name});
            tiles = tiles || f.InReady;
        }
        // A record that the folder's next reader would not take would undo
        // the save after it was reported done.
        const QByteArray bytes = RecordBytes(renames);
        std::vector<TRename> parsed;
        if (!ParseRecord(bytes, parsed))
            return Fail(error, QStringLiteral("The files of the project could not be listed for the save."));
        if (tiles && !SafeFile_SyncFolder(ReadyFolder(folder_), error))
            return false;
        TSafeSaveFile record(PathCombine(folder_, QString::fromLatin1(CommitRecordName)));
        if (!record.Open(error))
            return false;
        if (!SafeFile_WriteAll(record, bytes))
            return record.Cancel(error);
        if (!record.Commit(error))
            return false;
        // The new files now belong to the record, which must be on the disk
        // before the first of them takes its final name.
        for (TNewFile& f : files_)
            f.File->KeepTemporary();
        files_.clear();
        TFolderEntries top;
        if (!top.Open(QFileInfo(folder_).canonicalFilePath()))
            return Fail(error, QStringLiteral("Cannot reach the folder %1.").arg(folder_));
        return top.SyncEntries(error) && FinishInterruptedSave(folder_, error, step);
    }

private:
    struct TNewFile {
        bool InReady = false;
        QString Name;
        std::unique_ptr<TSafeSaveFile> File;
    };

    std::unique_ptr<TSafeSaveFile> Begin(bool inReady, const QString& name, QString* error)
    {
        const QString in = inReady ? ReadyFolder(folder_) : folder_;
        auto file = std::make_unique<TSafeSaveFile>(PathCombine(in, name));
        if (!file->Open(error))
            return nullptr;
        return file;
    }

    bool End(std::unique_ptr<TSafeSaveFile> file, bool inReady, const QString& name, bool sync, QString* error)
    {
        if (!file->Finish(error, sync))
            return false;
        files_.push_back({inReady, name, std::move(file)});
        return true;
    }

    QString folder_;
    std::vector<TNewFile> files_;
};

// What opening the saved folder would refuse, checked before anything is
// written: the readers' own checks of the project file and the library, the
// main picture's size and the drawing of the view. The project file's bytes,
// with folder as its stored folder, go to project.
bool CheckOpensAgain(const QString& folder, QByteArray& project, QString* error)
{
    auto refuse = [error](const QString& why) {
        return Fail(error, QStringLiteral("The mosaic could not be opened again once saved.\n%1").arg(why));
    };
    QString why;
    if (!Render_ViewAllowed(mproject->cfg, mproject->cfg.PreviewScale, &why))
        return refuse(why);
    if (!MainTilelib->CheckStorable(&why))
        return refuse(why);
    const QSize picture = MainImageBmp.size();
    if (picture.width() > Picture_MaxSide || picture.height() > Picture_MaxSide ||
        qint64(picture.width()) * picture.height() > Picture_MaxMainPixels)
        return refuse(QStringLiteral("The main picture of %1 x %2 pixels is larger than a project's main picture "
                                     "is read (at most %3 million pixels and %4 pixels a side).")
                          .arg(picture.width())
                          .arg(picture.height())
                          .arg(Picture_MaxMainPixels / 1'000'000)
                          .arg(Picture_MaxSide));
    project = mproject->ProjectFileBytes(folder, &why);
    if (project.isEmpty())
        return refuse(why);
    return true;
}

bool NothingToSave(const QImage& view, QString* why)
{
    if (view.isNull())
        return !Fail(why, QStringLiteral("There is nothing to save yet: render a mosaic first."));
    if (MainImageBmp.isNull())
        return !Fail(why, QStringLiteral("There is nothing to save yet: the project has no main picture."));
    return false;
}

// The files a save replaces are checked before the first is written, so
// that a link in the folder (which no writer follows) refuses the save
// before it has changed anything.
bool CheckTargets(const QString& folder, QString* error)
{
    const QString ready = ReadyFolder(folder);
    if (!SafeFile_CanWriteInto(ready, error))
        return false;
    for (const char* name : {LibraryFileName, MainImageName, MosaicPictureName, ProjectFileName, CommitRecordName})
        if (!SafeFile_CanReplace(PathCombine(folder, QString::fromLatin1(name)), error))
            return false;
    for (int32_t i = 0; i < MainTilelib->Count && i < TileCapacity; ++i) {
        const QString target = TileTarget(ready, i);
        if (!SameExistingFile(MainTilelib->GetFullName(i), target) && !SafeFile_CanReplace(target, error))
            return false;
    }
    return true;
}

// Checks everything a save needs before anything is written; the project
// file's bytes go to project.
bool CheckSave(const QString& folder, const QImage& view, QByteArray& project, QString* error)
{
    QString why;
    if (NothingToSave(view, &why))
        return Fail(error, why);
    if (!QFileInfo(folder).isDir())
        return Fail(error, QStringLiteral("The folder %1 does not exist.").arg(folder));
    if (!TShortString<250>::Fits(folder) || !TShortString<255>::Fits(LibraryRoot(folder)))
        return Fail(error, QStringLiteral("The folder path is too long to be stored in the project (at most 250 "
                                          "bytes): %1")
                               .arg(folder));
    if (!CheckOpensAgain(folder, project, error))
        return false;
    for (int32_t i = 0; i < MainTilelib->Count && i < TileCapacity; ++i) {
        const QString name = MainTilelib->items[i].filename.str();
        // Such a picture would go with the next clean-up of the folder.
        if (SafeFile_IsTemporaryName(name))
            return Fail(error, QStringLiteral("Tile %1 of the library has the file name \"%2\", which is kept for "
                                              "the temporary files of a save.")
                                   .arg(i)
                                   .arg(name));
        if (!QFileInfo(MainTilelib->GetFullName(i)).isFile())
            return Fail(error, QStringLiteral("The tile picture %1 cannot be found.").arg(MainTilelib->GetFullName(i)));
    }
    return CheckTargets(folder, error);
}

// A tile picture to copy into the folder's "ready".
struct TTileCopy {
    QString Source;
    QString Name;
};

// The tile pictures of the main library that the folder does not hold yet:
// a picture that already is its own copy (the library lives in the folder)
// stays in place, since copying it onto itself would only risk losing it.
std::vector<TTileCopy> TilesToCopy(const QString& folder)
{
    const QString ready = ReadyFolder(folder);
    std::vector<TTileCopy> tiles;
    QSet<QString> names; // two tiles of one name share their picture
    for (int32_t i = 0; i < MainTilelib->Count && i < TileCapacity; ++i) {
        const QString source = MainTilelib->GetFullName(i);
        const QString name = MainTilelib->items[i].filename.str();
        if (!names.contains(name) && !SameExistingFile(source, TileTarget(ready, i)))
            tiles.push_back({source, name});
        names.insert(name);
    }
    return tiles;
}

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
    // Refused before the library is read: the main window could not show it.
    if (!Render_ViewAllowed(p.cfg, p.cfg.PreviewScale, &why))
        return Fail(error, why);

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
    if (NothingToSave(view, why))
        return false;
    QByteArray project;
    return CheckOpensAgain(QString(), project, why);
}

bool SaveProjectTo(const QString& folderIn, const QImage& view, QString* error, TProgressBar* pbar)
{
    const TBusyCursor busy(QStringLiteral("the saving of the project"));
    // The folder is taken once: whatever changes the project's or the
    // library's folder meanwhile, every file goes here and names it.
    const QString folder = CleanFolder(folderIn);
    const quint64 changes = ProjectChanges;

    QByteArray project;
    if (!CheckSave(folder, view, project, error) || !FinishInterruptedSave(folder, error))
        return false;
    // What is saved is taken now, and the library goes into its file before
    // any event can change it: the pictures, the tiles and the project file's
    // bytes (made by the checks) are those of this moment.
    const QImage mainPicture = MainImageBmp;
    const QImage mosaicPicture = view;
    const std::vector<TTileCopy> tiles = TilesToCopy(folder);
    TShortString<255> libraryRoot;
    libraryRoot.assign(LibraryRoot(folder));

    // The bar moves over the files, the tiles, the renames and the end;
    // events run before each of them.
    const int files = 4 + static_cast<int>(tiles.size());
    const int total = files + 1 + files + 1;
    int done = 0;
    auto step = [&] {
        Progress_SetValue(pbar, std::min(done++, total) * 100.0 / total);
        Progress_ProcessEvents(pbar);
    };

    TNewFiles out(folder);
    if (!out.AddLibrary(*MainTilelib, libraryRoot, error))
        return false;
    const std::pair<const char*, const QImage*> pictures[] = {{MainImageName, &mainPicture},
                                                              {MosaicPictureName, &mosaicPicture}};
    for (const auto& [name, picture] : pictures) {
        step();
        QByteArray bytes;
        if (!SafeFile_EncodePicture(*picture, "jpg", bytes, PathCombine(folder, QString::fromLatin1(name)), error) ||
            !out.AddBytes(name, bytes, error))
            return false;
    }
    step();
    if (!out.AddBytes(ProjectFileName, project, error))
        return false;
    project.clear();
    if (!tiles.empty() && !QDir().mkpath(ReadyFolder(folder)))
        return Fail(error, QStringLiteral("The folder %1 could not be created.").arg(ReadyFolder(folder)));
    for (const TTileCopy& tile : tiles) {
        step();
        if (!out.AddTileCopy(tile.Source, tile.Name, error))
            return false;
    }
    step();
    const bool committed = out.Commit(step, error);
    Progress_SetValue(pbar, 0);
    if (!committed)
        return false;

    // Unless something else became the open project meanwhile, the project
    // and its library now live in the folder.
    if (changes == ProjectChanges) {
        MainTilelib->cfg.Rootpath = libraryRoot;
        mproject->cfg.RootPath.assign(folder);
        HandEdits_Clear();
        SavedFolder = folder;
    }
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
    ++ProjectChanges;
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
    QString why;
    // A save killed in this folder is finished or undone first, so that what
    // is read is one project.
    if (QFileInfo(file).isFile() && !FinishInterruptedSave(CleanFolder(QFileInfo(file).absolutePath()), &why))
        return report(QStringLiteral("An interrupted save in its folder could not be completed.\n%1").arg(why));
    TOpenedProject opened;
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
    ++ProjectChanges;
    SavedFolder = mproject->cfg.RootPath.str(); // the folder it was opened from
    overview.CopyMainViewToOverview();
    mproject->Rendered = true;
    HandEdits_Clear();
    if (!r.Tiles.Complete())
        MessageDlg(parent, TileLoadReportText(r.Tiles), TMsgDlgType::Warning);
    return true;
}
