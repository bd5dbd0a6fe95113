// The grout window ("Change Grout Color"): a colour for the gaps between the
// tiles; "Apply " draws the mosaic again from the tiles the cells hold now,
// without matching.
#pragma once

#include "EngineTypes.h"

#include <QString>
#include <QWidget>

#include <memory>

class TMosaicCanvas;

namespace Ui {
class GroutColor;
}

// The labels for a colour: "R.. G.. B.." and its L*a*b* as "L.. A.. B.."
// (a and b offset by 128).
QString GroutRgbText(TAlphaColor color);
QString GroutLabText(TAlphaColor color);

class GroutColor : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    explicit GroutColor(TMosaicCanvas& canvas, QWidget* owner = nullptr);
    ~GroutColor() override;

    TAlphaColor Color() const;
    // Sets the colour box (the labels follow).
    void SetColor(TAlphaColor color);
    void UpdateGroutColorLabels();
    // "Apply ": the colour becomes the background and the main view is drawn
    // again. False, after a message, when it could not be drawn.
    bool ApplyClicked();

    QString RgbLabel() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::GroutColor> ui;
    TMosaicCanvas& canvas_;
};
