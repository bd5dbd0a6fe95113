/*
 * Holds the engine's global state: the current project, the two tile libraries, the good-tile
 * lists, the shared images and view options, and the application's data and user folder paths.
 * Init_FoldersAndObjects must run once before anything reads these globals, because until then the
 * object pointers are null and the paths empty. It seeds the random generator, sets up picture
 * decoding, builds and creates the folders, then allocates the objects. PathCombine joins path
 * parts with exactly one slash; Rect_Scale and Circle_RingCellCount are small geometry helpers.
 */
#include "EngineState.h"

#include "Colors.h"
#include "EngineRandom.h"
#include "GoodTileList.h"
#include "LargeObjects.h"
#include "MosaicProject.h"
#include "PictureFiles.h"
#include "TileLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cmath>
#include <numbers>

TMosaicProject* mproject = nullptr;
TRenderOption RenderOption;
TTilelib* MainTilelib = nullptr;
TTilelib* EditTilelib = nullptr;
TGoodTileList* GoodTileList = nullptr;
TGoodTileList* CellEditorTileList = nullptr;
QImage FinalMosaicBmp;
QImage OverviewBmp;
QImage MainImageOrgBmp;
QImage MainImageZoomBmp;
QImage MainImageBmp;
double MainImageScale = 0;
QImage GroupMaskBmps[8][8];
float mainformScreenScale = 0;
bool FinalMosaicRendered = false;
bool DrawFrameFlag = false;
Tpageoption PageOption;

QString AppRootDir;
QString DataDir;
QString DataTilelibsDir;
QString DataPatternsDir;
QString UserDir;
QString UserTilelibsDir;
QString UserPatternsDir;
QString UserProjectsDir;
QString UserDLCsDir;

const char* const UserDirName = "CorvalinPryx";

// For example, ("a/", "/b") gives "a/b", ("/", "x") gives "/x" and ("", "x") gives "x". An empty b
// leaves a trailing slash, as in "a/".
QString PathCombine(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    QString left = a;
    while (left.size() > 1 && left.endsWith(QLatin1Char('/')))
        left.chop(1);
    QString right = b;
    while (right.startsWith(QLatin1Char('/')))
        right.remove(0, 1);
    // A bare root is kept as is, so the result never starts with "//".
    if (left == QLatin1String("/"))
        return left + right;
    return left + QLatin1Char('/') + right;
}

namespace {

QString DocumentsFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // If the platform reports no documents folder, the user folders go under the home folder.
    if (docs.isEmpty())
        docs = QDir::homePath();
    return docs;
}

void EnsureFolder(const QString& path)
{
    QDir dir(path);
    // mkpath creates any missing parent folders as well; a failure is not reported here.
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
}

} // namespace

void Init_FoldersAndObjects()
{
    Randomize();
    Picture_SetDecodeLimits();
    Picture_UseFormatsHere();

    AppRootDir = QCoreApplication::applicationDirPath();
    // PathCombine trims this slash again, so DataDir and its children carry no trailing slash.
    if (!AppRootDir.endsWith(QLatin1Char('/')))
        AppRootDir += QLatin1Char('/');
    DataDir = PathCombine(AppRootDir, QStringLiteral("Data"));
    DataTilelibsDir = PathCombine(DataDir, QStringLiteral("Tilelibs"));
    DataPatternsDir = PathCombine(DataDir, QStringLiteral("Patterns"));

    UserDir = PathCombine(DocumentsFolder(), QString::fromLatin1(UserDirName));
    EnsureFolder(UserDir);
    UserTilelibsDir = PathCombine(UserDir, QStringLiteral("Tilelibs"));
    EnsureFolder(UserTilelibsDir);
    UserPatternsDir = PathCombine(UserDir, QStringLiteral("Patterns"));
    EnsureFolder(UserPatternsDir);
    // Unlike the other folder paths, the Projects and DLCs paths keep a trailing slash.
    UserProjectsDir = PathCombine(UserDir, QStringLiteral("Projects")) + QLatin1Char('/');
    EnsureFolder(UserProjectsDir);
    UserDLCsDir = PathCombine(UserDir, QStringLiteral("DLCs")) + QLatin1Char('/');
    EnsureFolder(UserDLCsDir);

    // The objects live until the program ends; they are never replaced. The
    // libraries' pages are touched only once tiles are put in them.
    mproject = NewLarge<TMosaicProject>();
    MainTilelib = NewZeroedLarge<TTilelib>();
    EditTilelib = NewZeroedLarge<TTilelib>();
    GoodTileList = new TGoodTileList();
    CellEditorTileList = new TGoodTileList();

    // The shared images start as null images with no pixels.
    FinalMosaicBmp = QImage();
    OverviewBmp = QImage();
    MainImageOrgBmp = QImage();
    MainImageZoomBmp = QImage();
    MainImageBmp = QImage();
    for (auto& row : GroupMaskBmps)
        for (auto& mask : row)
            mask = QImage();
}

TRectF Rect_Scale(const TRectF& rect, float factor)
{
    // Scaling every edge scales the rectangle about the origin, not about its own corner.
    return {rect.Left * factor, rect.Top * factor, rect.Right * factor, rect.Bottom * factor};
}

int32_t Circle_RingCellCount(int32_t ring, int32_t commonDivisor, double rStart, double rInc, double cellSpace)
{
    // A tangent space of zero or less holds no cells (and must not divide).
    if (!(cellSpace > 0))
        return 0;
    // Example: rStart 100, rInc 20 and ring 2 give r = 140; 2 × 140 × π ≈ 879.6, divided by a
    // cellSpace of 30 gives 29.3, truncated to 29; a commonDivisor of 4 then rounds it down to 28.
    const double r = ring * rInc + rStart;
    int32_t n = SafeTrunc(2 * r * std::numbers::pi / cellSpace);
    // A divisor below 1 leaves the count unrounded.
    if (commonDivisor >= 1)
        n = (n / commonDivisor) * commonDivisor;
    return n;
}
