// The start window: greets the user once per run with the start picture,
// the program's version and the maker's version page, and leads on to the
// content manager, the maker's web site or the main window.
#pragma once

#include "HttpClient.h"

#include <QUrl>
#include <QWidget>

#include <memory>

namespace Ui {
class StartScreen;
}

class TPageView;

class StartScreen : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    explicit StartScreen(QWidget* owner = nullptr);
    ~StartScreen() override;

    // Requests the version page, once per run; without a usable server
    // address the view says why there is no page and nothing is sent.
    void FormShow();
    TPageView* WebBrowser1() const;

    void FreeContentClicked(); // "Free DLC"
    void VisitWebsiteClicked(); // "Visit Website"
    void MakeMosaicClicked(); // "Make Mosaic"

    // Limits of the page's request.
    THttpTimeouts PageTimeouts{20000, 60000};

signals:
    // "Free DLC": the content manager.
    void ContentManagerWanted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowPictures();
    void PageArrived(const THttpResult& result);

    std::unique_ptr<Ui::StartScreen> ui;
    THttpClient http_;
    QUrl pageUrl_;
    bool pageRequested_ = false;
};
