// The library browser and the library editor driven as a user drives them:
// choosing libraries (also refused and read-only ones), the lazy tile list,
// "Add Photos" with its report and its guard against a second import,
// "Discard Changes", cropping a tile, a saved library shown as saved in the
// browser and the wizard, and the whole road from a new library of real
// photos to a mosaic rendered with it.
#include "AppUnderTest.h"
#include "BusyCursor.h"
#include "GroutColor.h"
#include "LibraryBrowser.h"
#include "LibraryEditor.h"
#include "MainWindow.h"
#include "NewProjectWizard.h"
#include "NewTileLibrary.h"
#include "TileCropEditor.h"
#include "TileListModel.h"
#include "WizardViews.h"

#include "ColorStats.h"
#include "EngineState.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "TestSupport.h"
#include "TileLibrary.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

struct Message {
    QString text;
    TMsgDlgType type;
};

template <typename T>
T* Control(QWidget* w, const char* name)
{
    return FindChild<T>(w, name);
}

// Every step-th photo of the shared photo folder, count of them.
QStringList RealPhotos(int count, int step = 9)
{
    const QDir dir(TestDataPath(QStringLiteral("photos")));
    const QStringList all = dir.entryList(QDir::Files, QDir::Name);
    QStringList photos;
    for (int i = 0; i < count && i * step < all.size(); ++i)
        photos << dir.filePath(all[i * step]);
    return photos;
}

// A saved library of photos, tiles of 66 x 66, in parent/folderName.
QString MakeLibrary(const QString& parent, const QString& folderName, const QString& name, const QStringList& photos)
{
    const QString folder = PathCombine(parent, folderName);
    QDir().mkpath(PathCombine(folder, QStringLiteral("source")));
    QDir().mkpath(PathCombine(folder, QStringLiteral("ready")));
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    lib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    lib->cfg.name.assign(name);
    lib->cfg.widthPx = 66;
    lib->cfg.heightPx = 66;
    lib->cfg.SizeUnit = 1;
    lib->cfg.DPI = 200;
    lib->cfg.Widthf = lib->cfg.Heightf = 0.33f;
    EXPECT_EQ(lib->AddImgFiles(photos, nullptr), photos.size());
    EXPECT_TRUE(lib->SaveTilelib());
    EXPECT_TRUE(lib->BuildPreview());
    return folder;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

class LibraryWindows : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        NewAppWindows();
        // The program's libraries and the user's, in folders of this suite's
        // own: a library a test makes (by its folder's name) is new to each run.
        dataDir_ = std::make_unique<TFreshFolder>(DataTilelibsDir);
        userDir_ = std::make_unique<TFreshFolder>(UserTilelibsDir);
        programLib_ = MakeLibrary(DataTilelibsDir, QStringLiteral("Sample"), QStringLiteral("Program lib"), RealPhotos(3));
        userLib_ = MakeLibrary(UserTilelibsDir, QStringLiteral("a_userlib"), QStringLiteral("User lib"), RealPhotos(6));
        badLib_ = PathCombine(UserTilelibsDir, QStringLiteral("z_badlib"));
        QDir().mkpath(badLib_);
        QFile bad(Tilelib_DatFile(badLib_));
        bad.open(QIODevice::WriteOnly);
        bad.write(QByteArray(1000, '\0'));
    }
    static void TearDownTestSuite()
    {
        userDir_.reset();
        dataDir_.reset();
    }

    void SetUp() override
    {
        messages_.clear();
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType type, QMessageBox::StandardButtons) {
            messages_.push_back({text, type});
            return answer_;
        });
        // "Manage Lib" from the main window's menu.
        App().mainWindow->findChild<QAction*>(QStringLiteral("mi_managelib"))->trigger();
    }
    void TearDown() override
    {
        // Nothing a test imported stays for the next one.
        if (App().libraryEditor->HasUnsavedChanges())
            App().libraryEditor->DiscardChangesClicked();
        SetMessageDlgHandler({});
        for (QWidget* w : {static_cast<QWidget*>(App().libraryBrowser), static_cast<QWidget*>(App().libraryEditor),
                           static_cast<QWidget*>(App().cropEditor), static_cast<QWidget*>(App().newTileLibrary)})
            w->hide();
    }

    static int BrowserRow(const QString& folder)
    {
        const QListWidget* paths = Control<QListWidget>(App().libraryBrowser, "ListBox1_fullname");
        for (int i = 0; i < paths->count(); ++i)
            if (paths->item(i)->text() == folder)
                return i;
        return -1;
    }
    static void Choose(const QString& folder)
    {
        const int row = BrowserRow(folder);
        ASSERT_GE(row, 0);
        Control<QListWidget>(App().libraryBrowser, "ListBox1")->setCurrentRow(row);
    }
    static QString Label(const char* name) { return Control<QLabel>(App().libraryBrowser, name)->text(); }
    static void Click(QWidget* w, const char* button) { Control<QPushButton>(w, button)->click(); }
    static QString CurrentName()
    {
        const QListWidgetItem* item = Control<QListWidget>(App().libraryBrowser, "ListBox1")->currentItem();
        return item ? item->text() : QString();
    }

    // "New Tile Lib" of a window: the new library window, which opens, makes
    // a library of tiles of 66 x 66 named name in folder.
    static void MakeLibraryInWindow(QWidget* opener, const char* button, const QString& name, const QString& folder)
    {
        Click(opener, button);
        QWidget* make = App().newTileLibrary;
        ASSERT_TRUE(make->isVisible());
        Control<QLineEdit>(make, "eimglibname")->setText(name);
        Control<QLineEdit>(make, "Efolder")->setText(folder);
        Control<QSpinBox>(make, "SpinBox_cw")->setValue(66);
        Control<QSpinBox>(make, "SpinBox_ch")->setValue(66);
        Click(make, "Button2");
    }

    // A fresh library of the user's to import into, chosen in the browser.
    QString FreshLibrary(const char* folderName, const QStringList& photos = {})
    {
        const QString folder = MakeLibrary(UserTilelibsDir, QString::fromLatin1(folderName),
                                           QString::fromLatin1(folderName), photos);
        App().libraryBrowser->FillLists();
        Choose(folder);
        return folder;
    }

    static std::unique_ptr<TFreshFolder> dataDir_, userDir_;
    static QString programLib_, userLib_, badLib_;
    std::vector<Message> messages_;
    QMessageBox::StandardButton answer_ = QMessageBox::Yes;
};

std::unique_ptr<TFreshFolder> LibraryWindows::dataDir_;
std::unique_ptr<TFreshFolder> LibraryWindows::userDir_;
QString LibraryWindows::programLib_;
QString LibraryWindows::userLib_;
QString LibraryWindows::badLib_;

TEST(LibraryBrowserText, TileSizeWithItsUnit)
{
    struct Case {
        int unit;
        float w, h;
        const char* want;
    } cases[] = {
        {1, 2, 1.5f, "Tile Size: 2.00x1.50 inch"},
        {2, 8.5f, 8.5f, "Tile Size: 8.50x8.50 mm"},
        {0, 8.5f, 8.5f, "Tile Size: 8.50x8.50"},
        {3, 12.345f, 100, "Tile Size: 12.35x100.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        TtileLibCfg cfg;
        cfg.SizeUnit = c.unit;
        cfg.Widthf = c.w;
        cfg.Heightf = c.h;
        EXPECT_EQ(LibraryTileSizeText(cfg), QString::fromLatin1(c.want));
    }
}

TEST_F(LibraryWindows, BrowserListsTheProgramsLibrariesFirstAndShowsTheChosenOne)
{
    EXPECT_TRUE(App().libraryBrowser->isVisible());
    EXPECT_EQ(App().libraryBrowser->windowTitle(), QStringLiteral("Photo Library"));
    EXPECT_TRUE(ShowsItsControlsWhole(App().libraryBrowser));
    QListWidget* names = Control<QListWidget>(App().libraryBrowser, "ListBox1");
    ASSERT_GE(names->count(), 3);
    EXPECT_EQ(names->item(0)->text(), QStringLiteral("Program lib"));
    EXPECT_EQ(BrowserRow(programLib_), 0);
    EXPECT_GT(BrowserRow(badLib_), BrowserRow(userLib_));

    Choose(userLib_);
    EXPECT_EQ(SelectedLibPath, userLib_);
    EXPECT_EQ(Label("Lblibname"), QStringLiteral("Tile Lib Name: User lib"));
    EXPECT_EQ(Label("Lblibimgcount"), QStringLiteral("Tile Count: 6"));
    EXPECT_EQ(Label("Label_tilesize"), QStringLiteral("Tile Size: 0.33x0.33 inch"));
    EXPECT_EQ(Label("Label_libPath"), QStringLiteral("Tile Lib path: ") + userLib_);
    EXPECT_EQ(App().libraryBrowser->findChild<QWidget*>(QStringLiteral("Imgtilelibpv"))->property("visible"), true);
    EXPECT_TRUE(ShowsItsControlsWhole(App().libraryBrowser)) << "the chosen library's texts";
    EXPECT_EQ(EditTilelib->Count, 6);
    EXPECT_EQ(EditTilelib->cfg.Rootpath.str(), userLib_ + QLatin1Char('/'));

    // A library file the reader refuses is reported; the one chosen before
    // stays loaded, chosen and shown.
    Choose(badLib_);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Error);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("could not be loaded")));
    EXPECT_EQ(EditTilelib->Count, 6);
    EXPECT_EQ(SelectedLibPath, userLib_);
    EXPECT_EQ(CurrentName(), QStringLiteral("User lib"));
    EXPECT_EQ(Label("Lblibimgcount"), QStringLiteral("Tile Count: 6"));
    // Clicked with the mouse, the refused row is not left highlighted either.
    ClickListRow(names, BrowserRow(badLib_));
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(CurrentName(), QStringLiteral("User lib"));
    EXPECT_EQ(HighlightedRows(names), QStringList{QStringLiteral("User lib")});
}

TEST_F(LibraryWindows, ManageOpensTheEditorOnTheChosenLibrary)
{
    SelectedLibPath.clear();
    App().libraryBrowser->FillLists();
    EXPECT_EQ(CurrentName(), QString());
    Click(App().libraryBrowser, "Button3");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("Please choose a image library first."));
    EXPECT_TRUE(App().libraryBrowser->isVisible());

    Choose(userLib_);
    Click(App().libraryBrowser, "Button3");
    EXPECT_FALSE(App().libraryBrowser->isVisible());
    EXPECT_TRUE(App().libraryEditor->isVisible());
    EXPECT_EQ(App().libraryEditor->windowTitle(), QStringLiteral("Edit Image Library"));
    EXPECT_EQ(App().libraryEditor->parentWidget(), App().mainWindow);
    const TTileListModel* rows = App().libraryEditor->TileList();
    ASSERT_EQ(rows->rowCount(), 6);
    EXPECT_EQ(rows->data(rows->index(0), Qt::DisplayRole).toString(),
              QStringLiteral("  1:    ") + EditTilelib->items[0].filename.str());
    QTextDocument detail; // the row's tooltip as it is laid out
    detail.setHtml(rows->data(rows->index(5), Qt::ToolTipRole).toString());
    EXPECT_EQ(detail.toPlainText(), EditTilelib->GetFullName(5));
    const QPixmap thumb = rows->data(rows->index(0), Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(thumb.deviceIndependentSize(), QSizeF(32, 32));

    // Its colour wheels.
    Click(App().libraryEditor, "Button_colorrange");
    QWidget* chart = App().libraryEditor->findChild<QWidget*>(QStringLiteral("Image1"));
    ASSERT_NE(chart, nullptr);
    EXPECT_FALSE(chart->grab().toImage().isNull());
    EXPECT_TRUE(messages_.size() == 1u);
}

TEST_F(LibraryWindows, ThumbnailsAreMadeOnlyForTheRowsShown)
{
    // 2049 tiles whose pictures are not there: the list opens with rows
    // only for what it shows.
    QTemporaryDir dir;
    EditTilelib->emptytilelib();
    EditTilelib->cfg.Rootpath.assign(dir.path() + QLatin1Char('/'));
    for (int i = 0; i < TileCapacity; ++i)
        EditTilelib->items[i].filename.assign(QStringLiteral("t%1.jpg").arg(i));
    EditTilelib->Count = TileCapacity;
    App().libraryEditor->LibraryLoaded();
    App().libraryEditor->show();
    QApplication::processEvents();
    App().libraryEditor->grab();
    const TTileListModel* rows = App().libraryEditor->TileList();
    EXPECT_EQ(rows->rowCount(), TileCapacity);
    EXPECT_GT(rows->ThumbnailsMade(), 0);
    EXPECT_LT(rows->ThumbnailsMade(), 60);
    EditTilelib->emptytilelib();
}

TEST_F(LibraryWindows, AddPhotosReportsWhatItSkippedAndAllowsNoSecondImport)
{
    const QStringList photos = RealPhotos(8, 7);
    const QString folder = FreshLibrary("b_import", photos.mid(0, 1));
    ASSERT_EQ(EditTilelib->Count, 1);
    Click(App().libraryBrowser, "Button3");
    QTemporaryDir other;
    const QString broken = other.filePath(QStringLiteral("broken.jpg"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture");
    }
    // The photo already in, five new ones, one that is no picture.
    QStringList chosen = photos.mid(0, 6);
    chosen << broken;

    QProgressBar* bar = Control<QProgressBar>(App().libraryEditor, "ProgressBar1");
    int highest = 0;
    bool checked = false;
    const QMetaObject::Connection watch = QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) {
        highest = std::max(highest, v);
        if (checked || v <= 0)
            return;
        checked = true;
        // While the import runs: its commands are off, a second import does
        // not start and no other library can be chosen.
        EXPECT_TRUE(App().libraryEditor->Busy());
        EXPECT_FALSE(Control<QPushButton>(App().libraryEditor, "Button2")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(App().libraryEditor, "Button5")->isEnabled());
        const int count = EditTilelib->Count;
        EXPECT_FALSE(OpensModalWindow([] { Click(App().libraryEditor, "Button2"); }));
        EXPECT_EQ(EditTilelib->Count, count);
        Choose(userLib_);
        EXPECT_EQ(SelectedLibPath, folder);
    });
    App().libraryEditor->AddPhotos(chosen);
    QObject::disconnect(watch);

    EXPECT_TRUE(checked) << "the bar never moved";
    EXPECT_EQ(highest, 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(App().libraryEditor->Busy());
    EXPECT_TRUE(Control<QPushButton>(App().libraryEditor, "Button2")->isEnabled());
    EXPECT_EQ(EditTilelib->Count, 6);
    EXPECT_EQ(App().libraryEditor->TileList()->rowCount(), 6);
    // One message for the refused choice during the import, one report.
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("Please wait")));
    const QString report = messages_[1].text;
    EXPECT_EQ(messages_[1].type, TMsgDlgType::Warning);
    EXPECT_TRUE(report.startsWith(QStringLiteral("2 of the 7 chosen photos were not added:"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QFileInfo(photos[0]).fileName()));
    EXPECT_TRUE(report.contains(QStringLiteral("broken.jpg")));

    // A cancelled dialog adds nothing and says nothing.
    const TFileDialogAnswer cancel({});
    messages_.clear();
    Click(App().libraryEditor, "Button2");
    EXPECT_TRUE(cancel.Answered());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(EditTilelib->Count, 6);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(LibraryWindows, AddPhotosDuringARunningMosaicStepSaysSoBeforeItsDialog)
{
    FreshLibrary("e_wait", RealPhotos(1));
    Click(App().libraryBrowser, "Button3");
    ASSERT_TRUE(App().libraryEditor->isVisible());
    {
        // A render, say, letting events through.
        const TBusyCursor step(QStringLiteral("the render"));
        EXPECT_FALSE(OpensModalWindow([] { Click(App().libraryEditor, "Button2"); }));
    }
    // The notice that names the step, not a question to answer.
    EXPECT_TRUE(messages_.empty());
    QMessageBox* notice = BusyNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->icon(), QMessageBox::Information);
    EXPECT_EQ(notice->text(), BusyNoticeText(QStringLiteral("the render")));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("Please wait"))) << notice->text().toStdString();
    notice->hide();
    EXPECT_EQ(EditTilelib->Count, 1);
}

// A photo cut short, chosen with good ones through "Add Photos", is named in
// the report as damaged and gets no tile.
TEST_F(LibraryWindows, AddPhotosNamesAPhotoCutShort)
{
    FreshLibrary("b_cut");
    Click(App().libraryBrowser, "Button3");
    QTemporaryDir chosen;
    const QStringList photos = RealPhotos(2, 11);
    for (const QString& p : photos)
        ASSERT_TRUE(CopyCut(p, chosen.filePath(QFileInfo(p).fileName()), QFileInfo(p).size()));
    ASSERT_TRUE(CopyCut(photos[0], chosen.filePath(QStringLiteral("cut.jpg")), 5000));

    const TFileDialogAnswer answer({chosen.filePath(QFileInfo(photos[0]).fileName()), chosen.filePath(QStringLiteral("cut.jpg")),
                                    chosen.filePath(QFileInfo(photos[1]).fileName())});
    Click(App().libraryEditor, "Button2");
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(EditTilelib->Count, 2);
    EXPECT_EQ(App().libraryEditor->TileList()->rowCount(), 2);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Warning);
    const QString report = messages_[0].text;
    EXPECT_TRUE(report.startsWith(QStringLiteral("1 of the 3 chosen photos was not added:"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("cut.jpg"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("damaged or incomplete"))) << report.toStdString();
}

TEST_F(LibraryWindows, DiscardChangesTakesTheImportBack)
{
    const QStringList photos = RealPhotos(4, 11);
    const QString folder = FreshLibrary("c_discard", photos.mid(0, 2));
    const QByteArray savedFile = ReadAll(Tilelib_DatFile(folder));
    Click(App().libraryBrowser, "Button3");
    App().libraryEditor->AddPhotos(photos.mid(2, 2));
    ASSERT_EQ(EditTilelib->Count, 4);
    ASSERT_TRUE(App().libraryEditor->HasUnsavedChanges());
    const QString added = EditTilelib->GetsourceName(3);
    ASSERT_TRUE(QFile::exists(added));

    Click(App().libraryEditor, "Button6");
    EXPECT_FALSE(App().libraryEditor->isVisible());
    EXPECT_EQ(EditTilelib->Count, 2);
    EXPECT_FALSE(QFile::exists(added));
    EXPECT_EQ(QDir(PathCombine(folder, QStringLiteral("ready"))).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(ReadAll(Tilelib_DatFile(folder)), savedFile);
    // "Manage" again shows the library as saved.
    App().libraryBrowser->show();
    Click(App().libraryBrowser, "Button3");
    EXPECT_EQ(App().libraryEditor->TileList()->rowCount(), 2);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(LibraryWindows, UnsavedChangesAreAskedAboutBeforeAnotherLibraryIsChosen)
{
    const QStringList photos = RealPhotos(3, 13);
    const QString folder = FreshLibrary("d_unsaved", photos.mid(0, 1));
    App().libraryEditor->AddPhotos(photos.mid(1, 2));
    ASSERT_EQ(EditTilelib->Count, 3);

    // "No", to a choice by the mouse, by the keys or by the program: the
    // library loaded stays chosen and the only one highlighted, with its
    // changes.
    QListWidget* names = Control<QListWidget>(App().libraryBrowser, "ListBox1");
    answer_ = QMessageBox::No;
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"mouse", [&] { ClickListRow(names, BrowserRow(userLib_)); }},
        {"keys",
         [&] {
             QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
             QApplication::sendEvent(names, &home);
             QApplication::processEvents();
         }},
        {"program", [&] { Choose(userLib_); }},
    };
    for (const auto& [way, choose] : ways) {
        SCOPED_TRACE(way);
        messages_.clear();
        choose();
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].type, TMsgDlgType::Confirmation);
        EXPECT_EQ(SelectedLibPath, folder);
        EXPECT_EQ(CurrentName(), QStringLiteral("d_unsaved"));
        EXPECT_EQ(HighlightedRows(names), QStringList{QStringLiteral("d_unsaved")});
        EXPECT_EQ(EditTilelib->Count, 3) << "the changes stay";
    }

    answer_ = QMessageBox::Yes;
    Choose(userLib_);
    EXPECT_EQ(SelectedLibPath, userLib_);
    EXPECT_EQ(EditTilelib->Count, 6);
    EXPECT_EQ(QDir(PathCombine(folder, QStringLiteral("source"))).entryList(QDir::Files).size(), 1);
}

TEST_F(LibraryWindows, EndingTheProgramAsksAboutUnsavedChanges)
{
    const QStringList photos = RealPhotos(3, 19);
    const QString folder = FreshLibrary("f_quit", photos.mid(0, 1));
    App().libraryEditor->AddPhotos(photos.mid(1, 2));
    ASSERT_EQ(EditTilelib->Count, 3);

    // Cancel: the main window stays and so do the changes.
    answer_ = QMessageBox::Cancel;
    EXPECT_FALSE(App().mainWindow->close());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(App().libraryEditor->HasUnsavedChanges());
    // No: the import is taken back; Yes: the library is saved.
    answer_ = QMessageBox::No;
    EXPECT_TRUE(App().libraryEditor->MayQuit(App().mainWindow));
    EXPECT_EQ(EditTilelib->Count, 1);
    EXPECT_EQ(QDir(PathCombine(folder, QStringLiteral("source"))).entryList(QDir::Files).size(), 1);
    App().libraryEditor->AddPhotos(photos.mid(1, 1));
    answer_ = QMessageBox::Yes;
    EXPECT_TRUE(App().libraryEditor->MayQuit(App().mainWindow));
    EXPECT_EQ(Tilelib_ReadCount(Tilelib_DatFile(folder)), 2);
    EXPECT_TRUE(App().libraryEditor->MayQuit(App().mainWindow)) << "nothing left to ask about";
    EXPECT_EQ(messages_.size(), 3u);
}

TEST_F(LibraryWindows, ProgramLibrariesOpenReadOnly)
{
    Choose(programLib_);
    EXPECT_EQ(EditTilelib->Count, 3);
    EXPECT_FALSE(Control<QStatusBar>(App().libraryBrowser, "StatusBar1")->currentMessage().isEmpty());
    Click(App().libraryBrowser, "Button3");
    EXPECT_TRUE(App().libraryEditor->ReadOnly());
    EXPECT_FALSE(Control<QPushButton>(App().libraryEditor, "Button2")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(App().libraryEditor, "Button5")->isEnabled());
    EXPECT_TRUE(Control<QLabel>(App().libraryEditor, "Label_readonly")->isVisible());
    const QByteArray saved = ReadAll(Tilelib_DatFile(programLib_));
    App().libraryEditor->AddPhotos(RealPhotos(1));
    EXPECT_FALSE(App().libraryEditor->SaveChangesClicked());
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(EditTilelib->Count, 3);

    // A crop is shown, never stored, and asks nothing; the tile's picture
    // stays shown as it is.
    const QByteArray picture = ReadAll(EditTilelib->GetFullName(0));
    App().libraryEditor->TileClicked(0);
    ASSERT_TRUE(App().cropEditor->isVisible());
    const QImage tileShown = Control<TImageView>(App().cropEditor, "Image1")->Image();
    Click(App().cropEditor, "Button4");
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(ReadAll(EditTilelib->GetFullName(0)), picture);
    EXPECT_TRUE(Control<TImageView>(App().cropEditor, "Image1")->Image() == tileShown);
    EXPECT_TRUE(Control<TImageView>(App().cropEditor, "Image2")->Image() == App().cropEditor->CropResult());
    EXPECT_EQ(ReadAll(Tilelib_DatFile(programLib_)), saved);
}

TEST_F(LibraryWindows, CropIsStoredAfterTheQuestionAndDiscardPutsItBack)
{
    const QString folder = FreshLibrary("e_crop", RealPhotos(2, 17));
    Click(App().libraryBrowser, "Button3");
    const QString ready = EditTilelib->GetFullName(1);
    const QByteArray before = ReadAll(ready);
    const TimgColorInfo statsBefore = EditTilelib->items[1].ICinfo;

    // A click on the row opens the crop editor; a smaller crop of the top-left.
    QListView* list = Control<QListView>(App().libraryEditor, "listview1");
    emit list->clicked(list->model()->index(1, 0));
    ASSERT_TRUE(App().cropEditor->isVisible());
    EXPECT_EQ(App().cropEditor->CropTileIndex, 1);
    const TImageView* tileShown = Control<TImageView>(App().cropEditor, "Image1");
    const TImageView* cropShown = Control<TImageView>(App().cropEditor, "Image2");
    const QImage tileBefore = tileShown->Image();
    ASSERT_EQ(tileBefore.size(), QSize(66, 66));
    const TPointF corner = App().cropEditor->Geometry().Corners()[2];
    App().cropEditor->Img_tilecropMouseDown({corner.X, corner.Y});
    App().cropEditor->Img_tilecropMouseMove({corner.X - 120, corner.Y - 120});
    App().cropEditor->Img_tilecropMouseUp({corner.X - 120, corner.Y - 120});

    answer_ = QMessageBox::No;
    Click(App().cropEditor, "Button4");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Confirmation);
    EXPECT_EQ(ReadAll(ready), before);
    // The tile's picture is shown as it is, the refused crop only as the crop.
    EXPECT_TRUE(tileShown->Image() == tileBefore) << "the refused crop is shown as the tile";
    EXPECT_TRUE(cropShown->Image() == App().cropEditor->CropResult());

    answer_ = QMessageBox::Yes;
    Click(App().cropEditor, "Button4");
    EXPECT_NE(ReadAll(ready), before);
    // Now the tile's picture is the crop as stored.
    const QImage tileAfter = tileShown->Image().convertToFormat(QImage::Format_ARGB32);
    const QImage crop = App().cropEditor->CropResult().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(tileAfter.size(), crop.size());
    for (const QPoint at : {QPoint(10, 10), QPoint(33, 33), QPoint(55, 20), QPoint(20, 55)}) {
        const Rgb got = ChannelsOf(tileAfter.pixel(at)), want = ChannelsOf(crop.pixel(at));
        EXPECT_NEAR(got.r, want.r, 40) << at.x() << ", " << at.y();
        EXPECT_NEAR(got.g, want.g, 40) << at.x() << ", " << at.y();
        EXPECT_NEAR(got.b, want.b, 40) << at.x() << ", " << at.y();
    }
    EXPECT_NE(EditTilelib->items[1].ICinfo, statsBefore);
    const QImage stored(ready);
    ASSERT_EQ(stored.size(), QSize(66, 66));
    EXPECT_TRUE(App().libraryEditor->HasUnsavedChanges());

    Click(App().libraryEditor, "Button6");
    EXPECT_EQ(ReadAll(ready), before);
    EXPECT_EQ(EditTilelib->items[1].ICinfo, statsBefore);
    EXPECT_FALSE(App().cropEditor->isVisible());
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(QDir(PathCombine(folder, QStringLiteral("ready"))).entryList(QDir::Files).size(), 2);
}

// From "New Tile Lib" to a mosaic made of the new library's photos.
TEST_F(LibraryWindows, NewLibraryOfRealPhotosMakesAMosaic)
{
    const QString folder = PathCombine(UserTilelibsDir, QStringLiteral("Road test lib"));
    ASSERT_NO_FATAL_FAILURE(MakeLibraryInWindow(App().libraryBrowser, "Button1", QStringLiteral("Road test"), folder));
    ASSERT_TRUE(LibCreatedFlag);
    ASSERT_TRUE(App().libraryEditor->isVisible());
    EXPECT_EQ(EditTilelib->Count, 0);

    // "Add Photos" through its file dialog.
    const QStringList photos = RealPhotos(24, 10);
    const TFileDialogAnswer answer(photos);
    Click(App().libraryEditor, "Button2");
    EXPECT_TRUE(answer.Answered());
    ASSERT_EQ(EditTilelib->Count, 24) << (messages_.empty() ? std::string() : messages_[0].text.toStdString());
    EXPECT_EQ(App().libraryEditor->TileList()->rowCount(), 24);

    // Crop the first tile, then save.
    App().libraryEditor->TileClicked(0);
    ASSERT_TRUE(App().cropEditor->isVisible());
    const TPointF corner = App().cropEditor->Geometry().Corners()[0];
    App().cropEditor->Img_tilecropMouseDown({corner.X, corner.Y});
    App().cropEditor->Img_tilecropMouseMove({corner.X + 60, corner.Y + 60});
    App().cropEditor->Img_tilecropMouseUp({corner.X + 60, corner.Y + 60});
    Click(App().cropEditor, "Button4");
    const QImage cropped = App().cropEditor->CropResult();
    Click(App().libraryEditor, "Button5");
    EXPECT_FALSE(App().libraryEditor->isVisible());

    // The engine's reader finds what the windows made.
    auto back = std::make_unique<TTilelib>();
    QString error;
    ASSERT_TRUE(back->LoadTilelib(Tilelib_DatFile(folder), &error)) << error.toStdString();
    ASSERT_EQ(back->Count, 24);
    EXPECT_EQ(back->cfg.name.str(), QStringLiteral("Road test"));
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->items[i].filename.str(), QFileInfo(photos[i]).fileName());
        EXPECT_EQ(QImage(back->GetFullName(i)).size(), QSize(66, 66));
    }
    TimgColorInfo expected;
    Bmp_ColorInfo8x8(cropped.convertToFormat(QImage::Format_ARGB32), {0, 0, 66, 66}, expected);
    EXPECT_EQ(back->items[0].ICinfo, expected) << "the crop was measured and saved";
    EXPECT_EQ(QImage(Tilelib_PreviewFile(folder)).size(), QSize(1000, 1000));

    // The wizard lists the library; a mosaic is made of its photos.
    for (const QString& pattern : {QStringLiteral("10_Rectangle.pat"), QStringLiteral("10_Rectangle.pat.jpg")}) {
        QFile::remove(PathCombine(UserPatternsDir, pattern));
        ASSERT_TRUE(QFile::copy(PathCombine(SourceDir(), QStringLiteral("resources/patterns/") + pattern),
                                PathCombine(UserPatternsDir, pattern)));
    }
    App().wizard->InitWizardLists();
    const QListWidget* wizardPaths = Control<QListWidget>(App().wizard, "lb_imgliblist_fullname");
    const QList<QListWidgetItem*> found = wizardPaths->findItems(folder, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    Control<QListWidget>(App().wizard, "lb_imgliblist")->setCurrentRow(wizardPaths->row(found[0]));
    ASSERT_EQ(Control<QLabel>(App().wizard, "Lb_tileLibCount")->text(), QStringLiteral("Tile Count: 24"));
    ASSERT_TRUE(App().wizard->LoadMainImageFile(TestDataPath(QStringLiteral("mains/skimage-astronaut_512x512.png"))));
    Control<QSpinBox>(App().wizard, "sbhcc")->setValue(12);
    Control<QSpinBox>(App().wizard, "sbvcc")->setValue(10);
    messages_.clear();
    Click(App().wizard, "Button16");
    ASSERT_TRUE(messages_.empty()) << messages_[0].text.toStdString();
    EXPECT_TRUE(mproject->Rendered);
    EXPECT_EQ(MainTilelib->Count, 24);
    EXPECT_FALSE(App().mainWindow->Image1.Bitmap.isNull());
    QSet<int32_t> used;
    for (int y = 0; y < mproject->cfg.Vcc; ++y)
        for (int x = 0; x < mproject->cfg.Hcc; ++x) {
            const int32_t id = mproject->Cells[y][x].TileID;
            ASSERT_TRUE(id >= 0 && id < 24) << x << ", " << y;
            used.insert(id);
        }
    EXPECT_GT(used.size(), 5) << "the mosaic is made of many of the new photos";
}

// A library the editor saves is shown as saved in every window that shows
// it: the browser and the wizard (its count, its preview, and the mosaic it
// makes). A mosaic already made of the library keeps the tiles it was made
// of until the wizard makes the next one.
TEST_F(LibraryWindows, ASavedLibraryIsShownAsSavedInTheBrowserAndTheWizard)
{
    CopyProgramPattern(QStringLiteral("10_Rectangle.pat"));
    App().wizard->InitWizardLists();
    ASSERT_TRUE(App().wizard->LoadMainImageFile(TestDataPath(QStringLiteral("mains/skimage-astronaut_512x512.png"))));
    Control<QSpinBox>(App().wizard, "sbhcc")->setValue(8);
    Control<QSpinBox>(App().wizard, "sbvcc")->setValue(6);
    App().wizard->show();

    // "New Photo Lib" in the wizard makes "MyLib", chosen there while empty.
    const QString folder = PathCombine(UserTilelibsDir, QStringLiteral("g_mylib"));
    ASSERT_NO_FATAL_FAILURE(MakeLibraryInWindow(App().wizard, "Button9", QStringLiteral("MyLib"), folder));
    ASSERT_TRUE(App().libraryEditor->isVisible());
    QListWidget* wizardLibs = Control<QListWidget>(App().wizard, "lb_imgliblist");
    const QList<QListWidgetItem*> found =
        Control<QListWidget>(App().wizard, "lb_imgliblist_fullname")->findItems(folder, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    const int row = Control<QListWidget>(App().wizard, "lb_imgliblist_fullname")->row(found[0]);
    ClickListRow(wizardLibs, row);
    QLabel* count = Control<QLabel>(App().wizard, "Lb_tileLibCount");
    const TImageView* preview = Control<TImageView>(App().wizard, "Img_imglibpreview");
    EXPECT_EQ(count->text(), QStringLiteral("Tile Count: 0"));
    EXPECT_EQ(preview->Image().size(), QSize(512, 512)) << "the empty library's picture";

    // Photos added in the editor and saved.
    const QStringList photos = RealPhotos(18, 7);
    {
        const TFileDialogAnswer answer(photos.mid(0, 12));
        Click(App().libraryEditor, "Button2");
        ASSERT_TRUE(answer.Answered());
    }
    Click(App().libraryEditor, "Button5");
    ASSERT_EQ(Tilelib_ReadCount(Tilelib_DatFile(folder)), 12);
    EXPECT_EQ(count->text(), QStringLiteral("Tile Count: 12"));
    EXPECT_EQ(preview->Image().size(), QImage(Tilelib_PreviewFile(folder)).size());
    EXPECT_EQ(wizardLibs->currentRow(), row);
    // The browser, opened again, shows the library as saved.
    App().mainWindow->findChild<QAction*>(QStringLiteral("mi_managelib"))->trigger();
    EXPECT_EQ(SelectedLibPath, folder);
    EXPECT_EQ(Label("Lblibimgcount"), QStringLiteral("Tile Count: 12"));
    EXPECT_EQ(Control<TImageView>(App().libraryBrowser, "Imgtilelibpv")->Image().size(),
              QImage(Tilelib_PreviewFile(folder)).size());

    // "Create Mosaic >>>" makes the mosaic of the saved tiles.
    messages_.clear();
    Click(App().wizard, "Button16");
    ASSERT_TRUE(messages_.empty()) << messages_[0].text.toStdString();
    ASSERT_TRUE(mproject->Rendered);
    EXPECT_EQ(MainTilelib->Count, 12);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const int32_t id = mproject->Cells[y][x].TileID;
            ASSERT_TRUE(id >= 0 && id < 12) << x << ", " << y;
        }

    // More photos saved under the mosaic: the wizard counts them at once; the
    // mosaic's tiles, counts and numbers stay those it was made of, until
    // the next "Create Mosaic >>>" takes the library as saved.
    std::vector<int32_t> uses;
    for (int i = 0; i < 12; ++i)
        uses.push_back(MainTilelib->items[i].usecount);
    Choose(folder);
    Click(App().libraryBrowser, "Button3");
    App().libraryEditor->AddPhotos(photos.mid(12));
    Click(App().libraryEditor, "Button5");
    ASSERT_EQ(Tilelib_ReadCount(Tilelib_DatFile(folder)), 18);
    EXPECT_EQ(count->text(), QStringLiteral("Tile Count: 18"));
    EXPECT_EQ(MainTilelib->Count, 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(MainTilelib->items[i].usecount, uses[size_t(i)]) << i;
    Click(App().mainWindow, "bt_groutcolor");
    Click(App().groutColor, "Button1");
    EXPECT_EQ(MainTilelib->Count, 12);
    App().groutColor->hide();

    // The new grout colour is an edit not saved: kept with "No", the mosaic
    // and its copy of the library stay; discarded with "Yes", the mosaic is
    // made anew of the library as saved.
    answer_ = QMessageBox::No;
    Click(App().wizard, "Button16");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Confirmation);
    EXPECT_EQ(MainTilelib->Count, 12);
    answer_ = QMessageBox::Yes;
    Click(App().wizard, "Button16");
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(MainTilelib->Count, 18);
    EXPECT_EQ(MainTilelib->cfg.Rootpath.str(), folder + QLatin1Char('/'));
    App().wizard->hide();
}
