// Speed of the library windows on real photos: "Add Photos" of a full
// library (2049 photos) through the editor beside the engine's batch import
// alone, run in turns; then the editor opening the saved library (browser
// choice, "Manage", first rows painted), with the thumbnail cache cold and
// warm. Times are wall times; the machine's load is printed with them.
#include "BenchEnvironment.h"
#include "AppWindows.h"
#include "LibraryBrowser.h"
#include "LibraryEditor.h"
#include "NewLibraryRules.h"

#include "EngineState.h"
#include "ThumbnailCache.h"
#include "TileLibrary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// TileCapacity photos of the shared data under names of their own: every
// photo once, then the tiles again under other names (links, no copies).
QStringList FullLibraryOfPhotos(const QString& into)
{
    const QDir data(QStringLiteral(TEST_DATA_DIR));
    QStringList sources;
    for (const char* sub : {"photos", "tiles"}) {
        const QDir dir(data.filePath(QString::fromLatin1(sub)));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
            sources << dir.filePath(name);
    }
    QStringList photos;
    for (int i = 0; i < TileCapacity && !sources.isEmpty(); ++i) {
        const QString& source = sources[i % sources.size()];
        const QString link = QDir(into).filePath(QStringLiteral("%1-%2").arg(i / sources.size()).arg(QFileInfo(source).fileName()));
        QFile::link(source, link);
        photos << link;
    }
    return photos;
}

TNewLibInputs Inputs(const QString& folder)
{
    return {QStringLiteral("bench"), folder, 66, 66, 200};
}

double EngineImport(const QStringList& photos, const QString& folder)
{
    if (!NewLib_Create(Inputs(folder), true))
        return -1;
    auto lib = std::make_unique<TTilelib>();
    lib->LoadTilelib(Tilelib_DatFile(folder));
    QElapsedTimer t;
    t.start();
    const int added = lib->AddImgFiles(photos, nullptr);
    const double s = t.elapsed() / 1000.0;
    return added == photos.size() ? s : -1;
}

// The program's windows, made in main.
AppWindows* Windows = nullptr;

double EditorImport(const QStringList& photos, const QString& folder)
{
    if (!NewLib_Create(Inputs(folder), true))
        return -1;
    Windows->libraryEditor->LibraryLoaded();
    Windows->libraryEditor->show();
    QElapsedTimer t;
    t.start();
    Windows->libraryEditor->AddPhotos(photos);
    const double s = t.elapsed() / 1000.0;
    Windows->libraryEditor->hide();
    return EditTilelib->Count == photos.size() ? s : -1;
}

// From the browser's choice to the editor's first rows on the screen.
double OpenEditor(const QString& folder)
{
    Windows->libraryBrowser->FillLists();
    Windows->libraryBrowser->show();
    auto* names = Windows->libraryBrowser->findChild<QListWidget*>(QStringLiteral("ListBox1"));
    auto* paths = Windows->libraryBrowser->findChild<QListWidget*>(QStringLiteral("ListBox1_fullname"));
    int row = -1;
    for (int i = 0; i < paths->count(); ++i)
        if (paths->item(i)->text() == folder)
            row = i;
    names->setCurrentRow(-1);
    QElapsedTimer t;
    t.start();
    names->setCurrentRow(row);
    Windows->libraryBrowser->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
    QApplication::processEvents();
    Windows->libraryEditor->grab();
    const double ms = t.nsecsElapsed() / 1e6;
    Windows->libraryEditor->hide();
    return EditTilelib->Count == TileCapacity ? ms : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const TBenchEnvironment environment;
    QApplication app(argc, argv);
    int runs = 2;
    if (argc > 2 && QByteArray(argv[1]) == "--runs")
        runs = std::max(1, atoi(argv[2]));
    AppWindows windows;
    Windows = &windows;

    QTemporaryDir linked;
    const QStringList photos = FullLibraryOfPhotos(linked.path());
    std::printf("Photos: %lld, tiles of 66 x 66, %d runs each in turns; load before: %s\n",
                static_cast<long long>(photos.size()), runs, qPrintable(LoadAverage()));
    if (photos.size() != TileCapacity) {
        std::printf("The shared photos were not found.\n");
        return 1;
    }

    std::vector<double> engine, editor;
    QString lastEditorLib;
    for (int r = 0; r < runs; ++r) {
        const QString a = PathCombine(UserTilelibsDir, QStringLiteral("engine%1").arg(r));
        engine.push_back(EngineImport(photos, a));
        QDir(a).removeRecursively();
        const QString b = PathCombine(UserTilelibsDir, QStringLiteral("editor%1").arg(r));
        editor.push_back(EditorImport(photos, b));
        if (!lastEditorLib.isEmpty())
            QDir(lastEditorLib).removeRecursively();
        lastEditorLib = b;
        std::printf("run %d: engine batch import %.2f s, editor \"Add Photos\" %.2f s\n", r + 1, engine.back(),
                    editor.back());
    }
    std::printf("Add Photos of %d photos: engine %.2f s, editor %.2f s (median), editor / engine %.2f\n",
                TileCapacity, Median(engine), Median(editor), Median(editor) / Median(engine));

    // The editor's library saved, then opened as a user opens it.
    Windows->libraryEditor->SaveChangesClicked();
    SharedThumbnails().Clear();
    const double cold = OpenEditor(lastEditorLib);
    const double warm = OpenEditor(lastEditorLib);
    std::printf("Opening the editor on %d tiles, first rows painted: %.0f ms (thumbnails cold), %.0f ms (warm)\n",
                TileCapacity, cold, warm);
    std::printf("Load after: %s\n", qPrintable(LoadAverage()));
    return 0;
}
