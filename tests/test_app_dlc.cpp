// The content manager: the content list and its reader, the transfers from
// the maker's server with their checks, and packages installed into the user
// data folder and the wizard's lists. The server is a small one of the test
// on 127.0.0.1.
#include "AppUnderTest.h"
#include "StartScreen.h"
#include "DlcList.h"
#include "Downloader.h"
#include "EngineState.h"
#include "GroutColor.h"
#include "IniText.h"
#include "LocalHttpServer.h"
#include "MainWindow.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "NewProjectWizard.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "TileLibrary.h"
#include "ZipPackage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace {

// The path of the content list on the test's server. Each package is served in the same folder
// (see PackagePath), and the refused-package test accepts any request ending in this path as the
// list's own.
const char* const ListPath = "/dlc/vlrn3/cld.txt";

QString PackagePath(const QString& content)
{
    return QStringLiteral("/dlc/vlrn3/") + content;
}

// One item of a content list as ListText writes it. The name is shown in the list box, the content
// is the file name on the server and in the content folder, the size is what a download is checked
// against, and the target is a folder below the user folder.
struct Package {
    const char* name;
    QByteArray content;
    qint64 size;
    const char* target;
};

// A content list of the given version naming the packages in order.
QByteArray ListText(int version, const std::vector<Package>& packages)
{
    // Writes the list with CRLF line ends, the way Dlc_ReadList reads it. For example, version 1
    // with {"A", "a.zip", 10, "OTHER"} gives
    // "[Main]\r\nver=1\r\nCount=1\r\n[Item0]\r\nname=A\r\ncontent=a.zip\r\nsize=10\r\ntarget=OTHER\r\n".
    QByteArray text = "[Main]\r\nver=" + QByteArray::number(version) + "\r\nCount=" +
                      QByteArray::number(qsizetype(packages.size())) + "\r\n";
    // Sections are numbered from 0, matching Count. The reader takes Item0 up to Item(Count-1), so
    // the count must equal the number of sections written.
    for (size_t i = 0; i < packages.size(); ++i) {
        const Package& p = packages[i];
        text += "[Item" + QByteArray::number(qsizetype(i)) + "]\r\nname=" + p.name + "\r\ncontent=" + p.content +
                "\r\nsize=" + QByteArray::number(p.size) + "\r\ntarget=" + p.target + "\r\n";
    }
    return text;
}

// An archive of the files under folder.
QByteArray ZipOf(const QString& folder)
{
    // The temporary folder and the archive in it are deleted when this function returns, so the
    // bytes are read before that.
    QTemporaryDir tmp;
    const QString zip = tmp.filePath(QStringLiteral("p.zip"));
    QString error;
    // EXPECT rather than ASSERT: gtest's ASSERT macros can only be used in functions returning
    // void, and this one returns the archive.
    EXPECT_TRUE(Zip_CreateFromFolder(zip, folder, &error)) << error.toStdString();
    return ReadFileBytes(zip);
}

// An archive with entries written as named, "../" and all; stored, not
// compressed, when store is set, so that an entry's bytes can be found in it.
QByteArray RawZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries, bool store = false)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("raw.zip"));
    int code = 0;
    // ZIP_TRUNCATE starts an empty archive even if the path exists. On failure z is null and code
    // holds libzip's error.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        // The extra byte keeps the allocation from being zero bytes when an entry is empty.
        // malloc(0) may return null.
        void* data = malloc(size_t(bytes.size()) + 1);
        memcpy(data, bytes.constData(), size_t(bytes.size()));
        // The last argument passes the buffer to libzip, which frees it with the source. That is
        // why data is never freed here.
        zip_source_t* src = zip_source_buffer(z, data, zip_uint64_t(bytes.size()), 1);
        // libzip keeps the name as written, so a "../" entry stays in the archive for the escape
        // test. ZIP_FL_OVERWRITE replaces an earlier entry of the same name instead of failing,
        // and a negative index means the add failed.
        const zip_int64_t index = zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE);
        EXPECT_GE(index, 0) << name.constData();
        if (store) {
            // A stored entry keeps its bytes as given. This lets the damaged-entry test find its
            // marker text in the archive and change one byte, which no longer matches the entry's
            // recorded checksum.
            EXPECT_EQ(zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
    }
    // Nothing is on disk until zip_close writes the archive. A nonzero result means no usable
    // file.
    EXPECT_EQ(zip_close(z), 0);
    return ReadFileBytes(path);
}

// A library file of the given name that the wizard reads: the header and
// one tile record with its enable byte (files of fewer records than the
// program writes are read as well). The tile pictures do not matter here.
QByteArray LibraryFile(const QByteArray& name)
{
    // Built once per run and reused. An empty library is saved by the program itself, and its file
    // is cut to the first 800 + 32556 + 1 bytes.
    static const QByteArray empty = [] {
        QTemporaryDir tmp;
        EXPECT_TRUE(EmptyLibraryIn(tmp.path())->SaveTilelib());
        return ReadFileBytes(Tilelib_DatFile(tmp.path())).left(800 + 32556 + 1);
    }();
    // A copy, so that writing the name leaves the shared bytes unchanged for later calls.
    QByteArray file = empty;
    // The name: a length byte at 512 and the text after it.
    file[512] = char(name.size());
    // Overwrites exactly name.size() bytes, so the file keeps its length. For "MyLib"-style names,
    // the bytes from 513 on are replaced in place.
    file.replace(513, name.size(), name);
    return file;
}

// The user's own library "MyLib" of 30 tiles in the user's library folder.
QString MakeUsersLibrary()
{
    // Returns the folder, whose files the ask-first tests snapshot with FilesUnder and compare
    // after each install.
    const QString folder = PathCombine(UserTilelibsDir, QStringLiteral("MyLib"));
    // Removed first, so leftovers from an earlier run cannot add files to the snapshot.
    QDir(folder).removeRecursively();
    // This is the same place as the package's "MyLib/imagelib.dat": the question text names
    // Tilelibs/MyLib/imagelib.dat among the files replaced.
    EXPECT_TRUE(WriteFileMakingFolders(Tilelib_DatFile(folder), LibraryFile("the user's library")));
    // Tiles t0 to t29. The package brings t0 to t3, so four tiles and the library file overlap
    // (the five files of the question), and 26 tiles are the user's alone and must survive any
    // install.
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(WriteFileMakingFolders(PathCombine(folder, QStringLiteral("ready/t%1.jpg").arg(i)),
                             "the user's tile " + QByteArray::number(i)));
    return folder;
}

// A package of a library "MyLib" of 4 tiles.
std::vector<std::pair<QByteArray, QByteArray>> MyLibPackage(const QByteArray& last = "the package's tile 3")
{
    // Every path starts with the six characters "MyLib/", which the ask-first test strips with
    // mid(6) to get paths inside the library folder. last lets the damaged-entry test put findable
    // text in the final entry.
    return {{"MyLib/imagelib.dat", LibraryFile("the package's library")},
            {"MyLib/ready/t0.jpg", "the package's tile 0"},
            {"MyLib/ready/t1.jpg", "the package's tile 1"},
            {"MyLib/ready/t2.jpg", "the package's tile 2"},
            {"MyLib/ready/t3.jpg", last}};
}

// A package of one pattern file (and its preview) named name.
QByteArray PatternPackage(const QString& name)
{
    // The package holds two files at its top level: the program's hexagon pattern copied under
    // name, and its preview copied under name plus ".jpg".
    QTemporaryDir src;
    // An empty suffix is the pattern file itself, ".jpg" its preview.
    for (const QString& suffix : {QString(), QStringLiteral(".jpg")})
        EXPECT_TRUE(QFile::copy(PathCombine(SourceDir(), QStringLiteral("resources/patterns/60_hexagon.pat") + suffix),
                                src.filePath(name + suffix)));
    return ZipOf(src.path());
}

// A package of the sample tile library in the folder folderName.
QByteArray LibraryPackage(const QString& folderName)
{
    // The sample library resource is written out as a zip, unpacked into src/folderName, and src
    // is zipped again. The package's top entry is therefore the folder, which decides the library
    // folder's name once installed.
    QTemporaryDir tmp;
    const QString sample = tmp.filePath(QStringLiteral("sample.zip"));
    QString error;
    EXPECT_TRUE(WriteResourceFile(StarterResourcePath(Resource_SampleLibrary), sample, &error)) << error.toStdString();
    EXPECT_TRUE(Zip_ExtractAll(sample, tmp.filePath(QStringLiteral("src/") + folderName), {}, &error))
        << error.toStdString();
    return ZipOf(tmp.filePath(QStringLiteral("src")));
}

// A library "name" of tiles of one colour each, in folder.
void MakeSolidLibrary(const QString& folder, const QString& name, const std::vector<TAlphaColor>& colours)
{
    // One 64 by 64 PNG per colour, in a folder deleted on return, after the library has taken the
    // images in.
    QTemporaryDir photos;
    QStringList files;
    for (size_t i = 0; i < colours.size(); ++i) {
        files << photos.filePath(QStringLiteral("c%1.png").arg(i));
        ASSERT_TRUE(SolidImage(64, 64, colours[i]).save(files.back()));
    }
    // An empty library in folder, named and filled here, then saved with its preview so that the
    // wizard can list it.
    const std::unique_ptr<TTilelib> lib = EmptyLibraryIn(folder, 40);
    lib->cfg.name.assign(name);
    // Every file must be added. The grout-colour check later expects the tile numbered i to be of
    // colours[i].
    ASSERT_EQ(lib->AddImgFiles(files, nullptr), int(files.size()));
    ASSERT_TRUE(lib->SaveTilelib());
    ASSERT_TRUE(lib->BuildPreview());
}

// The lines of the content list box, each "name...............   state", with the state "Not
// Downloaded" or "Ready" in these tests.
QStringList ListLines(const QWidget& w)
{
    QStringList lines;
    const QListWidget* list = w.findChild<QListWidget*>(QStringLiteral("ListBox1"));
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// The lines of one of the wizard's list widgets, found by object name in the program's wizard
// window.
QStringList WizardList(const char* name)
{
    QStringList out;
    const QListWidget* list = App().wizard->findChild<QListWidget*>(QString::fromLatin1(name));
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Files in the content folder other than the lists.
QStringList ContentFiles()
{
    // All files directly in the content folder, hidden ones included so that a dot-named leftover
    // would show, sorted by name so that lists compare in order.
    return QDir(UserDLCsDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Each test gets its own local server and its own content manager w. Every message dialog goes to
// a handler that records its text and answers it without showing anything.
class DlcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The content folder and the OTHER target folder start empty, so that files left by an
        // earlier test cannot make a package look downloaded or installed.
        QDir(UserDLCsDir).removeRecursively();
        QDir(PathCombine(UserDir, QStringLiteral("OTHER"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(UserDLCsDir));
        // Addresses of the list and packages are built from this base, which points at this test's
        // server.
        SetServerAddress(server.Base());
        // A dialog without a Yes button is a notice and gets Ok. A question first runs onQuestion,
        // then gets answer, which defaults to Yes.
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons buttons) {
            messages.append(text);
            if (!buttons.testFlag(QMessageBox::Yes))
                return QMessageBox::Ok;
            if (onQuestion)
                onQuestion();
            return answer;
        });
        // No time limits: an answer that comes is waited for, however slow
        // the machine. The tests of a stalled server set their own.
        w.ListTimeouts = {0, 0};
        w.PackageTimeouts = {0, 0};
    }
    void TearDown() override
    {
        // The handler's lambda captures this, so it is removed before the fixture is destroyed.
        SetMessageDlgHandler(nullptr);
        // Removed after each test, so that the next test does not start with it.
        QFile::remove(InstallationSettingsFile());
    }

    QString Local(const QString& name) const { return PathCombine(UserDLCsDir, name); }
    // Setting the current row selects the package. The labels then show its state here and on the
    // server, as the install test checks right after a Select.
    void Select(int row) { shown->findChild<QListWidget*>(QStringLiteral("ListBox1"))->setCurrentRow(row); }
    QString Label(const char* name) { return shown->findChild<QLabel*>(QString::fromLatin1(name))->text(); }

    // Offers one package of the given archive for the target, chosen in the list.
    void OfferPackage(const QByteArray& archive, const char* target)
    {
        // The listed size is the archive's own size, so the download's size check passes.
        server.Set(QString::fromLatin1(ListPath), ListText(1, {{"My library", "mylib.zip", archive.size(), target}}));
        server.Set(PackagePath(QStringLiteral("mylib.zip")), archive);
        // Fetches the list from the server and fills the list box. Then row 0 is selected.
        w.LoadDlcList();
        Select(0);
        // Cleared, so that a test sees only the messages of its install.
        messages.clear();
    }
    // The install button, the same one the start-window test clicks.
    void Install() { shown->findChild<QPushButton*>(QStringLiteral("Button2"))->click(); }

    struct TwoPackages {
        QByteArray patterns;
        QByteArray library;
    };
    // Offers "Hexagons", a package of a pattern file named pattern, and
    // "Stones", one of the sample library in the folder library.
    TwoPackages OfferPatternAndLibrary(const QString& pattern, const QString& library)
    {
        // Both archives are built first, so that the list can give each package's exact size.
        const TwoPackages p{PatternPackage(pattern), LibraryPackage(library)};
        server.Set(QString::fromLatin1(ListPath),
                   ListText(1, {{"Hexagons", "hex.zip", p.patterns.size(), "Patterns"},
                                {"Stones", "stones.zip", p.library.size(), "Tilelibs"}}));
        server.Set(PackagePath(QStringLiteral("hex.zip")), p.patterns);
        server.Set(PackagePath(QStringLiteral("stones.zip")), p.library);
        return p;
    }

    // Declared before w, so the server exists before the content manager, and w is destroyed
    // first.
    TLocalHttpServer server;
    Downloader w;
    // The window the helpers read: w, or the program's own content manager.
    Downloader* shown = &w;
    QStringList messages;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Runs inside the question, before the answer returns. This lets a test change files while the
    // install waits.
    std::function<void()> onQuestion; // runs while a question is open
};

} // namespace

TEST(IniText, ReadsTheListAsWritten)
{
    // Keys before any section are dropped, sections and keys match regardless of case, the first
    // "=" splits a line, and spaces around a value are trimmed. Quotes and backslashes are kept as
    // text, and lines may end in LF or CRLF.
    const TIniText ini(QByteArray("; comment\r\nlost=before any section\r\n[Main]\r\nver = 3\r\nCount=2\r\n"
                                  "\r\n[item0]\r\nNAME=Stones, pebbles and sand\r\ncontent=a=b.zip\r\n"
                                  "size=0x10\r\nsize=99\r\n[Item1]\nname=  spaced  \nsize=12abc\nneg=-5\n"
                                  "huge=4294967296\nquote=\"x\"\nback=c:\\dlc\\\n"));
    struct Case {
        const char* section;
        const char* key;
        const char* text; // nullptr: missing, the default comes back
    };
    // A null text means the key is missing. HasKey must be false, and ReadString must return the
    // default "NA".
    const Case texts[] = {
        {"main", "VER", "3"},
        {"Item0", "name", "Stones, pebbles and sand"}, // commas are text
        {"Item0", "content", "a=b.zip"},               // the first "=" splits
        {"Item1", "name", "spaced"},
        {"Item1", "quote", "\"x\""},
        {"Item1", "back", "c:\\dlc\\"},
        {"Item1", "target", nullptr},
        {"Main", "lost", nullptr},
        {"Item2", "name", nullptr},
    };
    for (const Case& c : texts) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const QString s = QString::fromLatin1(c.section), k = QString::fromLatin1(c.key);
        // Only present keys report true, so each case checks the key's existence as well as its
        // text.
        EXPECT_EQ(ini.HasKey(s, k), c.text != nullptr);
        EXPECT_EQ(ini.ReadString(s, k, QStringLiteral("NA")), c.text ? QString::fromLatin1(c.text) : QStringLiteral("NA"));
    }
    struct Number {
        const char* section;
        const char* key;
        int value;
    };
    // "0x10" reads as 16, so hex is accepted. Of two size keys, the first wins. "12abc" is not a
    // whole number, and 4294967296 is beyond int, so both give the default -1, as a missing key
    // does.
    const Number numbers[] = {
        {"Main", "ver", 3}, {"Item0", "size", 16}, // the first of two keys counts
        {"Item1", "size", -1},                      // not a number
        {"Item1", "neg", -5},  {"Item1", "huge", -1}, {"Item1", "missing", -1},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(std::string(n.section) + "/" + n.key);
        EXPECT_EQ(ini.ReadInteger(QString::fromLatin1(n.section), QString::fromLatin1(n.key), -1), n.value);
    }
}

TEST(IniText, RefusesWhatIsNoSmallFile)
{
    QTemporaryDir tmp;
    // Filled first, so the test can show that a failed load leaves nothing of the old contents.
    TIniText ini(QByteArray("[Main]\nver=1\n"));
    QString error;
    // A folder is refused even though it is under the size limit.
    EXPECT_FALSE(ini.LoadFile(tmp.path(), 1000, &error)) << "a folder";
    EXPECT_FALSE(ini.HasKey(QStringLiteral("Main"), QStringLiteral("ver"))) << "nothing is kept from before";
    const QString big = tmp.filePath(QStringLiteral("big.ini"));
    // The file is 13 bytes of list plus 2000 bytes of comment, 2013 in all. A limit of 1000
    // refuses it with a message about "larger", and a limit of 4000 reads it.
    ASSERT_TRUE(WriteFileMakingFolders(big, "[Main]\nver=1\n" + QByteArray(2000, ';')));
    EXPECT_FALSE(ini.LoadFile(big, 1000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("larger"))) << error.toStdString();
    EXPECT_TRUE(ini.LoadFile(big, 4000, &error));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("MAIN"), QStringLiteral("Ver"), 0), 1);
}

TEST(DlcList, PackagesFromTheList)
{
    // The maker's base address. Each package's URL is this base plus "dlc/vlrn3/" plus the content
    // name, percent-encoded.
    const TMakerServer server = MakerServerFrom(QStringLiteral("https://dl.example.org/maker/"));
    const QByteArray text = "[Main]\nver=2\nCount=9\n"
                            "[Item0]\nname=Stones\ncontent=stones.zip\nsize=100\ntarget=tilelibs\n"
                            "[Item1]\ncontent=more.zip\nsize=5\n"
                            "[Item2]\nname=Up\ncontent=../evil.zip\nsize=5\ntarget=Patterns\n"
                            "[Item3]\nname=Sub\ncontent=sub/evil.zip\nsize=5\n"
                            "[Item4]\nname=List\ncontent=DLC.LST\nsize=5\n"
                            "[Item5]\nname=Into lists\ncontent=x.zip\nsize=5\ntarget=DLCs\n"
                            "[Item6]\nname=Away\ncontent=x.zip\nsize=5\ntarget=../../.config\n"
                            "[Item7]\nname=No size\ncontent=nosize.zip\ntarget=Patterns\n"
                            "[Item8]\nname=Blank\ncontent=a b#1.zip\nsize=7\ntarget=Projects\n";
    Tdlc list;
    // The return value is the count the list gives. Refused items still take their place in the
    // table, so all nine are held.
    EXPECT_EQ(Dlc_ReadList(TIniText(text), server, list), 9);
    ASSERT_EQ(list.count, 9);

    struct Case {
        const char* name;
        const char* url;    // "": none
        const char* local;  // below the content folder; "": none
        const char* target; // below the user folder; "": none
        const char* refusal; // part of the reason; "": installable
    };
    // Item1 shows the defaults: a missing name reads "NA" and a missing target gives OTHER.
    // "tilelibs" is given the folder's own spelling "Tilelibs". A refused item gets no URL, file
    // or target, except "No size", which keeps its address and file but cannot be installed.
    const Case cases[] = {
        {"Stones", "https://dl.example.org/maker/dlc/vlrn3/stones.zip", "stones.zip", "Tilelibs", ""},
        {"NA", "https://dl.example.org/maker/dlc/vlrn3/more.zip", "more.zip", "OTHER", ""},
        {"Up", "", "", "", "not a plain file name"},
        {"Sub", "", "", "", "not a plain file name"},
        {"List", "", "", "", "content list"},
        {"Into lists", "", "", "", "not one of the content folders"},
        {"Away", "", "", "", "not one of the content folders"},
        {"No size", "https://dl.example.org/maker/dlc/vlrn3/nosize.zip", "nosize.zip", "Patterns", "no size"},
        {"Blank", "https://dl.example.org/maker/dlc/vlrn3/a%20b%231.zip", "a b#1.zip", "Projects", ""},
    };
    // cases has exactly nine rows, matching the nine items asserted above.
    for (int i = 0; i < 9; ++i) {
        const Case& c = cases[i];
        const TdlcItem& item = list.item[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item.name, QString::fromLatin1(c.name));
        EXPECT_EQ(item.url, QString::fromLatin1(c.url));
        EXPECT_EQ(item.LocalFile, *c.local ? PathCombine(UserDLCsDir, QString::fromLatin1(c.local)) : QString());
        EXPECT_EQ(item.targetpath, *c.target ? PathCombine(UserDir, QString::fromLatin1(c.target)) : QString());
        EXPECT_EQ(item.Refusal.isEmpty(), !*c.refusal);
        // An empty refusal text is contained in any string, so this check only bites for the
        // refused items.
        EXPECT_TRUE(item.Refusal.contains(QString::fromLatin1(c.refusal))) << item.Refusal.toStdString();
    }

    // Without a server the packages have no address, only their files.
    EXPECT_EQ(Dlc_ReadList(TIniText(text), MakerServerFrom(QString()), list), 9);
    EXPECT_TRUE(list.item[0].url.isEmpty());
    EXPECT_EQ(list.item[0].LocalFile, PathCombine(UserDLCsDir, QStringLiteral("stones.zip")));
}

TEST(DlcList, CountIsKeptWithinTheTable)
{
    struct Case {
        const char* count;
        int listed;
        int held;
    };
    // "150" is listed as 150 but held only up to DlcCapacity. "101" is held in full, so the table
    // holds at least 101 items. A negative, empty or non-numeric count gives 0.
    const Case cases[] = {{"150", 150, DlcCapacity}, {"101", 101, 101}, {"2", 2, 2},
                          {"-3", 0, 0},            {"", 0, 0},          {"lots", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Tdlc list;
        const QByteArray text = "[Main]\nver=1\nCount=" + QByteArray(c.count) + "\n[Item100]\nname=Last\n";
        // The returned number is the list's own count, even when the table holds fewer.
        EXPECT_EQ(Dlc_ReadList(TIniText(text), MakerServerFrom(QString()), list), c.listed);
        EXPECT_EQ(list.count, c.held);
        // The only list with a held count equal to DlcCapacity is "150". Its Item100 section is
        // read, showing that index 100 is inside the table.
        if (c.held == DlcCapacity) {
            EXPECT_EQ(list.item[100].name, QStringLiteral("Last"));
        }
    }
}

TEST_F(DlcTest, DownloadIsCheckedBeforeItReplacesTheFile)
{
    const QByteArray good(3000, 'p');
    struct Case {
        const char* what;
        TCannedAnswer answer;
        qint64 listed;       // -1: the list (no size known)
        const char* problem; // part of the message; nullptr: success
    };
    // Builds a canned answer: body, HTTP status, and the announced and sent byte counts, where -1
    // is the default. stall keeps the connection open after sending.
    auto answer = [](const QByteArray& body, int status = 200, qint64 announced = -1, qint64 sent = -1, bool stall = false) {
        TCannedAnswer a;
        a.body = body;
        a.status = status;
        a.announced = announced;
        a.sent = sent;
        a.stall = stall;
        return a;
    };
    // listed -1 is a list: any size is taken up to a limit, and "a list too large" shows that 2
    // MiB is beyond it. A package must match its listed size exactly. Both fewer bytes and more
    // bytes fail, whether or not the length was announced.
    const Case cases[] = {
        {"complete", answer(good), 3000, nullptr},
        {"a list of any size", answer(good), -1, nullptr},
        {"error page", answer("<html>Not here</html>", 404), 21, "404"},
        {"cut short", answer(good, 200, 3000, 1000), 3000, ""},
        {"shorter than listed", answer(good.left(2000)), 3000, "2000 bytes where 3000"},
        {"larger than listed, announced", answer(good + good), 3000, "more than the 3000 bytes"},
        {"larger than listed, not announced", answer(good + good, 200, -2), 3000, "more than the 3000 bytes"},
        {"a list too large", answer(QByteArray(2 * 1024 * 1024, 'l'), 200, -2), -1, "more than"},
        {"stalled", answer(good, 200, 3000, 500, true), 3000, "in time"},
    };
    const QString file = Local(QStringLiteral("package.zip"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only a stall can end a transfer in time; a slow one is waited for.
        const THttpTimeouts limits = c.answer.stall ? THttpTimeouts{400, 0} : THttpTimeouts{0, 0};
        w.PackageTimeouts = limits;
        w.ListTimeouts = limits;
        server.Set(QStringLiteral("/package.zip"), c.answer);
        // Each case starts from this text, so a failure can be seen to leave the old file
        // untouched.
        ASSERT_TRUE(WriteFileMakingFolders(file, "what was there"));
        messages.clear();
            const bool ok = w.DownloadFile(server.Base() + QStringLiteral("package.zip"), file, c.listed);
        // Success exactly when the case names no problem, and then no message at all.
        EXPECT_EQ(ok, c.problem == nullptr);
        if (ok) {
            EXPECT_EQ(ReadFileBytes(file), c.answer.body);
            EXPECT_TRUE(messages.isEmpty());
        } else {
            EXPECT_EQ(ReadFileBytes(file), QByteArray("what was there")) << "the file stays as it was";
            ASSERT_EQ(messages.size(), 1);
            // Each failure gives one message with this first line, then the case's reason, such as
            // "404" or "2000 bytes where 3000".
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Unable to download from DLC server.\n")));
            EXPECT_TRUE(messages[0].contains(QString::fromLatin1(c.problem))) << messages[0].toStdString();
        }
        // Only the target file remains, whether the transfer succeeded or failed, so the partial
        // download is never left beside it.
        EXPECT_EQ(ContentFiles(), QStringList{QStringLiteral("package.zip")}) << "no temporary file is left";
        // The progress bar and label return to 0 and "-/-" after every transfer.
        EXPECT_EQ(w.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->value(), 0);
        EXPECT_EQ(Label("lb_progress"), QStringLiteral("-/-"));
    }
}

TEST_F(DlcTest, UntrustedCertificateFailsTheTransfer)
{
    QTemporaryDir keys;
    QSslConfiguration tls;
    // Skipped where no certificate could be made, rather than failed.
    if (!MakeSelfSignedCertificate(keys.path(), tls))
        GTEST_SKIP() << "no openssl tool to make a certificate";
    // A server whose certificate is self-signed, so the client's check must fail.
    TLocalHttpServer secure(&tls);
    secure.Set(QStringLiteral("/package.zip"), QByteArray(100, 'p'));
    const QString file = Local(QStringLiteral("package.zip"));
    ASSERT_TRUE(WriteFileMakingFolders(file, "what was there"));
    // The existence probe fails quietly. Only the download below gives the one message.
    EXPECT_FALSE(w.RemoteExists(secure.Base() + QStringLiteral("package.zip")));
    EXPECT_FALSE(w.DownloadFile(secure.Base() + QStringLiteral("package.zip"), file, 100));
    EXPECT_EQ(ReadFileBytes(file), QByteArray("what was there"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << messages[0].toStdString();
    // The handshake fails before any HTTP request is sent, so the server records none.
    EXPECT_TRUE(secure.Requests.isEmpty()) << "nothing was asked over the untrusted connection";
}

TEST_F(DlcTest, RemoteExistsOnlyForCode200)
{
    // silent: the server never answers, so only a time limit ends the wait.
    TCannedAnswer stalled;
    stalled.silent = true;
    server.Set(QStringLiteral("/there.zip"), "zip");
    server.Set(QStringLiteral("/slow.zip"), stalled);
    struct Case {
        QString address;
        bool exists;
        bool silent = false; // the server never answers: only a limit ends the wait
    };
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing it leaves an address on which a connection
    // is refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const QString closedAddress = QStringLiteral("http://127.0.0.1:%1/x.zip").arg(closed.serverPort());
    closed.close();
    const Case cases[] = {
        {server.Base() + QStringLiteral("there.zip"), true},
        {server.Base() + QStringLiteral("missing.zip"), false},
        {server.Base() + QStringLiteral("slow.zip"), false, true},
        {closedAddress, false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // Limits apply only to the silent case: 300 and 600 ms in the THttpTimeouts fields. The
        // other cases wait without a limit, because they end anyway.
        w.ListTimeouts = c.silent ? THttpTimeouts{300, 600} : THttpTimeouts{0, 0};
        EXPECT_EQ(w.RemoteExists(c.address), c.exists);
    }
    // Existence is asked with HEAD alone: one HEAD for the one case of an existing file, and no
    // GET.
    EXPECT_EQ(server.Count(QStringLiteral("HEAD"), QStringLiteral("/there.zip")), 1);
    EXPECT_EQ(server.Count(QStringLiteral("GET"), QStringLiteral("/there.zip")), 0);
    // None of the five cases reports anything.
    EXPECT_TRUE(messages.isEmpty()) << "nothing is reported";
}

TEST_F(DlcTest, ListReplacedOnlyByANewerOne)
{
    struct Case {
        const char* what;
        int local;  // version of the list kept here; 0: none
        int remote; // version on the server; 0: not there
        int shown;  // version of the list shown; 0: none
        const char* message;
    };
    // The list shown has the higher of the two versions, and the kept file always holds the list
    // shown. A failed server gives a message when a local list exists, and another when nothing
    // does.
    const Case cases[] = {
        {"newer on the server", 2, 3, 3, ""},
        {"older on the server", 3, 2, 3, ""},
        {"the same", 3, 3, 3, ""},
        {"first use", 0, 2, 2, ""},
        {"server without a list", 2, 0, 2, "Unable to access DLC server, Loading local file."},
        {"nothing anywhere", 0, 0, 0,
         "Unable to access DLC server, No local file exists, Please connect to internet and try again."},
    };
    // Install is offered only while a package is listed.
    const QPushButton* install = w.findChild<QPushButton*>(QStringLiteral("Button2"));
    EXPECT_FALSE(install->isEnabled()) << "nothing listed yet";
    auto versionList = [](int version) {
        // The item's name becomes "version N", so the list box shows which version was taken, for
        // example "version 3...............   Not Downloaded".
        return ListText(version, {{"", "v.zip", 10, "OTHER"}}).replace("name=\r\n", "name=version " + QByteArray::number(version) + "\r\n");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a kept list, then writes one if it has a local version.
        QFile::remove(Local(QStringLiteral("dlc.lst")));
        if (c.local) {
            ASSERT_TRUE(WriteFileMakingFolders(Local(QStringLiteral("dlc.lst")), versionList(c.local)));
        }
        if (c.remote)
            server.Set(QString::fromLatin1(ListPath), versionList(c.remote), "text/plain");
        else
            server.Set(QString::fromLatin1(ListPath), TCannedAnswer{404, "gone", -1, -1, false, false, "text/html"});
        messages.clear();
        w.LoadDlcList();
        if (c.shown) {
            EXPECT_EQ(ListLines(w), QStringList{QStringLiteral("version %1...............   Not Downloaded").arg(c.shown)});
            // The kept file is compared byte for byte with the list of the version shown. A newer
            // list from the server therefore replaces the kept one.
            EXPECT_EQ(ReadFileBytes(Local(QStringLiteral("dlc.lst"))), versionList(c.shown));
        } else {
            EXPECT_TRUE(ListLines(w).isEmpty());
        }
        // The install button follows whether anything is listed.
        EXPECT_EQ(install->isEnabled(), c.shown != 0);
        // Messages are joined with "|", so a case without a message expects an empty string.
        EXPECT_EQ(messages.join(u'|'), QString::fromLatin1(c.message));
    }
}

TEST_F(DlcTest, LongListIsCutWithAMessage)
{
    // 150 identical items, more than the table holds.
    std::vector<Package> many(150, Package{"Pack", "p.zip", 10, "OTHER"});
    server.Set(QString::fromLatin1(ListPath), ListText(1, many));
    w.LoadDlcList();
    // The box shows only as many lines as the table holds, and one message names the listed 150.
    EXPECT_EQ(ListLines(w).size(), DlcCapacity);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("150"))) << messages[0].toStdString();
}

TEST_F(DlcTest, InstallPatternAndLibraryPackages)
{
    // The program's content manager, opened from the start window, so that
    // an install fills the wizard's lists anew.
    NewAppWindows();
    // The start window's Button2 opens the program's content manager. The helpers then act on it
    // through shown.
    App().startScreen->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    ASSERT_NE(App().downloader, nullptr);
    Downloader& d = *App().downloader;
    shown = &d;
    messages.clear();
    const QByteArray patterns =
        OfferPatternAndLibrary(QStringLiteral("77_dlc_hexagon.pat"), QStringLiteral("DlcStones")).patterns;
    // Any earlier install's pattern and library are removed, and the wizard's lists are rebuilt,
    // so the pattern is absent before the install.
    QFile::remove(PathCombine(UserPatternsDir, QStringLiteral("77_dlc_hexagon.pat")));
    QDir(PathCombine(UserTilelibsDir, QStringLiteral("DlcStones"))).removeRecursively();
    App().wizard->InitWizardLists();
    ASSERT_FALSE(WizardList("lbPatterns").contains(QStringLiteral("77_dlc_hexagon.pat")));

    d.LoadDlcList();
    EXPECT_EQ(ListLines(d), (QStringList{QStringLiteral("Hexagons...............   Not Downloaded"),
                                         QStringLiteral("Stones...............   Not Downloaded")}));

    // Nothing claims a state before a package is chosen.
    for (const char* label : {"lb_dlc_localname", "lb_dlc_size", "lb_access", "lb_remotesize"})
        EXPECT_EQ(Label(label), QString()) << label;

    // A click shows the package's state here and on the server.
    Select(0);
    EXPECT_EQ(Label("lb_dlc_localname"), Local(QStringLiteral("hex.zip")));
    // The package is not yet in the content folder ("Unavailable"), but it exists on the server
    // ("Available"). Its size there is the archive's size.
    EXPECT_EQ(Label("lb_dlc_size"), QStringLiteral("Unavailable"));
    EXPECT_EQ(Label("lb_access"), QStringLiteral("Available"));
    EXPECT_EQ(Label("lb_remotesize"), QString::number(patterns.size()));
    EXPECT_EQ(Label("lb_progress"), server.Base() + QStringLiteral("dlc/vlrn3/hex.zip"));

    // The bar follows the bytes up to the package's size.
    QProgressBar* bar = d.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    int highest = 0;
    // Values count only while the bar's maximum is this package's size, so values of any other
    // range are ignored.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) {
        if (bar->maximum() == patterns.size())
            highest = std::max(highest, v);
    });
    d.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    // The bar reaches the package's full size during the transfer.
    EXPECT_EQ(highest, patterns.size());
    EXPECT_EQ(messages, QStringList{QStringLiteral("New DLC Installed, You can use it now.")});
    // The line and the size label now show the file kept in the content folder, and the wizard
    // lists the new pattern without being rebuilt here.
    EXPECT_EQ(ListLines(d)[0], QStringLiteral("Hexagons...............   Ready"));
    EXPECT_EQ(ReadFileBytes(Local(QStringLiteral("hex.zip"))), patterns);
    EXPECT_EQ(Label("lb_dlc_size"), QString::number(patterns.size()));
    EXPECT_TRUE(WizardList("lbPatterns").contains(QStringLiteral("77_dlc_hexagon.pat")));
    EXPECT_EQ(Label("lb_progress"), QStringLiteral("-/-"));

    // Installed again: not downloaded again, but unpacked again.
    QFile::remove(PathCombine(UserPatternsDir, QStringLiteral("77_dlc_hexagon.pat")));
    messages.clear();
    Install();
    // The kept file is used again ("DLC already downloaded"), so the server still counts a single
    // GET, yet the removed pattern file is back.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("DLC already downloaded"),
                                     QStringLiteral("New DLC Installed, You can use it now.")}));
    EXPECT_EQ(server.Count(QStringLiteral("GET"), PackagePath(QStringLiteral("hex.zip"))), 1);
    EXPECT_TRUE(QFileInfo::exists(PathCombine(UserPatternsDir, QStringLiteral("77_dlc_hexagon.pat"))));

    // A tile library appears in the wizard's library list.
    Select(1);
    messages.clear();
    Install();
    EXPECT_EQ(messages, QStringList{QStringLiteral("New DLC Installed, You can use it now.")});
    // The library list holds full folder paths. The folder name comes from the package's top
    // entry.
    EXPECT_TRUE(WizardList("lb_imgliblist_fullname").contains(PathCombine(UserTilelibsDir, QStringLiteral("DlcStones"))));
    // Everything the package installed is removed, and the wizard's lists are rebuilt, so later
    // tests do not find these entries.
    QDir(PathCombine(UserTilelibsDir, QStringLiteral("DlcStones"))).removeRecursively();
    QFile::remove(PathCombine(UserPatternsDir, QStringLiteral("77_dlc_hexagon.pat")));
    QFile::remove(PathCombine(UserPatternsDir, QStringLiteral("77_dlc_hexagon.pat.jpg")));
    App().wizard->InitWizardLists();
}

// A package installed under a mosaic made of the user's library leaves the
// mosaic its library and its pattern: the wizard's lists show what the
// package brought and still point at what is in effect, and a new grout
// colour draws the mosaic's own tiles.
TEST_F(DlcTest, AnInstallUnderAMosaicKeepsItsLibraryAndPattern)
{
    // The program's library, first in the list, has grey tiles under the
    // numbers of the user's coloured ones.
    const TFreshFolder programLibraries(DataTilelibsDir), programPatterns(DataPatternsDir);
    // If the mosaic fell back to the first library in the list, its tiles would draw grey, which
    // the colour check at the end would catch.
    MakeSolidLibrary(PathCombine(DataTilelibsDir, QStringLiteral("Sample")), QStringLiteral("Sample"),
                     std::vector<TAlphaColor>(4, 0xFF808080));
    // Four distinct colours. Tile i of "p_mylib" is a solid image of colour i.
    const std::vector<TAlphaColor> colours = {0xFFE01010, 0xFF10C010, 0xFF1010E0, 0xFFE0E010};
    const QString myLib = PathCombine(UserTilelibsDir, QStringLiteral("p_mylib"));
    QDir(myLib).removeRecursively();
    MakeSolidLibrary(myLib, QStringLiteral("MyLib"), colours);
    const QString mine = PathCombine(UserPatternsDir, QStringLiteral("50_mine.pat"));
    for (const QString& suffix : {QString(), QStringLiteral(".jpg")}) {
        QFile::remove(mine + suffix);
        const QString program = PathCombine(SourceDir(), QStringLiteral("resources/patterns/10_Rectangle.pat"));
        ASSERT_TRUE(QFile::copy(program + suffix, mine + suffix));
    }
    // The package's library and pattern sort before the user's.
    const QString newLib = PathCombine(UserTilelibsDir, QStringLiteral("AAA_DlcLib"));
    const QString newPattern = PathCombine(UserPatternsDir, QStringLiteral("00_dlc_first.pat"));
    QDir(newLib).removeRecursively();
    QFile::remove(newPattern);
    OfferPatternAndLibrary(QStringLiteral("00_dlc_first.pat"), QStringLiteral("AAA_DlcLib"));

    // The mosaic of "MyLib" and "50_mine.pat", its tiles drawn as they are,
    // each next to any other.
    NewAppWindows();
    App().wizard->InitWizardLists();
    auto wizardList = [](const char* name) {
        return App().wizard->findChild<QListWidget*>(QString::fromLatin1(name));
    };
    // The shown list holds names and the full-name list holds paths, at the same rows. The path's
    // row selects the library.
    wizardList("lb_imgliblist")->setCurrentRow(WizardList("lb_imgliblist_fullname").indexOf(myLib));
    wizardList("lbPatterns")->setCurrentRow(WizardList("lbPatterns").indexOf(QStringLiteral("50_mine.pat")));
    for (const char* box : {"CheckBox2", "CheckBox3", "CheckBox_repeatradius"})
        App().wizard->findChild<QCheckBox*>(QString::fromLatin1(box))->setChecked(false);
    // 6 columns and 5 rows, the 30 cells the colour check walks.
    App().wizard->findChild<QSpinBox*>(QStringLiteral("sbhcc"))->setValue(6);
    App().wizard->findChild<QSpinBox*>(QStringLiteral("sbvcc"))->setValue(5);
    QTemporaryDir tmp;
    const QString picture = tmp.filePath(QStringLiteral("quadrants.png"));
    ASSERT_TRUE(QuadrantImage(240, 200).save(picture));
    ASSERT_TRUE(App().wizard->LoadMainImageFile(picture));
    // Button16 builds the mosaic. Rendered and the main library's root path confirm that it was
    // made from "p_mylib".
    App().wizard->findChild<QPushButton*>(QStringLiteral("Button16"))->click();
    ASSERT_TRUE(mproject->Rendered) << messages.join(u'|').toStdString();
    ASSERT_EQ(MainTilelib->cfg.Rootpath.str(), myLib + QLatin1Char('/'));
    // Copied, so the pattern in effect can be compared after both installs.
    const TpatternCfg pattern = mproject->patterncfg;

    // Both packages from the program's content manager.
    App().startScreen->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    ASSERT_NE(App().downloader, nullptr);
    shown = App().downloader;
    // Row 0 is the pattern package and row 1 the library. Each install must report success.
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        Select(row);
        messages.clear();
        Install();
        EXPECT_EQ(messages, QStringList{QStringLiteral("New DLC Installed, You can use it now.")});
    }

    EXPECT_TRUE(WizardList("lb_imgliblist_fullname").contains(newLib));
    EXPECT_TRUE(WizardList("lbPatterns").contains(QStringLiteral("00_dlc_first.pat")));
    // The current rows still show the mosaic's library and pattern, and the project's library and
    // pattern are unchanged.
    EXPECT_EQ(wizardList("lb_imgliblist")->currentItem()->text(), QStringLiteral("MyLib"));
    EXPECT_EQ(wizardList("lbPatterns")->currentItem()->text(), QStringLiteral("50_mine.pat"));
    EXPECT_EQ(MainTilelib->cfg.Rootpath.str(), myLib + QLatin1Char('/'));
    EXPECT_TRUE(mproject->patterncfg == pattern);

    // "Grout Color", "Apply": each cell shows its tile of "MyLib".
    App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_groutcolor"))->click();
    messages.clear();
    // Applying a grout colour redraws the mosaic. No message may appear.
    App().groutColor->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    const QImage& view = App().mainWindow->Image1.Bitmap;
    QStringList wrong;
    for (int y = 0; y < mproject->cfg.Vcc; ++y)
        for (int x = 0; x < mproject->cfg.Hcc; ++x) {
            // Each tile number must be in 0 to 3, since "p_mylib" holds four tiles.
            const TCell& cell = mproject->Cells[y][x];
            ASSERT_TRUE(cell.TileID >= 0 && cell.TileID < 4) << x << ", " << y;
            // The cell's centre in mosaic units is scaled by PreviewScale to a pixel of the view.
            const QPointF centre =
                QPointF(cell.CellCenterReal.X, cell.CellCenterReal.Y) * mproject->cfg.PreviewScale;
            const Rgb got = ChannelsOf(view.pixel(centre.toPoint()));
            const Rgb want = ChannelsOf(colours[size_t(cell.TileID)]);
            // A cell is wrong if any channel differs by more than 24. For example, red read as 200
            // against the wanted 224 differs by exactly 24 and passes.
            if (std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)}) > 24)
                wrong << QStringLiteral("(%1, %2) tile %3: R%4 G%5 B%6")
                             .arg(x)
                             .arg(y)
                             .arg(cell.TileID)
                             .arg(got.r)
                             .arg(got.g)
                             .arg(got.b);
        }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " cells not of their tile's colour, e.g. "
                                 << wrong.value(0).toStdString();

    // The grout window is hidden, and the libraries and patterns made here are removed with their
    // previews.
    App().groutColor->hide();
    QDir(myLib).removeRecursively();
    QDir(newLib).removeRecursively();
    for (const QString& file : {mine, newPattern})
        for (const QString& suffix : {QString(), QStringLiteral(".jpg")})
            QFile::remove(file + suffix);
}

TEST_F(DlcTest, RefusedPackagesAreNamedAndNeverFetched)
{
    // Five items, each refused for its own reason: a path in the name, the content folder as
    // target, size 0, and two names the content folder uses for its own files.
    server.Set(QString::fromLatin1(ListPath), ListText(1, {{"Up", "../evil.zip", 10, "Patterns"},
                                                          {"Into lists", "x.zip", 10, "DLCs"},
                                                          {"No size", "n.zip", 0, "OTHER"},
                                                          {"List", "dlc.lst", 10, "OTHER"},
                                                          {"Record", "DLC.installed", 10, "OTHER"}}));
    w.LoadDlcList();
    ASSERT_EQ(ListLines(w).size(), 5);
    const char* names[] = {"Up", "Into lists", "No size", "List", "Record"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        Select(i);
        messages.clear();
        // Each install gives exactly one message naming the package and why it cannot be
        // installed.
        Install();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The package \"%1\" cannot be installed: ").arg(QLatin1String(names[i]))))
            << messages[0].toStdString();
    }
    // Only the list itself went over the network.
    for (const QString& r : server.Requests)
        EXPECT_TRUE(r.endsWith(QLatin1String(ListPath)) || r.startsWith(QLatin1String("HEAD"))) << r.toStdString();
    EXPECT_EQ(server.Count(QStringLiteral("GET"), PackagePath(QStringLiteral("x.zip"))), 0);
    // Nothing was written into the content folder through the "DLCs" target.
    EXPECT_FALSE(QFileInfo::exists(PathCombine(UserDir, QStringLiteral("DLCs/x.zip"))));
}

TEST_F(DlcTest, PackageEscapingItsFolderWritesNothing)
{
    // One plain entry and one escaping through "../". Neither may be written.
    const QByteArray evil = RawZip({{"fine.txt", "fine"}, {"../escaped.txt", "out"}});
    server.Set(QString::fromLatin1(ListPath), ListText(1, {{"Evil", "evil.zip", evil.size(), "OTHER"}}));
    server.Set(PackagePath(QStringLiteral("evil.zip")), evil);
    w.LoadDlcList();
    Select(0);
    Install();
    EXPECT_FALSE(QFileInfo::exists(PathCombine(UserDir, QStringLiteral("escaped.txt"))));
    // The plain entry is not unpacked either. The whole archive is refused.
    EXPECT_FALSE(QFileInfo::exists(PathCombine(UserDir, QStringLiteral("OTHER/fine.txt"))))
        << "the archive is refused as a whole";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The package \"Evil\" could not be unpacked")))
        << messages[0].toStdString();
    // The downloaded archive is deleted, and the line goes back to "Not Downloaded".
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("evil.zip")))) << "so that a new install downloads it anew";
    EXPECT_EQ(ListLines(w), QStringList{QStringLiteral("Evil...............   Not Downloaded")});
}

TEST_F(DlcTest, FailedDownloadIsReportedAndNothingInstalled)
{
    // The package is listed but not served, so the probe finds nothing ("Unavailable " with its
    // trailing space) and the download fails.
    server.Set(QString::fromLatin1(ListPath), ListText(1, {{"Gone", "gone.zip", 100, "OTHER"}}));
    w.LoadDlcList();
    Select(0);
    EXPECT_EQ(Label("lb_access"), QStringLiteral("Unavailable "));
    Install();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Unable to download from DLC server.")));
    EXPECT_EQ(ListLines(w), QStringList{QStringLiteral("Gone...............   Not Downloaded")});
    // Only these two files remain in the content folder. No partial package is left.
    EXPECT_EQ(ContentFiles(), (QStringList{QStringLiteral("dlc.lst"), QStringLiteral("dlc.lst.tmp")}));
    EXPECT_FALSE(QFileInfo::exists(PathCombine(UserDir, QStringLiteral("OTHER"))));
}

TEST_F(DlcTest, SecondClickWaitsAndExitCancels)
{
    // The package arrives in part, then the server stalls.
    TCannedAnswer slow;
    slow.body = QByteArray(5000, 'z');
    slow.sent = 1000;
    slow.stall = true;
    server.Set(QString::fromLatin1(ListPath), ListText(1, {{"Slow", "slow.zip", 5000, "OTHER"}}));
    server.Set(PackagePath(QStringLiteral("slow.zip")), slow);
    w.show();
    w.LoadDlcList();
    Select(0);
    QPushButton* install = w.findChild<QPushButton*>(QStringLiteral("Button2"));

    // Once the server has answered the request in part, and the transfer
    // waits for more: clicks on install, then "Exit".
    bool disabledMeanwhile = false;
    bool clicked = false;
    QTimer poll;
    // The click below does not return until the transfer ends. Meanwhile the timer fires every 10
    // ms and acts once the GET has arrived. w is the context, so the connection ends with w.
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        if (clicked || server.Count(QStringLiteral("GET"), PackagePath(QStringLiteral("slow.zip"))) == 0)
            return;
        clicked = true;
        // While the transfer runs, the manager is busy and its install button disabled. Neither
        // the click nor a direct InstallClicked starts a second GET.
        EXPECT_TRUE(w.Busy());
        disabledMeanwhile = !install->isEnabled();
        install->click();
        w.InstallClicked();
        // Button1 ("Exit") hides the window and cancels the transfer.
        w.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    });
    poll.start(10);
    // Returns only once the transfer has ended, which is after the timer's work has run.
    install->click();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_EQ(server.Count(QStringLiteral("GET"), PackagePath(QStringLiteral("slow.zip"))), 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Busy());
    EXPECT_TRUE(install->isEnabled());
    // A cancel reports nothing, and the line still reads "Not Downloaded".
    EXPECT_TRUE(messages.isEmpty()) << "a cancel is not a failure: " << messages.join(u'|').toStdString();
    EXPECT_EQ(ListLines(w), QStringList{QStringLiteral("Slow...............   Not Downloaded")});
    EXPECT_EQ(ContentFiles(), (QStringList{QStringLiteral("dlc.lst"), QStringLiteral("dlc.lst.tmp")}));
}

TEST_F(DlcTest, WithoutServerAddressTheKeptListServes)
{
    // An empty base address: the kept list and kept files serve, and nothing goes to the server.
    SetServerAddress(QString());
    const QByteArray patterns = PatternPackage(QStringLiteral("78_kept.pat"));
    ASSERT_TRUE(WriteFileMakingFolders(Local(QStringLiteral("dlc.lst")),
                         ListText(1, {{"Kept", "kept.zip", patterns.size(), "OTHER"},
                                      {"Never fetched", "new.zip", 10, "OTHER"}})));
    // The package's file in the content folder makes its line read "Ready".
    ASSERT_TRUE(WriteFileMakingFolders(Local(QStringLiteral("kept.zip")), patterns));
    w.LoadDlcList();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The content service is not available.")));
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("Loading local file.")));
    EXPECT_EQ(ListLines(w), (QStringList{QStringLiteral("Kept...............   Ready"),
                                         QStringLiteral("Never fetched...............   Not Downloaded")}));
    Select(1);
    // The probe cannot reach any server, so the package is "Unavailable ", and an install reports
    // the unavailable service.
    EXPECT_EQ(Label("lb_access"), QStringLiteral("Unavailable "));
    messages.clear();
    Install();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The content service is not available.")));
    Select(0);
    messages.clear();
    // The kept file installs without a server, and the request list stays empty.
    Install();
    EXPECT_TRUE(QFileInfo::exists(PathCombine(UserDir, QStringLiteral("OTHER/78_kept.pat"))));
    EXPECT_TRUE(server.Requests.isEmpty());
}

// A package for a library folder the user has made: the files it would
// replace are named and the user is asked; "No" installs nothing, "Yes"
// replaces them and keeps the user's other files; installing the same package
// again asks nothing, until the user has changed one of its files.
TEST_F(DlcTest, APackageOverTheUsersOwnLibraryAsksFirst)
{
    // Snapshot of the user's 31 files, against which each answer is judged.
    const QString library = MakeUsersLibrary();
    const std::map<QString, QByteArray> users = FilesUnder(library);
    const QByteArray archive = RawZip(MyLibPackage());
    OfferPackage(archive, "Tilelibs");
    // The question names each file the package would replace that it did not install itself, in
    // archive order.
    const QString question =
        QStringLiteral("The package \"My library\" would replace 5 files that it did not install:\n"
                       "Tilelibs/MyLib/imagelib.dat\nTilelibs/MyLib/ready/t0.jpg\nTilelibs/MyLib/ready/t1.jpg\n"
                       "Tilelibs/MyLib/ready/t2.jpg\nTilelibs/MyLib/ready/t3.jpg\nReplace them?");

    // "No" installs nothing. The library is unchanged, and no ".installing" folder is left in the
    // libraries folder.
    answer = QMessageBox::No;
    Install();
    EXPECT_EQ(messages, QStringList{question}) << messages.join(u'|').toStdString();
    EXPECT_EQ(FilesUnder(library), users) << "nothing of the package is added either";
    EXPECT_EQ(QDir(UserTilelibsDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(
                  QStringLiteral(".installing")),
              QStringList()) << "no staging folder is left";

    answer = QMessageBox::Yes;
    messages.clear();
    Install();
    // The archive is kept from the first attempt, so it is not downloaded again. The question is
    // asked again, and "Yes" installs.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("DLC already downloaded"), question,
                                     QStringLiteral("New DLC Installed, You can use it now.")}))
        << messages.join(u'|').toStdString();
    // The user's files overlaid with the package's. For example, "MyLib/ready/t0.jpg" minus its
    // first six characters is "ready/t0.jpg", replaced by "the package's tile 0". The other 26
    // tiles stay.
    std::map<QString, QByteArray> expected = users;
    for (const auto& [name, bytes] : MyLibPackage())
        expected[QString::fromLatin1(name).mid(6)] = bytes;
    EXPECT_EQ(FilesUnder(library), expected);

    // The same package again replaces only what it installed: no question.
    QFile::remove(PathCombine(library, QStringLiteral("ready/t2.jpg")));
    messages.clear();
    Install();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("DLC already downloaded"),
                                     QStringLiteral("New DLC Installed, You can use it now.")}))
        << messages.join(u'|').toStdString();
    EXPECT_EQ(FilesUnder(library), expected);

    // A file of the package the user has changed since counts as the user's.
    const QByteArray changed = LibraryFile("the package's library with the user's tiles");
    ASSERT_TRUE(WriteFileMakingFolders(Tilelib_DatFile(library), changed));
    answer = QMessageBox::No;
    messages.clear();
    Install();
    ASSERT_EQ(messages.size(), 2) << messages.join(u'|').toStdString();
    // One file only, so the wording is singular. "No" keeps the user's changed bytes.
    EXPECT_EQ(messages[1], QStringLiteral("The package \"My library\" would replace a file that it did not install:\n"
                                          "Tilelibs/MyLib/imagelib.dat\nReplace it?"));
    EXPECT_EQ(ReadFileBytes(Tilelib_DatFile(library)), changed);
    QDir(library).removeRecursively();
}

// The whole package is unpacked and checked before anything is moved: a last
// entry whose bytes do not match its checksum leaves the user's files as
// they were.
TEST_F(DlcTest, APackageWithADamagedLastEntryChangesNothing)
{
    const QString library = MakeUsersLibrary();
    const std::map<QString, QByteArray> users = FilesUnder(library);
    // Stored, so the marker is in the archive as plain bytes.
    QByteArray archive = RawZip(MyLibPackage("the LAST entry of the package"), true);
    // at > 0 shows the marker was found. Changing one letter keeps the entry's size but not its
    // checksum.
    const qsizetype at = archive.indexOf("LAST");
    ASSERT_GT(at, 0);
    archive[at] = 'l';
    OfferPackage(archive, "Tilelibs");

    Install();
    ASSERT_EQ(messages.size(), 1);
    // The damaged archive is removed as well, so the line goes back to "Not Downloaded".
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The package \"My library\" could not be unpacked and was removed.")))
        << messages[0].toStdString();
    // The entries before the damaged one were unpacked but not moved. The user's files, the four
    // overlapping ones included, are unchanged.
    EXPECT_EQ(FilesUnder(library), users);
    EXPECT_EQ(QDir(UserTilelibsDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(
                  QStringLiteral(".installing")),
              QStringList());
    EXPECT_EQ(ListLines(w), QStringList{QStringLiteral("My library...............   Not Downloaded")});
    QDir(library).removeRecursively();
}

// Something changes under the install while its question is open, and a
// move fails half way: what was moved before is put back.
TEST_F(DlcTest, AMoveThatFailsPutsBackWhatWasMoved)
{
    const QString library = MakeUsersLibrary();
    const std::map<QString, QByteArray> users = FilesUnder(library);
    OfferPackage(RawZip(MyLibPackage()), "Tilelibs");
    const QString ready = PathCombine(library, QStringLiteral("ready"));
    const QString aside = PathCombine(library, QStringLiteral("ready aside"));
    // The library file goes first; the tiles cannot follow into a "ready"
    // that has become a file.
    onQuestion = [&] {
        ASSERT_TRUE(QDir().rename(ready, aside));
        ASSERT_TRUE(WriteFileMakingFolders(ready, "in the way"));
    };
    Install();
    // The first message is the question. The second reports the failure and that the files were
    // restored.
    ASSERT_EQ(messages.size(), 2) << messages.join(u'|').toStdString();
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("The package \"My library\" could not be installed.")) &&
                messages[1].endsWith(QStringLiteral("The files are as they were before.")))
        << messages[1].toStdString();
    // The folder is restored, so the snapshot shows that the moved library file went back as it
    // was.
    ASSERT_TRUE(QFile::remove(ready));
    ASSERT_TRUE(QDir().rename(aside, ready));
    EXPECT_EQ(FilesUnder(library), users);
    EXPECT_EQ(QDir(UserTilelibsDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(
                  QStringLiteral(".installing")),
              QStringList());
    QDir(library).removeRecursively();
}
