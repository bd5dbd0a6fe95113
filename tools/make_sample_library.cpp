// Builds the sample tile library from the photos of resources/sample_library
// with the library's own import, and packs the library folder into the
// archive that the program unpacks at its first start.
//
//   make_sample_library <photo folder> <library folder> <archive>
//
// The library folder is made afresh; the photos are imported one at a time in
// file-name order, so the same photos give the same library.
#include "TileLibrary.h"
#include "ToolSupport.h"
#include "ZipPackage.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

TtileLibCfg SampleCfg(const QString& folder)
{
    TtileLibCfg cfg = Tilelib_DefaultCfg();
    cfg.Rootpath.assign(folder + QLatin1Char('/'));
    cfg.name.assign(QStringLiteral("photo sample"));
    cfg.brand.assign(QStringLiteral("N/A"));
    cfg.Widthf = 8.5f;
    cfg.Heightf = 8.5f;
    cfg.SizeUnit = 2; // mm
    cfg.DPI = 200;
    cfg.widthPx = 66;
    cfg.heightPx = 66;
    cfg.shape = 0;
    return cfg;
}

} // namespace

int main(int argc, char** argv)
{
    Tool_UseOffscreenPlatform();
    QGuiApplication app(argc, argv);
    if (argc != 4)
        return Tool_Fail(QStringLiteral("usage: make_sample_library <photo folder> <library folder> <archive>"));
    const QString photos = QString::fromLocal8Bit(argv[1]);
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString archive = QString::fromLocal8Bit(argv[3]);

    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder + QStringLiteral("/source")) || !QDir().mkpath(folder + QStringLiteral("/ready")))
        return Tool_Fail(QStringLiteral("cannot create %1").arg(folder));

    // The library holds 66.7 MB of tile records: too large for the stack.
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    lib->cfg = SampleCfg(folder);

    QStringList names = QDir(photos).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::NoSort);
    names.sort(); // plain code-point order, whatever the build machine's locale
    if (names.isEmpty())
        return Tool_Fail(QStringLiteral("no photos in %1").arg(photos));
    for (const QString& name : names) {
        QString error;
        if (!lib->AddImgFile2(QDir(photos).filePath(name), &error))
            return Tool_Fail(QStringLiteral("%1: %2").arg(name, error));
    }
    QString error;
    if (!lib->SaveTilelib(&error) || !lib->BuildPreview(&error))
        return Tool_Fail(error);

    QDir().mkpath(QFileInfo(archive).absolutePath());
    const QString made = archive + QStringLiteral(".new");
    if (!Zip_CreateFromFolder(made, folder, &error))
        return Tool_Fail(error);
    std::printf("%s: %d tiles\n", qPrintable(archive), int(lib->Count));
    return Tool_ReplaceIfChanged(made, archive) ? 0 : 1;
}
