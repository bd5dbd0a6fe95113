// Packs the files of a folder into a ZIP archive, entries relative to the
// folder; the build packs the sample patterns this way.
//
//   make_zip <folder> <archive>
#include "ToolSupport.h"
#include "ZipPackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return Tool_Fail(QStringLiteral("usage: make_zip <folder> <archive>"));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString archive = QString::fromLocal8Bit(argv[2]);
    if (!QFileInfo(folder).isDir())
        return Tool_Fail(QStringLiteral("%1 is no folder").arg(folder));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    const QString made = archive + QStringLiteral(".new");
    QString error;
    if (!Zip_CreateFromFolder(made, folder, &error))
        return Tool_Fail(error);
    return Tool_ReplaceIfChanged(made, archive) ? 0 : 1;
}
