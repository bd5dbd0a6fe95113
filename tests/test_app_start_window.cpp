// The start window and its version page, the about window, and the maker's
// addresses as the installation sets them.
#include "About.h"
#include "AppUnderTest.h"
#include "Downloader.h"
#include "HangWatchdog.h"
#include "LocalHttpServer.h"
#include "MainWindow.h"
#include "MakerSite.h"
#include "MessageDialogs.h"
#include "PageBounds.h"
#include "PageView.h"
#include "StartScreen.h"
#include "StartUp.h"
#include "VersionPage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QNetworkProxy>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextList>
#include <QTextDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What the desktop was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls()
    {
        for (const char* scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    ~OpenedUrls() override
    {
        for (const char* scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QStringList urls;
public slots:
    void Open(const QUrl& url) { urls.append(url.toString()); }
};

// Lets events through until done: the page's request ends with its answer
// or with its own limits, however slow the machine.
void WaitUntil(const std::function<bool()>& done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void SetHomePage(const QString& page)
{
    const QString file = InstallationSettingsFile();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("HomePage=" + page.toUtf8() + "\n");
}

// The link under the first text in a page the text parser read.
QString LinkOn(const QString& html, const QString& text)
{
    QTextDocument document;
    document.setHtml(html);
    const QTextCursor found = document.find(text);
    return found.isNull() ? QStringLiteral("(no such text)") : found.charFormat().anchorHref();
}

const char* const ExpectedToken = "857097641a78fdd846b0fb6acf306d52"; // MD5 of "Velkp4361229Macr0p0"

class StartWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetServerAddress(server.Base());
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages.append(text);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        QFile::remove(InstallationSettingsFile());
    }

    QString PageText(StartScreen& w) { return w.WebBrowser1()->toPlainText(); }

    // Shows the window and reads its page as a user does: waits for the
    // page, sees the window answer a posted event, and scrolls to the page's
    // end, which lays all of it out, and draws it. A page that the view lays
    // out for good never lets the test come back: the watchdog then ends the
    // run as a failure.
    void ReadToTheEnd(StartScreen& w, const std::string& what)
    {
        THangWatchdog watchdog(what);
        w.show();
        WaitUntil([&] { return !PageText(w).isEmpty(); });
        bool answered = false;
        QMetaObject::invokeMethod(&w, [&] { answered = true; }, Qt::QueuedConnection);
        WaitUntil([&] { return answered; });
        TPageView* view = w.WebBrowser1();
        for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
            bar->setValue(bar->maximum());
        EXPECT_FALSE(view->grab().isNull());
    }

    TLocalHttpServer server;
    QStringList messages;
};

} // namespace

TEST(VersionToken, Rfc1321Vectors)
{
    // The token is MD5 over the five values joined: each vector of RFC 1321
    // is cut into five pieces, so that a lost or reordered piece shows.
    struct Case {
        const char* text;
        const char* md5;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString t = QString::fromLatin1(c.text);
        const qsizetype n = t.size();
        EXPECT_EQ(MakeVersionToken(t.left(n / 5), t.mid(n / 5, n / 5), t.mid(2 * (n / 5), n / 5),
                                   t.mid(3 * (n / 5), n / 5), t.mid(4 * (n / 5))),
                  QString::fromLatin1(c.md5));
    }
    EXPECT_EQ(MakeVersionToken(QStringLiteral("Velk"), QStringLiteral("p4361229"), QStringLiteral("Mac"),
                               QStringLiteral("r0p0"), QString()),
              QString::fromLatin1(ExpectedToken));
}

TEST(MakerAddresses, ServerAddressSetting)
{
    struct Case {
        const char* address;
        const char* base; // empty: refused
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"https://downloads.example.org/maker", "https://downloads.example.org/maker/"},
        {"https://downloads.example.org/maker/", "https://downloads.example.org/maker/"},
        {"ftp://downloads.example.org/", ""},
        {"file:///srv/maker/", ""},
        {"downloads.example.org", ""},
        {"127.0.0.1:8080", ""},
        {"http://downloads.example.org/?page=1", ""},
        {"http://user:secret@downloads.example.org/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const TMakerServer s = MakerServerFrom(QString::fromLatin1(c.address));
        EXPECT_EQ(s.Base.toString(), QString::fromLatin1(c.base));
        EXPECT_EQ(s.Available(), *c.base != 0);
        EXPECT_EQ(s.Problem.isEmpty(), s.Available()) << "an unusable address is explained";
        if (!s.Available()) {
            EXPECT_EQ(s.File(QStringLiteral("dlc/vlrn3/cld.txt")), QUrl());
        }
    }

    // A file name never changes the address's structure.
    const TMakerServer s = MakerServerFrom(QStringLiteral("http://127.0.0.1:8080/maker"));
    EXPECT_EQ(s.File(QStringLiteral("dlc/vlrn3/a b?c#d.zip")).toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.1:8080/maker/dlc/vlrn3/a%20b%3Fc%23d.zip"));
}

TEST(MakerAddresses, ReadFromTheInstallationFile)
{
    QFile::remove(InstallationSettingsFile());
    EXPECT_FALSE(MakerServer().Available()) << "no server address by default";
    EXPECT_TRUE(MakerServer().Problem.contains(InstallationSettingsFile())) << "the message says where it is set";
    EXPECT_TRUE(MakerHomePage().isEmpty()) << "no home page by default";

    // Section and key in any letter case, a value with a comma as it stands.
    QDir().mkpath(QFileInfo(InstallationSettingsFile()).path());
    QFile f(InstallationSettingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; the maker's addresses\r\n[maker]\r\nserveraddress = https://dl.example.org/a,b/\r\n"
            "HOMEPAGE=https://www.example.org/\r\n");
    f.close();
    EXPECT_EQ(MakerServer().Base.toString(), QStringLiteral("https://dl.example.org/a,b/"));
    EXPECT_EQ(MakerHomePage(), QStringLiteral("https://www.example.org/"));
    QFile::remove(InstallationSettingsFile());
}

TEST_F(StartWindowTest, VersionPageRequestedOncePerRun)
{
    server.Set(QStringLiteral("/vercheck2023.php"), "<html><body><p>You have the latest version.</p></body></html>",
               "text/html; charset=utf-8");
    StartScreen w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Corvalin Pryx"));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);

    w.show();
    WaitUntil([&] { return PageText(w).contains(QStringLiteral("latest version")); });
    EXPECT_TRUE(ShowsItsControlsWhole(&w));
    for (const char* picture : {"Image1", "Image_logo"})
        EXPECT_TRUE(PictureFillsItsView(w.findChild<QLabel*>(QString::fromLatin1(picture))));
    ASSERT_EQ(server.Requests.size(), 1);
    EXPECT_EQ(server.Requests[0],
              QStringLiteral("GET /vercheck2023.php?appid=20231003&appver=19.61&appname=Velk&uid=p4361229&&os=Mac"
                             "&rt=r0p0&info=&token=") +
                  QLatin1String(ExpectedToken));

    // Shown again in the same run: no second request.
    w.hide();
    w.show();
    w.FormShow();
    QApplication::processEvents();
    EXPECT_EQ(server.Requests.size(), 1);
    EXPECT_TRUE(messages.isEmpty()) << "the page never raises a message box";
}

TEST_F(StartWindowTest, ServerAddressWithAFolder)
{
    SetServerAddress(server.Base() + QStringLiteral("maker"));
    server.Set(QStringLiteral("/maker/vercheck2023.php"), "<p>ok</p>", "text/html");
    StartScreen w;
    w.show();
    WaitUntil([&] { return server.Requests.size() == 1 && PageText(w) == QStringLiteral("ok"); });
    EXPECT_TRUE(server.Requests[0].startsWith(QStringLiteral("GET /maker/vercheck2023.php?appid=20231003&")));
}

TEST_F(StartWindowTest, WhatThePageViewShows)
{
    struct Case {
        const char* what;
        TCannedAnswer answer;
        const char* shown;    // contained in the view's text
        const char* notShown; // never in it
    };
    TCannedAnswer html;
    html.body = "<html><body><h1>News</h1><script>document.write('scripted')</script></body></html>";
    html.contentType = "text/html";
    TCannedAnswer plain;
    plain.body = "<b>plain</b>";
    plain.contentType = "text/plain; charset=utf-8";
    TCannedAnswer missing;
    missing.status = 404;
    missing.body = "<html><body>Error page</body></html>";
    missing.contentType = "text/html";
    TCannedAnswer huge;
    huge.body = QByteArray(600 * 1024, 'x');
    huge.contentType = "text/html";
    TCannedAnswer cut;
    cut.body = "<p>half a page</p>";
    cut.announced = 4000;
    cut.contentType = "text/html";
    const Case cases[] = {
        {"a page", html, "News", "scripted"},
        {"plain text", plain, "<b>plain</b>", "\x01"},
        {"an error page", missing, "could not be loaded", "Error page"},
        {"a page too large", huge, "could not be loaded", "xxxx"},
        {"a page cut short", cut, "could not be loaded", "half a page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Set(QStringLiteral("/vercheck2023.php"), c.answer);
        StartScreen w;
        w.show();
        WaitUntil([&] { return !PageText(w).isEmpty(); });
        EXPECT_TRUE(PageText(w).contains(QString::fromLatin1(c.shown))) << qPrintable(PageText(w));
        EXPECT_FALSE(PageText(w).contains(QString::fromLatin1(c.notShown))) << qPrintable(PageText(w));
    }
}

TEST(PageBounds, ElementDepthAsTheParserReadsTags)
{
    QByteArray tables500;
    for (int i = 0; i < 500; ++i)
        tables500 += "<table><tr><td>";
    struct Case {
        const char* html;
        int depth;
    };
    const Case cases[] = {
        {"plain words", 0},
        {"<html><body><div><p>x</p></div></body></html>", 4},
        {"<P>a<p>b<p>c", 1},                                  // a paragraph ends the one before
        {"<ul><li>a<li>b<li>c</ul><ul>", 2},                   // so does a list item
        {"<table><tr><td>a<td>b<tr><th>c</table>", 3},         // and cells and rows
        {"<dl><dt>a<dd>b<dt>c</dl>", 2},
        {"<br><hr><img src=x><META charset=utf-8>x", 0},       // hold nothing
        {"<!DOCTYPE html><!-- <b> --><?xml?>", 0},             // no elements
        {"<div><b><i>unclosed</div><div>", 3},                 // an end tag closes back to its element
        {"</b></div><i>", 1},                                  // end tags of nothing close nothing
        {"<B><b></b></B>", 2},                                 // names in any case
        {"<div/><div/><div/>", 3},                             // a "/>" does not end an element
        {"< span title='a>b'><em>", 2},                        // the tag ends at the first ">"
        {tables500.constData(), 65},                           // counting stops past its limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(HtmlElementDepth(QString::fromUtf8(c.html), 64), c.depth);
    }
}

TEST(PageBounds, FrameDepthOfAParsedPage)
{
    struct Case {
        const char* html;
        int depth;
    };
    const Case cases[] = {
        {"<p>no table</p>", 0},
        {"<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>", 1},
        {"<table><tr><td><table><tr><td>a</td><td><table><tr><td>b</td></tr></table></td></tr></table></td></tr>"
         "</table><table><tr><td>c</td></tr></table>",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(c.html));
        EXPECT_EQ(FrameDepth(doc), c.depth);
    }
}

TEST(PageBounds, PlainTextOfAPage)
{
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<html><head><title>Title</title><style>p { color: red }</style><script>var s = '<p>';</script></head>"
         "<body><h1>News</h1><p>Version  19.62\n is   out</p><!-- <p>hidden</p> -->"
         "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>end</body></html>",
         "News\nVersion 19.62 is out\na b\nc\nend"},
        {"x<br>y<BR/>z", "x\ny\nz"},
        {"&lt;b&gt; &amp; &#65;&#x42;&quot;&apos;", "<b> & AB\"'"},
        {"&bogus; & alone &#0; &#xD800; &#1114112; &amp", "&bogus; & alone &#0; &#xD800; &#1114112; &amp"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"<script>never closed <p>text", ""},
        {"<p>unclosed tag", "unclosed tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(HtmlAsPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text));
    }

    EXPECT_EQ(BoundedPlainText(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(BoundedPlainText(QStringLiteral("abcd"), 3), QStringLiteral("abc") + QChar(0x2026));
    // A character outside the basic plane is not cut in half.
    EXPECT_EQ(BoundedPlainText(QString::fromUtf8("ab\xF0\x9F\x98\x80"), 3), QStringLiteral("ab") + QChar(0x2026));
}

TEST(PageBounds, KeptMarkupOfAPage)
{
    struct Case {
        const char* html;
        const char* kept;
    };
    const Case cases[] = {
        {"<P style=\"margin-top:10000000px\" class=x>a</P>", "<p>a</p>"},
        {"<table width=9 border=9 cellpadding=9><tbody><tr><td colspan=9 nowrap>c</td></tr></tbody></table>",
         "<table><tr><td>c</td></tr></table>"},
        {"<img src=\"data:image/png;base64,AAAA\" width=30000>x<IMG/>", "x"},
        {"<font size=7><span style=\"font-size:99px\"><big>t</big></span></font>", "t"},
        {"<br/><BR clear=all><hr size=9></br></hr><b/>x<a href=y/>z", "<br/><br><hr><b/>x<a href=\"y\"/>z"},
        {"<blockquote><pre>x</pre></blockquote><center>y</center>", "<div><div>x</div></div><div>y</div>"},
        {"<dl><dt>term<dd>meaning</dl>", "<div><p>term<p>meaning</div>"},
        {"<ul type=square><li value=9>a<ol start=9><li>b</ol></ul>", "<ul><li>a<ol><li>b</ol></ul>"},
        {"<h1 align=center>t</h1><b>b</b><strong>s</strong><i>i</i><em>e</em><u>u</u>",
         "<h1>t</h1><b>b</b><strong>s</strong><i>i</i><em>e</em><u>u</u>"},
        {"<head><title>T</title><style>p{}</style><script>a<b</script></head><!-- <p> -->x<?xml?><!DOCTYPE html>",
         "x"},
        {"<a name=top onclick=\"x()\" style=\"font-size:99px\">a</a>", "<a>a</a>"},
        // The text reads as it did: references stay, every other mark is
        // escaped, so that no text becomes markup.
        {"a & b &amp; &lt;c&gt; &#38; &#x26; &eacute; &bogus &#; &#xZ; &amp &a-b; \" >",
         "a &amp; b &amp; &lt;c&gt; &#38; &#x26; &eacute; &amp;bogus &amp;#; &amp;#xZ; &amp;amp &amp;a-b; &quot; &gt;"},
        {"<a href='x\" onclick=\"y<z'>l</a>", "<a href=\"x&quot; onclick=&quot;y&lt;z\">l</a>"},
        {"<a href=\"&#104;ttp://example.org/?a=1&b=2&amp;c=3\">l</a>",
         "<a href=\"&#104;ttp://example.org/?a=1&amp;b=2&amp;c=3\">l</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(KeptPageHtml(QString::fromUtf8(c.html)), QString::fromUtf8(c.kept));
    }

    // A link leads where it led: its address is read as the text parser
    // reads it from the page.
    const char* const links[] = {
        "<a href=\"news.html?a=1&amp;b=2\">l</a>",
        "<a href='say \"hi\".html'>l</a>",
        "<a HREF=page.html?x=1>l</a>",
        "<a href = \"spaced.html\" >l</a>",
        "<a href=\"first.html\" href=\"second.html\">l</a>",
        "<a style=\"x\" href=\"https://example.org/a b\">l</a>",
        "<a href=\"&#104;ttp://example.org/&lt;x&gt;&#x3f;q\">l</a>",
        "<a href=\"javascript:alert(&quot;x&quot;)\">l</a>",
        "<a href=x/>l</a>",
        "<a title=\"t\" href=''>l</a>",
        "<a / href=\"after-a-slash.html\">l</a>",
        "<a href=\"a&b;c&#;d\">l</a>",
    };
    for (const char* link : links) {
        SCOPED_TRACE(link);
        const QString html = QString::fromUtf8(link);
        EXPECT_EQ(LinkOn(KeptPageHtml(html), QStringLiteral("l")), LinkOn(html, QStringLiteral("l")));
    }

    // A version page says what it said.
    const QString page = QString::fromUtf8(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Version check</title>"
        "<style>body { font-family: Arial }</style></head><body>"
        "<h2 style=\"color:#c00\">Corvalin Pryx 19.62</h2>"
        "<p class=\"note\">A newer version is out &ndash; caf&eacute; edition, \xE2\x82\xAC 0.</p>"
        "<ul><li>Faster tile search</li><li>New <b>patterns</b> &amp; <i>guide cards</i></li></ul>"
        "<table border=\"1\" cellpadding=\"4\"><tr><th>Version</th><th>Date</th></tr>"
        "<tr><td>19.62</td><td>2023-11-20</td></tr></table>"
        "<p><a href=\"https://www.example.org/download?os=Mac&amp;v=19.62\"><font size=\"4\">Download</font></a>"
        "<br>&copy; 2023 &lt;Maker&gt;</p></body></html>");
    QTextDocument asSent;
    asSent.setHtml(page);
    QTextDocument asKept;
    asKept.setHtml(KeptPageHtml(page));
    EXPECT_EQ(asKept.toPlainText(), asSent.toPlainText());
    EXPECT_EQ(FrameDepth(asKept), 1);
    EXPECT_EQ(LinkOn(KeptPageHtml(page), QStringLiteral("Download")),
              QStringLiteral("https://www.example.org/download?os=Mac&v=19.62"));
}

TEST(PageBounds, PlainTextOfAHugePageInOnePass)
{
    // Far more than a page the window takes: a conversion that looks through
    // the rest of the page again at each mark would not come back from it.
    const qsizetype size = 16 * 1024 * 1024;
    struct Case {
        const char* unit; // the page, repeated
        bool shown;       // the page's plain text is the page itself, else empty
    };
    const Case cases[] = {
        {"&", true}, {"&#", true}, {"&amp", true}, {"&#x26", true}, // no ";" ever ends them
        {"<", false}, {"</", false}, {"<!--", false}, {"<script>", false}, {"<p title='", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const QString unit = QString::fromLatin1(c.unit);
        const QString page = unit.repeated(size / unit.size());
        THangWatchdog watchdog(std::string("the plain text of a page of ") + c.unit);
        const QString text = HtmlAsPlainText(page);
        EXPECT_EQ(text.size(), c.shown ? page.size() : 0);
        EXPECT_TRUE(!c.shown || text == page);
    }
}

TEST_F(StartWindowTest, HostilePagesAreShownBoundedAndTheWindowAnswers)
{
    const auto nested = [](int levels, const QByteArray& inner) {
        QByteArray page = "<html><body>";
        for (int i = 0; i < levels; ++i)
            page += "<table border=1><tr><td>";
        page += inner;
        for (int i = 0; i < levels; ++i)
            page += "</td></tr></table>";
        return page + "</body></html>";
    };
    QByteArray large = "<p>Big news</p>";
    while (large.size() < 40 * 1024)
        large += "<p>more</p>";
    struct Case {
        const char* what;
        QByteArray body;
        QByteArray contentType;
        const char* shown;
        int frames; // how deep the tables of the view's page nest
    };
    const Case cases[] = {
        {"tables nested 500 deep", nested(500, "Deep news"), "text/html", "Deep news", 0},
        {"tables nested 24 deep", nested(24, "Deep news"), "text/html", "Deep news", 0},
        {"tables nested 8 deep", nested(8, "Eight down"), "text/html", "Eight down", 0},
        {"tables nested 3 deep", nested(3, "Three down"), "text/html", "Three down", 3},
        {"a page far larger than a version page", large, "text/html", "Big news", 0},
        {"plain text in one line of 500 KB", QByteArray(500 * 1024, 'x'), "text/plain", "xxxxxxxx", 0},
        {"500 KB of \"&\"", QByteArray(500 * 1024, '&'), "text/html", "&&&&&&&&", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCannedAnswer answer;
        answer.body = c.body;
        answer.contentType = c.contentType;
        server.Set(QStringLiteral("/vercheck2023.php"), answer);
        StartScreen w;
        ReadToTheEnd(w, c.what);
        const QString text = PageText(w);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.shown))) << qPrintable(text.left(200));
        EXPECT_FALSE(text.contains(QStringLiteral("<table"))) << "the page's text, not its markup";
        EXPECT_EQ(FrameDepth(*w.WebBrowser1()->document()), c.frames);
        EXPECT_LE(text.size(), w.WebBrowser1()->Bounds.MaxPlainChars + 1);
        w.close();
        QApplication::processEvents();
    }
}

TEST_F(StartWindowTest, PagesWithinTheBoundsCannotRunAway)
{
    // Each page is small and has no nested table, yet names sizes that
    // would hold the window for minutes or take gigabytes if laid out.
    const QByteArray note = "Version 19.62 is out with a faster tile search.";
    const QByteArray pixel = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    struct Case {
        const char* what;
        QByteArray body;
    };
    const Case cases[] = {
        {"paragraphs with a huge top margin", QByteArray("<p style=\"margin-top:10000000px\">" + note + "</p>").repeated(4)},
        {"paragraphs with a huge line height", QByteArray("<p style=\"line-height:10000000%\">" + note + "</p>").repeated(4)},
        {"huge pictures", note + QByteArray("<img width=30000 height=30000>").repeated(400)},
        {"a picture from a data: address",
         "<p>" + note + "<img width=30000 height=30000 src=\"data:image/png;base64," + pixel + "\">"},
        {"cells spanning 60000 rows and columns",
         "<table>" + QByteArray("<tr><td colspan=60000 rowspan=60000>" + note + "</td></tr>").repeated(50) + "</table>"},
        {"a style sheet of huge sizes",
         "<style>p { margin-top: 10000000px; line-height: 10000000%; font-size: 100000px }</style><p>" + note},
        {"other sizes in a style",
         "<p style=\"font-size:100000px; text-indent:10000000px; padding:10000000px; letter-spacing:10000000px; "
         "word-spacing:10000000px; -qt-block-indent:100000; width:10000000px\">" +
             note},
        {"font sizes", "<font size=100000 style=\"font-size:100000pt\"><big><big><h1>" + note + "</h1></big></big></font>"},
        {"a table's width, padding, spacing and border",
         "<table width=10000000 cellpadding=1000000 cellspacing=1000000 border=1000000><tr>"
         "<td width=10000000 height=10000000 nowrap>" +
             note + "</td></tr></table>"},
        {"rules of a huge size", QByteArray("<hr width=10000000 size=10000000 style=\"height:10000000px\">").repeated(100) + note},
        {"a long line kept as it stands", "<pre>" + QByteArray(3000, 'x') + " " + note + "</pre>"},
        {"a run of non-breaking spaces", "<p>" + QByteArray("&nbsp;").repeated(5000) + note},
        {"lists nested 30 deep", QByteArray("<ol start=2000000000 style=\"margin-left:10000000px\"><li>").repeated(30) + note},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.body.size(), 32 * 1024);
        server.Set(QStringLiteral("/vercheck2023.php"), c.body, "text/html");
        const qint64 before = PeakResidentBytes();
        StartScreen w;
        ReadToTheEnd(w, c.what);
        EXPECT_TRUE(PageText(w).contains(QString::fromLatin1(note))) << qPrintable(PageText(w).left(200));
        // A few lines of text lay out on a few screens, whatever the page
        // asks for.
        const QSizeF size = w.WebBrowser1()->document()->size();
        EXPECT_LE(size.width(), 4000);
        EXPECT_LE(size.height(), 4000);
        EXPECT_LT(PeakResidentBytes() - before, qint64(256) << 20);
        w.close();
        QApplication::processEvents();
    }
}

TEST_F(StartWindowTest, AListOfThousandsOfItemsIsShownAsPlainText)
{
    // The parser's time grows with the square of a list's items: 6000 items
    // in 30 KB hold the window for a second on every parse. Such a page is
    // shown as its text; a list of a normal note keeps its items.
    struct Case {
        const char* what;
        int items;
        bool list;
    } cases[] = {{"a note's list", 40, true}, {"5000 items", 5000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray body = "<ul><li>first item" + QByteArray("<li>a").repeated(c.items) + "</ul>";
        ASSERT_LT(body.size(), 32 * 1024);
        server.Set(QStringLiteral("/vercheck2023.php"), body, "text/html");
        StartScreen w;
        ReadToTheEnd(w, c.what);
        EXPECT_TRUE(PageText(w).contains(QStringLiteral("first item")));
        QTextCursor cursor(w.WebBrowser1()->document());
        cursor.movePosition(QTextCursor::End);
        EXPECT_EQ(cursor.currentList() != nullptr, c.list);
        w.close();
        QApplication::processEvents();
    }
}

TEST_F(StartWindowTest, PageLoadsNothingElseAndLinksOnlyToTheWeb)
{
    // A picture the page names is not loaded, not even from this computer.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("probe.png"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(picture));
    const QUrl local = QUrl::fromLocalFile(picture);
    server.Set(QStringLiteral("/vercheck2023.php"),
               "<p>News <img src=\"" + local.toEncoded() +
                   "\"> <a style=\"font-size:20px\" href=\"news.html?a=1&amp;b=2\" class=x>more</a></p>",
               "text/html");
    OpenedUrls opened;
    StartScreen w;
    w.show();
    WaitUntil([&] { return PageText(w).contains(QStringLiteral("News")); });
    const QVariant loaded = w.WebBrowser1()->document()->resource(QTextDocument::ImageResource, local);
    EXPECT_NE(loaded.value<QImage>().size(), QSize(8, 8));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_NE(loaded.toByteArray(), file.readAll());

    struct Case {
        const char* link;
        const char* opened; // empty: nothing opens
    };
    const QString base = server.Base();
    const std::string newsPage = (base + QStringLiteral("news.html")).toStdString();
    const std::string serverPath = (base + QStringLiteral("usr/bin/xterm")).toStdString();
    const Case cases[] = {
        {"news.html", newsPage.c_str()},
        {"https://www.example.org/download", "https://www.example.org/download"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"/usr/bin/xterm", serverPath.c_str()}, // a path on the page's own server
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        opened.urls.clear();
        emit w.WebBrowser1()->anchorClicked(QUrl(QString::fromLatin1(c.link)));
        if (*c.opened)
            EXPECT_EQ(opened.urls, QStringList{QString::fromLatin1(c.opened)});
        else
            EXPECT_TRUE(opened.urls.isEmpty()) << qPrintable(opened.urls.join(u' '));
    }

    // A click on the link where the page shows it.
    opened.urls.clear();
    TPageView* view = w.WebBrowser1();
    const QTextCursor link = view->document()->find(QStringLiteral("more"));
    ASSERT_FALSE(link.isNull());
    QTextCursor inside(view->document());
    inside.setPosition(link.selectionStart() + 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(inside).center());
    EXPECT_EQ(opened.urls, QStringList{base + QStringLiteral("news.html?a=1&b=2")});
}

TEST_F(StartWindowTest, WithoutServerAddressNothingIsRequested)
{
    SetServerAddress(QString());
    // Every request the program made would reach the test server as its
    // proxy, whatever its address.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), QUrl(server.Base()).port()));
    const AppWindows& app = NewAppWindows();
    StartScreen& w = *app.startScreen;
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(PageText(w).contains(QStringLiteral("not available"))) << qPrintable(PageText(w));
    EXPECT_TRUE(PageText(w).contains(InstallationSettingsFile())) << "it says where the address is set";

    // "Free DLC": the content manager says the same, with nothing listed.
    w.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    ASSERT_NE(app.downloader, nullptr);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(app.downloader->isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The content service is not available."))) << qPrintable(messages[0]);
    EXPECT_EQ(app.downloader->DlcList.count, 0);
    QApplication::processEvents();
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    EXPECT_TRUE(server.Requests.isEmpty()) << qPrintable(server.Requests.join(u'\n'));
}

TEST_F(StartWindowTest, ButtonsAndTheAboutWindow)
{
    SetHomePage(QStringLiteral("https://www.example.org/corvalin"));
    server.Set(QStringLiteral("/vercheck2023.php"), "<p>ok</p>", "text/html");
    OpenedUrls opened;
    StartScreen start;
    int contentManagerWanted = 0;
    QObject::connect(&start, &StartScreen::ContentManagerWanted, [&] { ++contentManagerWanted; });
    start.show();
    start.findChild<QPushButton*>(QStringLiteral("Button3"))->click(); // "Visit Website"
    EXPECT_EQ(opened.urls, QStringList{QStringLiteral("https://www.example.org/corvalin")});
    // "Make Mosaic" only closes the window.
    start.findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    EXPECT_FALSE(start.isVisible());
    EXPECT_EQ(contentManagerWanted, 0);

    About about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    about.show();
    EXPECT_TRUE(ShowsItsControlsWhole(&about));
    for (const char* picture : {"Image_logo", "Image_product"})
        EXPECT_TRUE(PictureFillsItsView(about.findChild<QLabel*>(QString::fromLatin1(picture))));
    opened.urls.clear();
    about.findChild<QPushButton*>(QStringLiteral("Button3"))->click(); // "Visit Homepage"
    EXPECT_EQ(opened.urls, QStringList{QStringLiteral("https://www.example.org/corvalin")});
    about.findChild<QPushButton*>(QStringLiteral("Button2"))->click(); // "Close"
    EXPECT_FALSE(about.isVisible());

    // A home page that is no web address is reported, not handed on.
    SetServerAddress(server.Base());
    SetHomePage(QStringLiteral("/usr/bin/xterm"));
    opened.urls.clear();
    about.VisitHomepageClicked();
    EXPECT_TRUE(opened.urls.isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("/usr/bin/xterm")));
}

TEST_F(StartWindowTest, WithoutHomePageTheSiteIsNotAvailable)
{
    server.Set(QStringLiteral("/vercheck2023.php"), "<p>ok</p>", "text/html");
    NewAppWindows();
    OpenedUrls opened;
    StartScreen start;
    About about;
    start.show();
    about.show();
    const std::function<void()> commands[] = {
        [&] { start.findChild<QPushButton*>(QStringLiteral("Button3"))->click(); }, // "Visit Website"
        [&] { about.findChild<QPushButton*>(QStringLiteral("Button3"))->click(); }, // "Visit Homepage"
        [&] { App().mainWindow->findChild<QAction*>(QStringLiteral("mi_websitehome"))->trigger(); },
    };
    for (const auto& command : commands) {
        messages.clear();
        command();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The web site is not available."))) << qPrintable(messages[0]);
        EXPECT_TRUE(messages[0].contains(InstallationSettingsFile())) << "it says where the address is set";
    }
    EXPECT_TRUE(opened.urls.isEmpty()) << qPrintable(opened.urls.join(u' '));
}

TEST_F(StartWindowTest, MainWindowShowsTheStartWindowOnceAndTheAboutWindow)
{
    server.Set(QStringLiteral("/vercheck2023.php"), "<p>ok</p>", "text/html");
    NewAppWindows();
    StartScreenShown = false;
    SampleShown = true;
    App().mainWindow->FormShow();
    EXPECT_TRUE(App().startScreen->isVisible());
    EXPECT_EQ(App().startScreen->parentWidget(), App().mainWindow);
    WaitUntil([&] { return server.Requests.size() == 1; });
    App().startScreen->hide();
    App().mainWindow->FormShow();
    EXPECT_FALSE(App().startScreen->isVisible()) << "shown once per run";

    App().mainWindow->findChild<QAction*>(QStringLiteral("mi_about"))->trigger();
    EXPECT_TRUE(App().about->isVisible());
    EXPECT_EQ(App().about->parentWidget(), App().mainWindow);
    EXPECT_EQ(server.Requests.size(), 1);
}

#include "test_app_start_window.moc"
