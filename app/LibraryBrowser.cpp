/*
 * The library browser fills two parallel lists from Tilelib_ListLibs: ListBox1 holds the names and
 * ListBox1_fullname the folders, and row i of one belongs to row i of the other. Choosing a row
 * asks releaseLibrary_ to give up the edited library, loads the folder into EditTilelib, records
 * it in SelectedLibPath and shows its details. When release or loading fails, the row of the
 * library still loaded is selected again. The buttons only emit signals for the editor and for a
 * new library, while LibraryCreated and LibrarySaved refresh the lists or the details afterwards.
 */
#include "LibraryBrowser.h"

#include "ui_LibraryBrowser.h"

#include "BusyCursor.h"
#include "EngineState.h"
#include "LibraryEditPolicy.h"
#include "LocaleNumbers.h"
#include "MessageDialogs.h"
#include "PictureFiles.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>

// The loaded library's folder, shared beyond this window; while it is empty, no row matches it.
QString SelectedLibPath;

bool SameLibraryFolder(const QString& a, const QString& b)
{
    // Two empty paths never match. Paths are compared after cleaning, so "libs/a/" and "libs/a"
    // count as the same folder.
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

QString LibraryTileSizeText(const TtileLibCfg& cfg)
{
    QString text = QStringLiteral("Tile Size: ") + FormatLocaleFloat(cfg.Widthf, 4, 2) + QStringLiteral("x") +
                   FormatLocaleFloat(cfg.Heightf, 4, 2);
    // Units other than inch and millimetre get no suffix.
    if (cfg.SizeUnit == LibUnit_Inch)
        text += QStringLiteral(" inch");
    else if (cfg.SizeUnit == LibUnit_Millimetre)
        text += QStringLiteral(" mm");
    return text;
}

LibraryBrowser::LibraryBrowser(std::function<bool(QWidget*)> releaseLibrary, QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::LibraryBrowser>())
    , releaseLibrary_(std::move(releaseLibrary))
{
    ui->setupUi(this);
    // A window of its own above the others, of a fixed size, with only the
    // close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(717, 544);
    ui->Splitter1->setSizes({200, 517});
    connect(ui->ListBox1, &QListWidget::currentRowChanged, this, &LibraryBrowser::LibraryChosen);
    connect(ui->Button3, &QPushButton::clicked, this, &LibraryBrowser::ManageClicked);
    connect(ui->Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->Button1, &QPushButton::clicked, this, &LibraryBrowser::NewLibraryClicked);
}

LibraryBrowser::~LibraryBrowser() = default;

void LibraryBrowser::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Unlike the other windows, this one is centred on every show, spontaneous ones too.
    CentreOnOwner(this);
}

int LibraryBrowser::RowOf(const QString& folder) const
{
    // The folder list is searched, so the row is the same in both lists; -1 means the folder is
    // not listed.
    for (int i = 0; i < ui->ListBox1_fullname->count(); ++i)
        if (SameLibraryFolder(ui->ListBox1_fullname->item(i)->text(), folder))
            return i;
    return -1;
}

void SelectRowQuietly(QListWidget* list, int row)
{
    const QSignalBlocker block(list);
    // The blocker keeps setCurrentRow from calling LibraryChosen again, and a row out of range
    // clears the selection.
    list->setCurrentRow(row >= 0 && row < list->count() ? row : -1);
}

void ReselectRowInEffect(QListWidget* list, const std::function<int()>& row)
{
    SelectRowQuietly(list, row());
    // A mouse press or a key highlights its row after the change handler has
    // returned: the row in effect is selected once more after that, so that
    // the list never shows a refused entry as chosen.
    QMetaObject::invokeMethod(
        list, [list, row] { SelectRowQuietly(list, row()); }, Qt::QueuedConnection);
}

void LibraryBrowser::ChooseLoadedRowAgain()
{
    ReselectRowInEffect(ui->ListBox1, [this] { return RowOf(SelectedLibPath); });
}

void FillLibraryLists(QListWidget* names, QListWidget* folders)
{
    QStringList nameList, pathList;
    Tilelib_ListLibs(nameList, pathList);
    {
        // Only the name list is connected to LibraryChosen; blocking it keeps the refill from
        // loading a library.
        const QSignalBlocker block(names);
        names->clear();
        names->addItems(nameList);
    }
    folders->clear();
    folders->addItems(pathList);
}

void LibraryBrowser::FillLists()
{
    FillLibraryLists(ui->ListBox1, ui->ListBox1_fullname);
    // After a refill the loaded library's row is selected again without loading it once more.
    SelectRowQuietly(ui->ListBox1, RowOf(SelectedLibPath));
}

void LibraryBrowser::ShowLibraryInfo(const QString& folder)
{
    const QString dat = Tilelib_DatFile(folder);
    const TtileLibCfg cfg = Tilelib_ReadCfg(dat);
    ui->Lblibname->setText(QStringLiteral("Tile Lib Name: ") + cfg.name.str());
    ui->Label_libPath->setText(QStringLiteral("Tile Lib path: ") + folder);
    ui->Lblibimgcount->setText(QStringLiteral("Tile Count: ") + QString::number(Tilelib_ReadCount(dat)));
    ui->Label_tilesize->setText(LibraryTileSizeText(cfg));
    // A library without a readable preview is still usable; the view stays empty.
    ui->Imgtilelibpv->SetImage(Picture_ReadFile(Tilelib_PreviewFile(folder)));
    ui->StatusBar1->showMessage(Tilelib_IsReadOnlyFolder(folder)
                                    ? QStringLiteral("A library of the program: it opens read-only.")
                                    : QString());
}

void LibraryBrowser::LibraryChosen(int row)
{
    // Row -1 arrives when the selection is cleared and is ignored.
    const QListWidgetItem* item = row >= 0 ? ui->ListBox1_fullname->item(row) : nullptr;
    if (!item)
        return;
    const QString folder = item->text();
    // EditTilelib is replaced: unsaved edits are discarded first, or the
    // choice is undone.
    if (releaseLibrary_ && !releaseLibrary_(this)) {
        ChooseLoadedRowAgain();
        return;
    }
    QString why;
    bool loaded = false;
    {
        const TBusyCursor cursor(QStringLiteral("the loading of the tile library"));
        loaded = EditTilelib->LoadTilelib(Tilelib_DatFile(folder), &why);
    }
    if (!loaded) {
        // The loaded row is selected again before the message, so the list shows the library in
        // effect while the error is open.
        ChooseLoadedRowAgain();
        MessageDlg(this,
                   QStringLiteral("The tile library \"%1\" could not be loaded:\n%2").arg(ui->ListBox1->item(row)->text(),
                                                                                          why),
                   TMsgDlgType::Error);
        return;
    }
    // The shared path changes only after a successful load.
    SelectedLibPath = folder;
    ShowLibraryInfo(folder);
    emit LibraryLoaded();
}

void LibraryBrowser::ManageClicked()
{
    // The chosen library's folder must still exist, not just have been chosen.
    if (SelectedLibPath.isEmpty() || !QFileInfo(SelectedLibPath).isDir()) {
        MessageDlg(this, QStringLiteral("Please choose a image library first."), TMsgDlgType::Error,
                   QMessageBox::Ok | QMessageBox::Cancel);
        return;
    }
    emit LibraryEditorWanted();
    // The signal is emitted before the window closes, so its handlers run first.
    close();
}

void LibraryBrowser::NewLibraryClicked()
{
    emit NewLibraryWanted();
}

void LibraryBrowser::LibraryCreated(const QString& folder)
{
    FillLists();
    const int row = RowOf(folder);
    if (row < 0)
        return;
    // The path is taken from the list, not from the argument, so SelectedLibPath is written the
    // way the list writes it.
    SelectedLibPath = ui->ListBox1_fullname->item(row)->text();
    SelectRowQuietly(ui->ListBox1, row);
    ShowLibraryInfo(SelectedLibPath);
}

void LibraryBrowser::LibrarySaved(const QString& folder)
{
    // Saves of libraries other than the loaded one leave the details as they are.
    if (SameLibraryFolder(folder, SelectedLibPath))
        ShowLibraryInfo(SelectedLibPath);
}
