#include "PageView.h"

#include "Misc.h"

#include <QImage>
#include <QStringDecoder>
#include <QTextDocument>

TPageView::TPageView(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Only web addresses leave the page: a page from the network never
        // opens a local file or program.
        const QUrl target = LinkTarget(link);
        const QString scheme = target.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            TMisc::Open(target.toString(QUrl::FullyEncoded));
    });
}

void TPageView::ShowPage(const QByteArray& body, const QByteArray& contentType, const QUrl& address)
{
    address_ = address;
    const QByteArray type = contentType.toLower();
    if (type.startsWith("text/plain")) {
        const qsizetype at = type.indexOf("charset=");
        QStringDecoder decoder(at >= 0 ? type.mid(at + 8).trimmed().constData() : "UTF-8");
        const QString text = decoder.isValid() ? decoder.decode(body) : QString::fromUtf8(body);
        setPlainText(BoundedPlainText(text, Bounds.MaxPlainChars));
        return;
    }
    QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
    const QString html = decoder.isValid() ? decoder.decode(body) : QString::fromUtf8(body);
    // Parsed apart from the view, whose layout would start on it at once;
    // whatever the page names still comes through this view, as nothing.
    QTextDocument trial(this);
    if (const std::optional<QString> kept = MarkupWithinBounds(html, Bounds, trial))
        setHtml(*kept);
    else
        setPlainText(BoundedPlainText(HtmlAsPlainText(html), Bounds.MaxPlainChars));
}

void TPageView::ShowNotice(const QString& text)
{
    address_.clear();
    setPlainText(text);
}

QUrl TPageView::LinkTarget(const QUrl& link) const
{
    return address_.isEmpty() ? link : address_.resolved(link);
}

QVariant TPageView::loadResource(int type, const QUrl& name)
{
    (void)name;
    // An empty answer would let the document read the name as a local file:
    // a blank stands in for every picture and style sheet instead.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QVariant(QStringLiteral(""));
}
