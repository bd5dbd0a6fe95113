// The new-project wizard: main picture and crop, library, size and pattern,
// cell preview, render options and the render into the main window's view.
#pragma once

#include <QIODevice>
#include <QString>
#include <QWidget>

class TProgressBar;

// The wizard's lists (libraries, patterns) were filled once.
extern bool ListsInitDone;

class TfnewprojectADV : public QWidget {
    Q_OBJECT
public:
    explicit TfnewprojectADV(QWidget* owner = nullptr);

    // Fills the library and pattern lists and selects their first entries.
    void InitWizardLists();
    // Loads a picture file, or a picture from a stream, as the main picture.
    void LoadMainImageFile(const QString& fileName);
    void LoadMainImageStream(QIODevice& stream);
    // Matches and draws the mosaic into the main window's view with the
    // wizard's current settings; false (with a message shown) when refused.
    bool RenderMosaic(TProgressBar* pbar);
};
