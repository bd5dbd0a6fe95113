#include "TileCountWindow.h"

#include "ui_TileCountWindow.h"

#include "AppWindows.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "MainForm.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "NewProjectWizard.h"
#include "ProductionBusy.h"
#include "TileLibrary.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QShowEvent>

namespace {

constexpr int TileIdRole = Qt::UserRole;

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
    const int pages = TileUsage_PageCount(tileCount);
    return QStringLiteral("%1 %2 of %3 rows").arg(pages).arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages")).arg(TileUsage_RowsPerPage);
}

Tftilecount::Tftilecount(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::Tftilecount>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window);
    progress_ = std::make_unique<TQtProgress>(ui->ProgressBar1);
    // Toggling one choice toggles the other: one refill per change.
    connect(ui->radiobutton_orderbycount, &QRadioButton::toggled, this, [this] { FillTileCountList(); });
    connect(ui->Button5, &QPushButton::clicked, this, &Tftilecount::Button5Click);
    connect(ui->Button3, &QPushButton::clicked, this, &Tftilecount::Button3Click);
}

Tftilecount::~Tftilecount() = default;

void Tftilecount::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        CentreOnOwner(this);
}

QListWidget* Tftilecount::List() const
{
    return ui->ListView1;
}

void Tftilecount::FillTileCountList()
{
    if (AppBusy())
        return;
    QListWidget* list = ui->ListView1;
    TTileUsageTiles tiles;
    {
        TProductionBusy busy;
        tiles = TileUsage_Tiles(*MainTilelib);
    }
    list->clear();
    TileUsageList = TileUsage_List(TileUsage_Counts(*mproject, MainTilelib->Count),
                                   ui->radiobutton_orderbycount->isChecked());
    list->setUpdatesEnabled(false);
    for (const TTileUsage& u : TileUsageList) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(tiles.Thumbs[u.id])),
                                         TileUsage_ItemText(u.id, u.count, tiles.Names[u.id]));
        item->setData(TileIdRole, u.id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(MainTilelib->ItemEnable[u.id] ? Qt::Checked : Qt::Unchecked);
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
    ui->Label_pages->setText(TileUsage_PagesText(MainTilelib->Count));
}

void Tftilecount::Button5Click()
{
    if (AppBusy())
        return;
    QListWidget* list = ui->ListView1;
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
    if (checked == 0) {
        MessageDlg(this, QStringLiteral("No tile is checked. Check the tiles the mosaic may use, then render again."),
                   TMsgDlgType::Warning);
        return;
    }
    for (int i = 0; i < list->count(); ++i) {
        const int id = list->item(i)->data(TileIdRole).toInt();
        if (id >= 0 && id < MainTilelib->Count)
            MainTilelib->ItemEnable[id] = list->item(i)->checkState() == Qt::Checked;
    }
    if (fnewprojectADV)
        fnewprojectADV->RenderMosaic(Form1 ? Form1->MainProgress() : nullptr);
    FillTileCountList();
}

void Tftilecount::Button3Click()
{
    if (AppBusy())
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
    dialog.setDirectory(DialogStartFolder(root.isEmpty() ? UserProjectsDir : root));
    dialog.selectFile(QStringLiteral("TileCountList"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SavePagesTo(dialog.selectedFiles().constFirst());
}

bool Tftilecount::SavePagesTo(const QString& chosenFile)
{
    if (AppBusy())
        return false;
    const int32_t n = MainTilelib->Count;
    const QString base = TileUsage_PageBase(chosenFile);
    const QStringList files = TileUsage_PageFiles(base, n);
    if (files.isEmpty()) {
        MessageDlg(this, QStringLiteral("The tile library holds no tiles: there is no page to save."),
                   TMsgDlgType::Information);
        return false;
    }
    const QString folder = QDir::toNativeSeparators(QFileInfo(base).absolutePath());
    const QStringList existing = Pages_ExistingFiles(files);
    if (!existing.isEmpty() &&
        MessageDlg(this,
                   QStringLiteral("%1 of the %2 page files exist already in \"%3\".\nReplace them?")
                       .arg(existing.size())
                       .arg(files.size())
                       .arg(folder),
                   TMsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;

    TPageWriteResult result;
    TTileUsageTiles tiles;
    {
        TProductionBusy busy;
        tiles = TileUsage_Tiles(*MainTilelib);
        result = TileUsage_WritePages(base, TileUsage_Counts(*mproject, n), tiles, progress_.get());
    }
    if (!result.Ok()) {
        MessageDlg(this,
                   result.Error + QStringLiteral("\n%1 of the %2 pages were written.").arg(result.Written).arg(files.size()),
                   TMsgDlgType::Error);
        return false;
    }
    QString text = QStringLiteral("%1 %2 written into \"%3\": %4")
                       .arg(result.Written)
                       .arg(result.Written == 1 ? QStringLiteral("page was") : QStringLiteral("pages were"))
                       .arg(folder, QFileInfo(files.constFirst()).fileName());
    if (files.size() > 1)
        text += QStringLiteral(" to ") + QFileInfo(files.constLast()).fileName();
    text += QLatin1Char('.');
    if (!tiles.Unreadable.empty()) {
        text += QStringLiteral("\nThe pictures of tiles %1 could not be read; their rows show no thumbnail.")
                    .arg(TileList(tiles.Unreadable));
        MessageDlg(this, text, TMsgDlgType::Warning);
    } else
        MessageDlg(this, text, TMsgDlgType::Information);
    return true;
}
