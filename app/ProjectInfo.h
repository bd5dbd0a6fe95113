// The project information window: the sizes of the current mosaic, its cell
// counts and the printed size of a tile and of the gaps, read-only.
#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class ProjectInfo;
}

// The lines the window shows, from the project and the main library.
QStringList FillProjectInfo();
// "Mosaic size: " + width + " x " + height (each "%4.2f") + the unit's text.
QString MosaicSizeLine();

class ProjectInfo : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    explicit ProjectInfo(QWidget* owner = nullptr);
    ~ProjectInfo() override;

    // Replaces the memo's lines.
    void SetLines(const QStringList& lines);
    QStringList Lines() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CloseClicked();

    std::unique_ptr<Ui::ProjectInfo> ui;
};
