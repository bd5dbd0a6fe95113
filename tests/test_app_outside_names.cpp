// Names that come from outside (photo and tile file names, library names
// and folders, package names) can look like markup: <b>x.jpg and
// <img src="%2Fdev%2Fzero">.jpg are legal file names. Every window that
// shows such a name shows it as it is, never as rich text, which would also
// load the picture the name points at.
#include "AppUnderTest.h"
#include "Downloader.h"
#include "LibraryBrowser.h"
#include "LibraryEditor.h"
#include "LocalHttpServer.h"
#include "MainWindow.h"
#include "MessageDialogs.h"
#include "NewProjectWizard.h"
#include "RealProject.h"
#include "TileCountWindow.h"

#include "EngineState.h"
#include "TestSupport.h"
#include "TileLibrary.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A text as a control shows it.
struct TShown {
    QString where;
    QString raw;   // as it was set
    QString shown; // as the user reads it
    int pictures = 0;
};

int PicturesIn(const QTextDocument& doc)
{
    int n = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            n += it.fragment().charFormat().isImageFormat() ? 1 : 0;
    return n;
}

// Labels and tooltips lay a text out as rich text when their format says so
// or, in the automatic format, when the text looks like markup.
TShown Rendered(const QString& where, const QString& raw, Qt::TextFormat format)
{
    TShown s{where, raw, raw, 0};
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(raw)))
        return s;
    QTextDocument doc;
    doc.setHtml(raw);
    s.shown = doc.toPlainText();
    s.pictures = PicturesIn(doc);
    return s;
}

// Every text the window shows: caption, labels, tooltips, rows of lists
// (item views draw their rows as plain text), edits and the status bar.
std::vector<TShown> ShownTexts(const QWidget* window)
{
    std::vector<TShown> all{{QStringLiteral("caption"), window->windowTitle(), window->windowTitle()}};
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (!w->toolTip().isEmpty())
            all.push_back(Rendered(w->objectName() + QStringLiteral(" tooltip"), w->toolTip(), Qt::AutoText));
    for (const QLabel* label : window->findChildren<QLabel*>())
        all.push_back(Rendered(label->objectName(), label->text(), label->textFormat()));
    for (const QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; model && row < model->rowCount(); ++row) {
            const QModelIndex at = model->index(row, 0);
            const QString text = at.data(Qt::DisplayRole).toString();
            all.push_back({view->objectName() + QStringLiteral(" row"), text, text});
            all.push_back(Rendered(view->objectName() + QStringLiteral(" row tooltip"),
                                   at.data(Qt::ToolTipRole).toString(), Qt::AutoText));
        }
    }
    for (const QLineEdit* edit : window->findChildren<QLineEdit*>())
        all.push_back({edit->objectName(), edit->text(), edit->text()});
    for (const QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
        all.push_back({edit->objectName(), edit->toPlainText(), edit->toPlainText()});
    for (const QStatusBar* bar : window->findChildren<QStatusBar*>())
        all.push_back({bar->objectName(), bar->currentMessage(), bar->currentMessage()});
    return all;
}

// Wherever the window holds the name, plain or escaped, the user reads the
// name itself, and no picture is laid out.
void ExpectShownAsIs(const QWidget* window, const QString& name)
{
    int places = 0;
    for (const TShown& s : ShownTexts(window)) {
        if (!s.raw.contains(name) && !s.raw.contains(name.toHtmlEscaped()))
            continue;
        ++places;
        EXPECT_TRUE(s.shown.contains(name)) << qPrintable(s.where) << " holds " << qPrintable(s.raw)
                                            << "\nand shows " << qPrintable(s.shown);
        EXPECT_EQ(s.pictures, 0) << qPrintable(s.where);
    }
    EXPECT_GT(places, 0) << qPrintable(window->objectName()) << " shows " << qPrintable(name);
}

// The tooltip of a row as a pointer resting on it brings it up: the text
// its window lays out.
TShown RowToolTip(QAbstractItemView* view, int row)
{
    const QModelIndex at = view->model()->index(row, 0);
    view->scrollTo(at);
    const QPoint centre = view->visualRect(at).center();
    QHelpEvent help(QEvent::ToolTip, centre, view->viewport()->mapToGlobal(centre));
    QApplication::sendEvent(view->viewport(), &help);
    TShown s{QStringLiteral("tooltip window"), QString(), QString(), 0};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* tip = qobject_cast<QLabel*>(w);
        if (!tip || tip->objectName() != QLatin1String("qtooltip_label") || !tip->isVisible())
            continue;
        s.raw = s.shown = tip->text();
        if (const QTextDocument* doc = tip->findChild<QTextDocument*>()) {
            s.shown = doc->toPlainText();
            s.pictures = PicturesIn(*doc);
        }
    }
    QToolTip::hideText();
    return s;
}

const QString BoldTile = QStringLiteral("<b>x.jpg");
const QString LibraryName = QStringLiteral("<b>lib</b>");
const QString LibraryFolderName = QStringLiteral("<i>folder");
const QString BadLibraryName = QStringLiteral("<b>broken</b>");

class OutsideNames : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tmp_ = new QTemporaryDir;
        // A small picture that a tile name points at as rich text would.
        probe_ = tmp_->filePath(QStringLiteral("probe.png"));
        ASSERT_TRUE(SolidImage(8, 8, 0xFFFF0000).save(probe_));
        imgTile_ = QStringLiteral("<img src=\"") + QString(probe_).replace(u'/', QStringLiteral("%2F")) +
                   QStringLiteral("\">.jpg");

        // Real photos under those names, imported into a library whose name
        // and folder look like markup too.
        const QStringList photos = SpreadTilePhotos(3);
        ASSERT_EQ(photos.size(), 3);
        const QStringList names{BoldTile, imgTile_, QStringLiteral("plain.jpg")};
        QStringList named;
        for (int i = 0; i < 3; ++i) {
            named << tmp_->filePath(names[i]);
            ASSERT_TRUE(QFile::copy(photos[i], named.back())) << names[i].toStdString();
        }
        libFolder_ = PathCombine(UserTilelibsDir, LibraryFolderName);
        auto lib = EmptyLibraryIn(libFolder_);
        lib->cfg.name.assign(LibraryName);
        QStringList errors;
        ASSERT_EQ(lib->AddImgFiles(named, nullptr, &errors), 3) << errors.join(u'\n').toStdString();
        ASSERT_TRUE(lib->SaveTilelib());
        ASSERT_TRUE(lib->BuildPreview());

        // A library whose file is cut short: its name is read, the library
        // is refused.
        badFolder_ = PathCombine(UserTilelibsDir, QStringLiteral("<b>broken"));
        auto bad = EmptyLibraryIn(badFolder_);
        bad->cfg.name.assign(BadLibraryName);
        ASSERT_TRUE(bad->SaveTilelib());
        ASSERT_TRUE(QFile::resize(Tilelib_DatFile(badFolder_), 900));
    }
    static void TearDownTestSuite()
    {
        QDir(libFolder_).removeRecursively();
        QDir(badFolder_).removeRecursively();
        delete tmp_;
        tmp_ = nullptr;
    }

    void SetUp() override
    {
        // The browser shows a library chosen before as chosen without
        // reading it again: every test chooses afresh.
        NewAppWindows();
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages_.append(text);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override { SetMessageDlgHandler({}); }

    // "Manage Lib", and the library of folder chosen in the browser's list.
    static void ChooseInBrowser(const QString& folder)
    {
        App().mainWindow->findChild<QAction*>(QStringLiteral("mi_managelib"))->trigger();
        const QListWidget* folders = FindChild<QListWidget>(App().libraryBrowser, "ListBox1_fullname");
        for (int row = 0; row < folders->count(); ++row)
            if (folders->item(row)->text() == folder)
                FindChild<QListWidget>(App().libraryBrowser, "ListBox1")->setCurrentRow(row);
    }

    static QTemporaryDir* tmp_;
    static QString probe_, imgTile_, libFolder_, badFolder_;
    QStringList messages_;
};

QTemporaryDir* OutsideNames::tmp_ = nullptr;
QString OutsideNames::probe_;
QString OutsideNames::imgTile_;
QString OutsideNames::libFolder_;
QString OutsideNames::badFolder_;

} // namespace

TEST_F(OutsideNames, LibraryWindowsShowThemAsTheyAre)
{
    ChooseInBrowser(libFolder_);
    ASSERT_EQ(SelectedLibPath, libFolder_);
    ExpectShownAsIs(App().libraryBrowser, LibraryName);
    ExpectShownAsIs(App().libraryBrowser, LibraryFolderName);

    FindChild<QPushButton>(App().libraryBrowser, "Button3")->click(); // "Manage"
    ASSERT_TRUE(App().libraryEditor->isVisible());
    for (const QString& name : {BoldTile, imgTile_, LibraryFolderName}) {
        SCOPED_TRACE(name.toStdString());
        ExpectShownAsIs(App().libraryEditor, name);
    }

    // The tooltip of every row, brought up as the pointer brings it: the
    // tile's whole path as it is, and the picture an <img> names not loaded.
    auto* rows = FindChild<QListView>(App().libraryEditor, "listview1");
    ASSERT_EQ(rows->model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(EditTilelib->GetFullName(row).toStdString());
        const TShown tip = RowToolTip(rows, row);
        EXPECT_EQ(tip.shown.toStdString(), EditTilelib->GetFullName(row).toStdString());
        EXPECT_EQ(tip.pictures, 0);
    }
    EXPECT_TRUE(messages_.isEmpty()) << qPrintable(messages_.join(u'\n'));
    FindChild<QPushButton>(App().libraryEditor, "Button6")->click(); // "Discard Changes"
}

TEST_F(OutsideNames, MessageBoxesShowThemAsTheyAre)
{
    // The refusal of a library names it, in a real message box.
    SetMessageDlgHandler({});
    TShown box;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        const QLabel* label = dialog->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        box = Rendered(QStringLiteral("message box"), label->text(), label->textFormat());
        dialog->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    ChooseInBrowser(badFolder_);
    EXPECT_TRUE(box.raw.contains(QStringLiteral("could not be loaded"))) << qPrintable(box.raw);
    EXPECT_TRUE(box.shown.contains(QStringLiteral("\"") + BadLibraryName + QStringLiteral("\""))) << qPrintable(box.shown);
    App().libraryBrowser->hide();
}

TEST_F(OutsideNames, WizardAndTileCountShowThemAsTheyAre)
{
    App().wizard->InitWizardLists();
    ExpectShownAsIs(App().wizard, LibraryName);

    BuildRenderedProject(libFolder_, 3, 4);
    FindChild<QPushButton>(App().mainWindow, "bt_tilestat")->click();
    ASSERT_TRUE(App().tileCount->isVisible());
    for (const QString& name : {BoldTile, imgTile_}) {
        SCOPED_TRACE(name.toStdString());
        ExpectShownAsIs(App().tileCount, name);
    }
    App().tileCount->hide();
}

TEST_F(OutsideNames, ContentManagerShowsThemAsTheyAre)
{
    TLocalHttpServer server;
    SetServerAddress(server.Base());
    TCannedAnswer list;
    list.body = "[Main]\nver=1\nCount=1\n[Item0]\nname=<b>Stones</b> <img src=\"%2Fetc%2Fhostname\">\n"
                "content=<b>stones.zip\nsize=10\ntarget=tilelibs\n";
    list.contentType = "text/plain";
    server.Set(QStringLiteral("/dlc/vlrn3/cld.txt"), list);
    QDir(UserDLCsDir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(UserDLCsDir));

    Downloader w;
    w.ListTimeouts = {2000, 4000};
    w.show();
    w.LoadDlcList();
    FindChild<QListWidget>(&w, "ListBox1")->setCurrentRow(0);
    for (const char* name : {"<b>Stones</b> <img src=\"%2Fetc%2Fhostname\">", "<b>stones.zip"}) {
        SCOPED_TRACE(name);
        ExpectShownAsIs(&w, QString::fromLatin1(name));
    }
    EXPECT_TRUE(messages_.isEmpty()) << qPrintable(messages_.join(u'\n'));
    QFile::remove(InstallationSettingsFile());
}
