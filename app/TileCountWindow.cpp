/*
 * Shows how often each tile of the main library is used in the mosaic, lets the user check which
 * tiles may be used, and writes the usage list as numbered JPEG pages. FillTileCountList rebuilds
 * the list from MainTilelib and mproject, storing the rows in TileUsageList and the chosen order
 * in orderedByCount_. RenderClicked copies the check marks back into MainTilelib->ItemEnable,
 * emits RenderWanted and refills the list. Every action first asks RefusedWhileBusy, and a refused
 * order change puts the radio buttons back to the order the list actually shows.
 */
#include "TileCountWindow.h"

#include "ui_TileCountWindow.h"

#include "BusyCursor.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "MosaicCanvas.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "PageOutput.h"
#include "TileLibrary.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QListWidget>
#include <QShowEvent>
#include <QSignalBlocker>

namespace {

// Each row stores its tile id under this role, so check marks are read back by id whatever the
// sort order.
constexpr int TileIdRole = Qt::UserRole;

// Lists at most ten ids and adds "..." only when there are more. Ten ids print in full, while
// twelve print the first ten followed by "...".
QString TileList(const std::vector<int32_t>& ids)
{
    QStringList parts;
    for (size_t i = 0; i < ids.size() && i < 10; ++i)
        parts << QString::number(ids[i]);
    if (ids.size() > 10)
        parts << QStringLiteral("...");
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString TileUsage_PagesText(int32_t tileCount)
{
    // The page count is derived from the tile count, one row per tile, with TileUsage_RowsPerPage
    // rows on each page.
    const int pages = TileUsage_PageCount(tileCount);
    return QStringLiteral("Saves %1 of %2 rows").arg(PagesText(pages)).arg(TileUsage_RowsPerPage);
}

TileCountWindow::TileCountWindow(TMosaicCanvas& canvas, QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::TileCountWindow>())
    , canvas_(canvas)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window);
    progress_ = std::make_unique<TQtProgress>(ui->ProgressBar1);
    // The rows' numbers are padded to fixed widths: in a fixed-pitch font
    // they line up in columns.
    ui->ListView1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Toggling one choice toggles the other: one refill per change.
    connect(ui->radiobutton_orderbycount, &QRadioButton::toggled, this, [this] {
        if (RefusedWhileBusy()) {
            // A refused toggle has already moved the radio buttons, so they are set back to match
            // the list still shown.
            ShowOrderInEffect();
            return;
        }
        FillTileCountList();
    });
    connect(ui->Button5, &QPushButton::clicked, this, &TileCountWindow::RenderClicked);
    connect(ui->Button3, &QPushButton::clicked, this, &TileCountWindow::SavePagesClicked);
}

TileCountWindow::~TileCountWindow() = default;

void TileCountWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        CentreOnOwner(this);
}

QListWidget* TileCountWindow::List() const
{
    return ui->ListView1;
}

void TileCountWindow::FillTileCountList()
{
    QListWidget* list = ui->ListView1;
    TTileUsageTiles tiles;
    {
        // The busy cursor covers only the thumbnail loading, which is the slow part.
        const TBusyCursor busy(QStringLiteral("the filling of the tile usage list"));
        tiles = TileUsage_Tiles(*MainTilelib);
    }
    list->clear();
    // Recorded so ShowOrderInEffect can restore the buttons if a later order change is refused.
    orderedByCount_ = ui->radiobutton_orderbycount->isChecked();
    TileUsageList = TileUsage_List(TileUsage_Counts(*mproject, MainTilelib->Count), orderedByCount_);
    // Repainting is held off while every row is added, then turned back on once.
    list->setUpdatesEnabled(false);
    for (const TTileUsage& u : TileUsageList) {
        // Thumbs and Names are indexed directly by u.id, so the usage rows must only hold ids
        // below the library's count.
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(tiles.Thumbs[u.id])),
                                         TileUsage_ItemText(u.id, u.count, tiles.Names[u.id]));
        item->setData(TileIdRole, u.id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Each check mark starts from the library's current enable flag, so unchecking survives a
        // refill only once RenderClicked has written it back.
        item->setCheckState(MainTilelib->ItemEnable[u.id] ? Qt::Checked : Qt::Unchecked);
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
    ui->Label_pages->setText(TileUsage_PagesText(MainTilelib->Count));
}

void TileCountWindow::ShowOrderInEffect()
{
    // The blockers stop the restore from emitting toggled, which would otherwise run a refill, the
    // very thing that was refused.
    const QSignalBlocker byId(ui->RadioButton1), byCount(ui->radiobutton_orderbycount);
    (orderedByCount_ ? ui->radiobutton_orderbycount : ui->RadioButton1)->setChecked(true);
}

void TileCountWindow::RenderClicked()
{
    if (RefusedWhileBusy())
        return;
    QListWidget* list = ui->ListView1;
    // If either the stored rows or the list rows differ from the library's count, the list was
    // built for another library, and writing its checks by id could land on the wrong tiles.
    if (static_cast<int32_t>(TileUsageList.size()) != MainTilelib->Count || list->count() != MainTilelib->Count) {
        // Another library was loaded since the list was filled.
        FillTileCountList();
        MessageDlg(this,
                   QStringLiteral("The tile library has changed since the list was made. The list shows the "
                                  "library's tiles now; check the tiles to use again."),
                   TMsgDlgType::Information);
        return;
    }
    int checked = 0;
    for (int i = 0; i < list->count(); ++i)
        checked += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    // Rendering with every tile disabled is refused before ItemEnable is touched, so the previous
    // choice stays in force.
    if (checked == 0) {
        MessageDlg(this, QStringLiteral("No tile is checked. Check the tiles the mosaic may use, then render again."),
                   TMsgDlgType::Warning);
        return;
    }
    for (int i = 0; i < list->count(); ++i) {
        const int id = list->item(i)->data(TileIdRole).toInt();
        // Ids outside the library are skipped rather than written.
        if (id >= 0 && id < MainTilelib->Count)
            MainTilelib->ItemEnable[id] = list->item(i)->checkState() == Qt::Checked;
    }
    emit RenderWanted();
    // Refilled after the signal so the counts and check marks are read again from the project and
    // the library.
    FillTileCountList();
}

void TileCountWindow::SavePagesClicked()
{
    if (RefusedWhileBusy())
        return;
    if (MainTilelib->Count <= 0) {
        MessageDlg(this, QStringLiteral("The tile library holds no tiles: there is no page to save."),
                   TMsgDlgType::Information);
        return;
    }
    const QString root = mproject->cfg.RootPath.str();
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("*.jpg"));
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    // The pages carry numbers after the chosen name; replacing is asked
    // about them, not about the name itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // With no project root path, the dialog starts in UserProjectsDir.
    dialog.setDirectory(DialogStartFolder(root.isEmpty() ? UserProjectsDir : root));
    dialog.selectFile(QStringLiteral("TileCountList"));
    // Cancelling, or accepting with no file, does nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SavePagesTo(dialog.selectedFiles().constFirst());
}

bool TileCountWindow::SavePagesTo(const QString& chosenFile)
{
    const int32_t n = MainTilelib->Count;
    const QString base = TileUsage_PageBase(chosenFile);
    // One file per page is derived from the chosen name. A library with no tiles yields no files,
    // and that is reported instead of writing.
    const QStringList files = TileUsage_PageFiles(base, n);
    if (files.isEmpty()) {
        MessageDlg(this, QStringLiteral("The tile library holds no tiles: there is no page to save."),
                   TMsgDlgType::Information);
        return false;
    }
    const QString folder = QFileInfo(base).absolutePath();
    // Declining to replace existing pages stops before anything is written.
    if (!ConfirmReplacingPages(this, files, folder))
        return false;

    TPageWriteResult result;
    TTileUsageTiles tiles;
    {
        const TBusyCursor busy(QStringLiteral("the page output"));
        // Thumbnails are loaded again here because the library may have changed since the list was
        // filled.
        tiles = TileUsage_Tiles(*MainTilelib);
        result = TileUsage_WritePages(base, TileUsage_Counts(*mproject, n), tiles, progress_.get());
    }
    // The report names the first file, or the range "first to last" when several pages were
    // written.
    QString detail = QFileInfo(files.constFirst()).fileName();
    if (files.size() > 1)
        detail += QStringLiteral(" to ") + QFileInfo(files.constLast()).fileName();
    QString warning;
    if (!tiles.Unreadable.empty())
        warning = QStringLiteral("The pictures of tiles %1 could not be read; their rows show no thumbnail.")
                      .arg(TileList(tiles.Unreadable));
    ReportPagesWritten(this, result, files.size(), folder, detail, warning);
    // The caller learns whether the write succeeded; ReportPagesWritten has already told the user.
    return result.Ok();
}
