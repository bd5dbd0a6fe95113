// The view of the maker's version page: the page's text and links as they
// arrive, without scripts and without loading anything else (no pictures,
// style sheets or local files the page names). Only the plain elements of a
// version note are laid out, without any size the page names (KeptPageHtml).
// A link opens in the user's web browser. A page too large or nested too
// deeply to lay out in good time is shown as its plain text.
#pragma once

#include "PageBounds.h"

#include <QTextBrowser>
#include <QUrl>

class TPageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TPageView(QWidget* parent = nullptr);

    // A page as the server sent it: HTML unless its type says plain text;
    // links are taken relative to address.
    void ShowPage(const QByteArray& body, const QByteArray& contentType, const QUrl& address);
    // A line of our own in place of the page.
    void ShowNotice(const QString& text);

    // The address a click on a link hands to the browser.
    QUrl LinkTarget(const QUrl& link) const;

    TPageBounds Bounds;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QUrl address_;
};
