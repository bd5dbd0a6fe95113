// The tile usage window ("Tile count"): every tile of the project's library
// with its thumbnail, number, use count and file name, ordered by number or
// by use, with a check box that says whether the matching may use the tile;
// "Render Mosaic" matches again with the checked tiles, "Save " writes the
// list as JPEG pages. Counting, ordering and the pages are production/TileUsage.
#pragma once

#include "QtProgress.h"
#include "TileUsage.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class TMosaicCanvas;

namespace Ui {
class TileCountWindow;
}

class QListWidget;

// "Saves <n> pages of 50 rows" for a library of tileCount tiles.
QString TileUsage_PagesText(int32_t tileCount);

class TileCountWindow : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    explicit TileCountWindow(TMosaicCanvas& canvas, QWidget* owner = nullptr);
    ~TileCountWindow() override;

    // Counts the uses and refills the list in the chosen order, the check
    // boxes from the tiles' enable flags.
    void FillTileCountList();
    // "Render Mosaic": the check boxes into the enable flags, the wizard's
    // render, then a refill. Refused with a message when no tile is checked.
    void RenderClicked();
    // "Save ": asks for a name, then SavePagesTo.
    void SavePagesClicked();
    // Writes the pages numbered from the chosen name, asking once before
    // files are replaced. True when every page was written.
    bool SavePagesTo(const QString& chosenFile);

    // The list's entries in its order (tile id, count).
    std::vector<TTileUsage> TileUsageList;
    QListWidget* List() const;

signals:
    // "Render" with the checked tiles: the mosaic is matched and drawn again.
    void RenderWanted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The radio buttons show the order the list is in.
    void ShowOrderInEffect();

    std::unique_ptr<Ui::TileCountWindow> ui;
    TMosaicCanvas& canvas_;
    std::unique_ptr<TQtProgress> progress_;
    bool orderedByCount_ = false;
};
