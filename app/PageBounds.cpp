#include "PageBounds.h"

#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct TTag {
    qsizetype End = 0; // just after its ">", or the end of the text
    QString Name;      // in small letters
    bool Closing = false;
    bool Declaration = false; // "<!...>" (comments, doctype) and "<?...>"
};

bool EndsName(const QString& html, qsizetype i)
{
    const QChar c = html[i];
    return c.isSpace() || c == u'>' || c == u'<' || c == u'=' ||
           (c == u'/' && i + 1 < html.size() && html[i + 1] == u'>');
}

// The tag that begins with the "<" at at.
TTag ReadTag(const QString& html, qsizetype at)
{
    TTag tag;
    const qsizetype n = html.size();
    qsizetype i = at + 1;
    if (i < n && (html[i] == u'!' || html[i] == u'?')) {
        tag.Declaration = true;
    } else if (i < n && html[i] == u'/') {
        tag.Closing = true;
        ++i;
    } else {
        while (i < n && html[i].isSpace())
            ++i;
    }
    const qsizetype from = i;
    while (i < n && !EndsName(html, i))
        ++i;
    tag.Name = html.mid(from, i - from).toLower();
    const qsizetype close = html.indexOf(u'>', at + 1);
    tag.End = close < 0 ? n : close + 1;
    return tag;
}

bool HoldsNothing(const QString& name)
{
    return name == u"br" || name == u"hr" || name == u"img" || name == u"meta";
}

bool IsCell(const QString& name)
{
    return name == u"td" || name == u"th";
}

// A paragraph, list item or table cell opened while one of its kind is the
// innermost open element ends that one, as the parser has it.
void EndOpenPredecessor(std::vector<QString>& open, const QString& name)
{
    if (open.empty())
        return;
    if (IsCell(name) || name == u"tr") {
        if (IsCell(open.back()))
            open.pop_back();
        if (name == u"tr" && !open.empty() && open.back() == u"tr")
            open.pop_back();
        return;
    }
    const bool listTerm = name == u"dt" || name == u"dd";
    if (open.back() == name || (listTerm && (open.back() == u"dt" || open.back() == u"dd")))
        if (name == u"p" || name == u"li" || name == u"option" || listTerm)
            open.pop_back();
}

bool IsBlock(const QString& name)
{
    static const char* const blocks[] = {"address", "blockquote", "br", "center", "dd", "div", "dl", "dt",
                                         "form", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "li", "ol", "p",
                                         "pre", "table", "tr", "ul"};
    return std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return name == QLatin1String(b); });
}

// A character reference is short: its ";" is looked for only this far from
// its "&", so that a page of "&" without any ";" is still read in one pass.
const qsizetype MaxReferenceLength = 12;

// The ";" that ends the reference at at, before limit; -1 for none.
qsizetype ReferenceEnd(const QString& html, qsizetype at, qsizetype limit)
{
    const qsizetype last = std::min(limit, at + MaxReferenceLength + 1);
    for (qsizetype i = at + 1; i < last; ++i)
        if (html[i] == u';')
            return i;
    return -1;
}

// The character reference that begins with the "&" at at, and its length;
// an unknown or broken one stands for itself.
std::pair<QString, qsizetype> ReadReference(const QString& html, qsizetype at)
{
    const qsizetype semicolon = ReferenceEnd(html, at, html.size());
    if (semicolon < 0)
        return {QStringLiteral("&"), 1};
    const QString body = html.mid(at + 1, semicolon - at - 1);
    const qsizetype length = semicolon - at + 1;
    if (body.startsWith(u'#')) {
        bool ok = false;
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const uint code = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {QStringLiteral("&"), 1};
        const char32_t c = code;
        return {QString::fromUcs4(&c, 1), length};
    }
    static const std::pair<const char*, char16_t> named[] = {
        {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00A0'},
    };
    for (const auto& [name, c] : named)
        if (body == QLatin1String(name))
            return {QString(QChar(c)), length};
    return {QStringLiteral("&"), 1};
}

} // namespace

int HtmlElementDepth(const QString& html, int stopAfter)
{
    std::vector<QString> open;
    int deepest = 0;
    for (qsizetype at = html.indexOf(u'<'); at >= 0 && deepest <= stopAfter; ) {
        const TTag tag = ReadTag(html, at);
        if (tag.Declaration) {
        } else if (tag.Closing) {
            const auto match = std::find(open.rbegin(), open.rend(), tag.Name);
            if (match != open.rend())
                open.erase(std::prev(match.base()), open.end());
        } else if (!HoldsNothing(tag.Name)) {
            EndOpenPredecessor(open, tag.Name);
            open.push_back(tag.Name);
            deepest = std::max(deepest, static_cast<int>(open.size()));
        }
        at = html.indexOf(u'<', tag.End);
    }
    return deepest;
}

int FrameDepth(const QTextDocument& document)
{
    int deepest = 0;
    std::vector<std::pair<const QTextFrame*, int>> todo{{document.rootFrame(), 0}};
    while (!todo.empty()) {
        const auto [frame, depth] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, depth);
        for (const QTextFrame* child : frame->childFrames())
            todo.emplace_back(child, depth + 1);
    }
    return deepest;
}

QString HtmlAsPlainText(const QString& html)
{
    QString text;
    bool blank = true; // at a line's start or after a blank
    const auto lineBreak = [&] {
        while (text.endsWith(u' '))
            text.chop(1);
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        blank = true;
    };
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = html[i];
        if (c == u'<') {
            if (QStringView(html).sliced(i).startsWith(u"<!--")) {
                const qsizetype end = html.indexOf(QStringLiteral("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            const TTag tag = ReadTag(html, i);
            i = tag.End;
            if (!tag.Closing && (tag.Name == u"script" || tag.Name == u"style" || tag.Name == u"title")) {
                const qsizetype end = html.indexOf(QStringLiteral("</") + tag.Name, i, Qt::CaseInsensitive);
                i = end < 0 ? n : ReadTag(html, end).End;
            } else if (IsBlock(tag.Name)) {
                lineBreak();
            } else if (IsCell(tag.Name) && !blank) {
                text += u' ';
                blank = true;
            }
        } else if (c == u'&') {
            const auto [chars, length] = ReadReference(html, i);
            text += chars;
            blank = false;
            i += length;
        } else if (c.isSpace()) {
            if (!blank)
                text += u' ';
            blank = true;
            ++i;
        } else {
            text += c;
            blank = false;
            ++i;
        }
    }
    lineBreak();
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

QString BoundedPlainText(const QString& text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    QString cut = text.left(maxChars);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut + QChar(0x2026);
}
