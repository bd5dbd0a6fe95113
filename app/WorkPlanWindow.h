// The work plan window ("Work Plan Generator"): page counts, page size, fill,
// text size, the preview of one page and the output of every page as JPEG
// files into a folder. The pages themselves are drawn by production/WorkPlan.
#pragma once

#include "QtProgress.h"
#include "RenderEntry.h"
#include "WorkPlan.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class WorkPlanWindow;
}

// "<n> pages of <w> x <h> pixels" for the settings.
QString WorkPlan_PagesText(const TWorkPlanSettings& s);

class WorkPlanWindow : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    explicit WorkPlanWindow(QWidget* owner = nullptr);
    ~WorkPlanWindow() override;

    TWorkPlanSettings Settings() const;
    bool FillColor() const;
    // Reads the settings into PageOption and writes the size line.
    void UpdatePageOptions();

    // "One Page": draws the page of X and Y into the preview.
    void OnePageClicked();
    // "Output All Page": asks for a folder, then OutputAllPagesTo.
    void OutputAllPagesClicked();
    // Writes every page into folder, asking once before files are replaced.
    // True when every page was written.
    bool OutputAllPagesTo(const QString& folder);
    void ZoomChanged(int value);

    // The preview: the last page drawn.
    const TImage& Preview() const { return Image1; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowInfo();
    void PageCountsChanged();
    bool SizePreview();

    std::unique_ptr<Ui::WorkPlanWindow> ui;
    std::unique_ptr<TQtProgress> progress_;
    TImage Image1;
};
