// Program start-up: the starter files in the user data folder over several
// runs, the unzip window's progress, and the project named on the command line.
#include "EngineState.h"
#include "MessageDialogs.h"
#include "StartUp.h"
#include "TileLibrary.h"
#include "Unzipper.h"
#include "ZipPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString UserFile(const QString& relative)
{
    return PathCombine(UserDir, relative);
}

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteText(const QString& file, const QByteArray& text)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(file);
    f.write(text);
}

// An empty user data folder with its four sub-folders, as a first start
// leaves it before the starter files are written.
void ResetUserFolder()
{
    QDir(UserDir).removeRecursively();
    for (const QString& dir : {UserDir, UserTilelibsDir, UserPatternsDir, UserProjectsDir, UserDLCsDir})
        ASSERT_TRUE(QDir().mkpath(dir));
}

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetUserFolder();
        unzipper = std::make_unique<Unzipper>();
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType type, QMessageBox::StandardButtons) {
            messages.append(text);
            types.push_back(type);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        unzipper.reset();
    }

    TStarterReport Unpack() { return UnpackStarterFiles(TStarterWindows{nullptr, unzipper.get(), nullptr}); }

    std::unique_ptr<Unzipper> unzipper;
    QStringList messages;
    std::vector<TMsgDlgType> types;
};

// One start of the program on a user data folder prepared by the case.
struct RunCase {
    const char* name;
    bool startedBefore;             // a complete start ran first
    std::function<void()> prepare;  // then this changes the folder
    bool manualWritten, libraryUnpacked, patternsUnpacked;
    std::function<void()> check;    // extra expectations after the start
};

// Tests are listed by the case's name, not by the bytes of the record.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartUpRuns : public StartUpTest, public ::testing::WithParamInterface<RunCase> {};

const QString& PatternProbe()
{
    static const QString p = PathCombine(UserPatternsDir, QStringLiteral("20_Ellipse.pat"));
    return p;
}

std::vector<RunCase> RunCases()
{
    const auto library = [] { return PathCombine(UserTilelibsDir, QStringLiteral("DefaultSample")); };
    const auto libraryZip = [] { return PathCombine(UserTilelibsDir, QStringLiteral("DefaultSample.zip")); };
    const auto otherPattern = [] { return PathCombine(UserPatternsDir, QStringLiteral("10_Rectangle.pat")); };
    return {
        {"FirstRun", false, [] {}, true, true, true,
         [=] {
             // The manual is the embedded one, byte for byte.
             EXPECT_EQ(ReadAll(UserFile(QStringLiteral("Velkhelp.pdf"))), ReadAll(QStringLiteral(":/Resource_3")));
             EXPECT_TRUE(ReadAll(UserFile(QStringLiteral("Velkhelp.pdf"))).startsWith("%PDF"));
             EXPECT_TRUE(QFileInfo(libraryZip()).isFile());
             EXPECT_TRUE(QFileInfo(UserFile(QStringLiteral("Patterns.zip"))).isFile());
             // The unpacked library is a library folder the engine loads.
             auto lib = std::make_unique<TTilelib>();
             ASSERT_TRUE(lib->LoadTilelib(Tilelib_DatFile(library())));
             EXPECT_EQ(lib->Count, 131);
             EXPECT_EQ(lib->cfg.name.str(), QStringLiteral("photo sample"));
             EXPECT_EQ(lib->cfg.brand.str(), QStringLiteral("N/A"));
             EXPECT_EQ(lib->cfg.widthPx, 66);
             EXPECT_EQ(lib->cfg.heightPx, 66);
             EXPECT_FLOAT_EQ(lib->cfg.Widthf, 8.5f);
             EXPECT_EQ(lib->cfg.SizeUnit, 2);
             EXPECT_FLOAT_EQ(lib->cfg.DPI, 200);
             EXPECT_TRUE(QFileInfo(lib->GetFullName(130)).isFile());
             EXPECT_TRUE(QFileInfo(lib->GetsourceName(0)).isFile());
             EXPECT_TRUE(QFileInfo(Tilelib_PreviewFile(library())).isFile());
             EXPECT_EQ(QFileInfo(PatternProbe()).size(), 2832);
             EXPECT_EQ(QDir(UserPatternsDir).entryList({QStringLiteral("*.pat")}, QDir::Files).size(), 16);
             EXPECT_EQ(QDir(UserPatternsDir).entryList({QStringLiteral("*.pat.jpg")}, QDir::Files).size(), 16);
         }},
        {"SecondRunUnpacksNothing", true,
         [=] {
             WriteText(otherPattern(), "edited");
             WriteText(libraryZip(), "stale");
         },
         false, false, false,
         [=] {
             EXPECT_EQ(ReadAll(otherPattern()), QByteArray("edited"));
             // The archives are written again at every start.
             EXPECT_EQ(ReadAll(libraryZip()), ReadAll(QStringLiteral(":/Resource_1")));
         }},
        {"LibraryFolderDeleted", true, [=] { QDir(library()).removeRecursively(); }, false, true, false,
         [=] { EXPECT_EQ(Tilelib_ReadCount(Tilelib_DatFile(library())), 131); }},
        {"PatternDeleted", true,
         [=] {
             QFile::remove(PatternProbe());
             WriteText(otherPattern(), "edited");
         },
         false, false, true,
         [=] {
             EXPECT_TRUE(QFileInfo(PatternProbe()).isFile());
             // The whole pattern archive is unpacked, replacing files of the same names.
             EXPECT_EQ(QFileInfo(otherPattern()).size(), 2832);
         }},
        {"EditedManualKept", true, [] { WriteText(UserFile(QStringLiteral("Velkhelp.pdf")), "my own notes"); },
         false, false, false,
         [] { EXPECT_EQ(ReadAll(UserFile(QStringLiteral("Velkhelp.pdf"))), QByteArray("my own notes")); }},
    };
}

} // namespace

TEST_P(StartUpRuns, WritesAndUnpacksWhatIsMissing)
{
    const RunCase& c = GetParam();
    if (c.startedBefore) {
        const TStarterReport first = Unpack();
        ASSERT_TRUE(first.Errors.isEmpty()) << qPrintable(first.Errors.join('\n'));
    }
    c.prepare();
    const TStarterReport report = Unpack();
    EXPECT_TRUE(report.Errors.isEmpty()) << qPrintable(report.Errors.join('\n'));
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('\n'));
    EXPECT_EQ(report.ManualWritten, c.manualWritten);
    EXPECT_EQ(report.LibraryUnpacked, c.libraryUnpacked);
    EXPECT_EQ(report.PatternsUnpacked, c.patternsUnpacked);
    EXPECT_FALSE(unzipper->isVisible()) << "the unzip window is closed at the end";
    c.check();
}

INSTANTIATE_TEST_SUITE_P(StartUp, StartUpRuns, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// A step that fails is reported, and the other steps still run.
TEST_F(StartUpTest, FailedStepIsReportedAndTheOthersRun)
{
    // The library folder's place is taken by a file: its archive cannot be written.
    ASSERT_TRUE(QDir(UserTilelibsDir).removeRecursively());
    WriteText(UserTilelibsDir, "not a folder");

    const TStarterReport report = Unpack();
    ASSERT_EQ(messages.size(), 1) << qPrintable(messages.join('\n'));
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The sample tile library could not be written."))) << qPrintable(messages[0]);
    EXPECT_EQ(types[0], TMsgDlgType::Error);
    EXPECT_EQ(report.Errors, messages);
    EXPECT_FALSE(report.LibraryUnpacked);
    EXPECT_TRUE(report.ManualWritten);
    EXPECT_TRUE(report.PatternsUnpacked);
    EXPECT_TRUE(QFileInfo(PatternProbe()).isFile());
}

TEST_F(StartUpTest, ResourcesAreFoundByName)
{
    for (const char* name : {"Resource_1", "Resource_2", "Resource_3", "pngimage_1", "pngimage_2", "pngimage_3"}) {
        SCOPED_TRACE(name);
        EXPECT_GT(QFileInfo(StarterResourcePath(name)).size(), 1000);
    }
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(QImage(SamplePictureResource(n)).isNull()) << n;

    QTemporaryDir tmp;
    QString error;
    EXPECT_FALSE(WriteResourceFile(QStringLiteral(":/Resource_9"), tmp.filePath(QStringLiteral("x")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Resource_9"))) << qPrintable(error);
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("x"))));
}

TEST(UnzipWindow, Frame)
{
    Unzipper w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Package Extract"));
    EXPECT_EQ(w.Label_file()->text(), QStringLiteral("name"));
    EXPECT_EQ(w.lb_progress()->text(), QStringLiteral("0"));
    EXPECT_TRUE(ShowsItsControlsWhole(&w));
    // The bar runs across the window below the two texts.
    const QRect bar = w.ProgressBar1()->geometry();
    EXPECT_GT(bar.width(), 0.8 * w.width());
    EXPECT_GT(bar.top(), w.lb_progress()->geometry().bottom());
    EXPECT_GT(w.lb_progress()->geometry().top(), w.Label_file()->geometry().bottom());
}

// The progress text counts the entries begun up to N of N with the name of
// the entry being written, and shows "-/-" once the unpacking is over.
TEST(UnzipWindow, ProgressCountsEntriesAndEnds)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath(QStringLiteral("src/ready"));
    WriteText(tmp.filePath(QStringLiteral("src/ready/big.dat")), QByteArray(700000, 'x'));
    WriteText(tmp.filePath(QStringLiteral("src/small.txt")), "s");
    const QString zip = tmp.filePath(QStringLiteral("p.zip"));
    ASSERT_TRUE(Zip_CreateFromFolder(zip, tmp.filePath(QStringLiteral("src"))));

    Unzipper window;
    window.StartProgress(Zip_EntryCount(zip));
    QStringList texts;
    ASSERT_TRUE(Zip_ExtractAll(zip, tmp.filePath(QStringLiteral("a")), [&](const QString& name, qint64 pos) {
        window.OnZipProgressEvent(name, pos);
        if (texts.isEmpty() || texts.last() != window.lb_progress()->text())
            texts.append(window.lb_progress()->text());
        EXPECT_EQ(window.ProgressBar1()->value(), window.Progress.Begun);
    }));
    // The big entry reports several times but counts once.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("1/3   "), QStringLiteral("2/3   big.dat"),
                                  QStringLiteral("3/3   small.txt")}));
    EXPECT_EQ(window.ProgressBar1()->maximum(), 3);

    // UnzipPackage drives the program's unzip window the same way and ends it.
    Unzipper shown;
    EXPECT_TRUE(UnzipPackage(zip, tmp.filePath(QStringLiteral("b")), &shown));
    EXPECT_EQ(shown.Progress.Begun, 3);
    EXPECT_EQ(shown.lb_progress()->text(), QStringLiteral("-/-"));
    EXPECT_EQ(shown.ProgressBar1()->value(), 0);
    EXPECT_EQ(shown.ProgressBar1()->maximum(), 3);
    EXPECT_TRUE(QFileInfo(tmp.filePath(QStringLiteral("b/ready/big.dat"))).isFile());

    // A missing archive is nothing to do; a damaged one is an error.
    EXPECT_TRUE(UnzipPackage(tmp.filePath(QStringLiteral("none.zip")), tmp.filePath(QStringLiteral("c")), &shown));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("c"))));
    WriteText(tmp.filePath(QStringLiteral("junk.zip")), "not an archive");
    QString error;
    EXPECT_FALSE(UnzipPackage(tmp.filePath(QStringLiteral("junk.zip")), tmp.filePath(QStringLiteral("c")), &shown, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(StartUp, CommandLineProjectMustNameAnExistingFile)
{
    QTemporaryDir tmp;
    const QString project = tmp.filePath(QStringLiteral("My Project.prj"));
    WriteText(project, "x");
    struct Case {
        const char* what;
        QStringList args;
        bool expected;
    } cases[] = {
        {"no argument", {QStringLiteral("corvalinpryx")}, false},
        {"existing file", {QStringLiteral("corvalinpryx"), project}, true},
        {"missing file", {QStringLiteral("corvalinpryx"), tmp.filePath(QStringLiteral("none.prj"))}, false},
        {"folder", {QStringLiteral("corvalinpryx"), tmp.path()}, false},
        {"empty", {QStringLiteral("corvalinpryx"), QString()}, false},
        {"second argument only", {QStringLiteral("corvalinpryx"), QStringLiteral("-x"), project}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString path = QStringLiteral("unchanged");
        EXPECT_EQ(CommandLineProject(c.args, &path), c.expected);
        EXPECT_EQ(path, c.expected ? project : QStringLiteral("unchanged"));
    }
}
