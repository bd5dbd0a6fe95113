// The project information window: the sizes of the current mosaic, its cell
// counts and the printed size of a tile and of the gaps, read-only.
#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class TfprojectInfo;
}

// The lines the window shows, from the project and the main library.
QStringList FillProjectInfo();
// "Mosaic size: " + width + " x " + height (each "%4.2f") + the unit's text.
QString MosaicSizeLine();

class TfprojectInfo : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    explicit TfprojectInfo(QWidget* owner = nullptr);
    ~TfprojectInfo() override;

    // Replaces the memo's lines.
    void SetLines(const QStringList& lines);
    QStringList Lines() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Button1Click();

    std::unique_ptr<Ui::TfprojectInfo> ui;
};
