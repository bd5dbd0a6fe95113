// The about window: the product's name, version and release, and the way to
// the maker's home page.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class About;
}

class About : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    explicit About(QWidget* owner = nullptr);
    ~About() override;

    void VisitHomepageClicked(); // "Visit Homepage"
    void CloseClicked(); // "Close"

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::About> ui;
};
