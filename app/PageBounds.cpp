#include "PageBounds.h"

#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct TTag {
    qsizetype End = 0;     // just after its ">", or the end of the text
    qsizetype NameEnd = 0; // where its attributes begin
    QString Name;          // in small letters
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
    tag.NameEnd = i;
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

// Elements whose content is no text of the page.
bool HidesContent(const QString& name)
{
    return name == u"script" || name == u"style" || name == u"title";
}

// Where the hidden element whose start tag ends at from ends: after its end
// tag, or at the end of the page.
qsizetype SkipHiddenContent(const QString& html, qsizetype from, const QString& name)
{
    const qsizetype end = html.indexOf(QStringLiteral("</") + name, from, Qt::CaseInsensitive);
    return end < 0 ? html.size() : ReadTag(html, end).End;
}

// Where the comment at at ends: after its "-->", or at the end of the page.
qsizetype SkipComment(const QString& html, qsizetype at)
{
    const qsizetype end = html.indexOf(QStringLiteral("-->"), at + 4);
    return end < 0 ? html.size() : end + 3;
}

bool IsComment(const QString& html, qsizetype at)
{
    return QStringView(html).sliced(at).startsWith(u"<!--");
}

// The name under which an element of the page is kept, empty for one that
// leaves only its text. Only the plain elements of a version note are kept,
// and every one without its attributes: the text layout then sets each
// one's margins, sizes and fonts by its own fixed rules, and nothing of the
// page (styles, widths, spans, pictures, font sizes) can make them huge.
QLatin1String KeptName(const QString& name)
{
    static const char* const kept[] = {"a", "b", "br", "div", "em", "h1", "h2", "h3", "h4", "h5", "h6", "hr",
                                       "i", "li", "ol", "p", "strong", "table", "td", "th", "tr", "u", "ul"};
    for (const char* k : kept)
        if (name == QLatin1String(k))
            return QLatin1String(k);
    // Other blocks still begin a line of their own; the terms and
    // definitions of a list end each other as paragraphs do.
    static const char* const blocks[] = {"address", "article", "aside", "blockquote", "center", "dl",
                                         "fieldset", "figcaption", "figure", "footer", "form", "header",
                                         "main", "nav", "pre", "section"};
    for (const char* b : blocks)
        if (name == QLatin1String(b))
            return QLatin1String("div");
    if (name == u"dt" || name == u"dd")
        return QLatin1String("p");
    return QLatin1String();
}

// The length of the well-formed character reference ("&amp;", "&#38;",
// "&#x26;") at at that ends before limit; 0 for an "&" that stands for
// itself.
qsizetype WellFormedReferenceLength(const QString& html, qsizetype at, qsizetype limit)
{
    const qsizetype semicolon = ReferenceEnd(html, at, limit);
    if (semicolon < 0)
        return 0;
    QStringView body = QStringView(html).sliced(at + 1, semicolon - at - 1);
    const auto all = [&](auto isPart) { return !body.isEmpty() && std::all_of(body.begin(), body.end(), isPart); };
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const auto isHexDigit = [&](QChar c) {
        return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    bool ok = false;
    if (!body.isEmpty() && body[0] == u'#') {
        body = body.sliced(1);
        if (!body.isEmpty() && (body[0] == u'x' || body[0] == u'X')) {
            body = body.sliced(1);
            ok = all(isHexDigit);
        } else {
            ok = all(isDigit);
        }
    } else {
        ok = !body.isEmpty() && isLetter(body[0]) && all([&](QChar c) { return isLetter(c) || isDigit(c); });
    }
    return ok ? semicolon - at + 1 : 0;
}

// The page's text from..to as markup that reads as that text: its own
// well-formed references stay for the parser to resolve, every other mark
// is escaped.
void AppendText(QString& out, const QString& html, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to;) {
        const QChar c = html[i];
        if (c == u'&') {
            const qsizetype length = WellFormedReferenceLength(html, i, to);
            if (length > 0) {
                out += QStringView(html).sliced(i, length);
                i += length;
                continue;
            }
            out += QLatin1String("&amp;");
        } else if (c == u'<') {
            out += QLatin1String("&lt;");
        } else if (c == u'>') {
            out += QLatin1String("&gt;");
        } else if (c == u'"') {
            out += QLatin1String("&quot;");
        } else {
            out += c;
        }
        ++i;
    }
}

// Where the value of the attribute key lies in tag, read as the text parser
// reads attributes: the value in quotes or up to a blank, the last of
// several; {-1, -1} when the tag has none or an empty one. The tag ends at
// its first ">", as everywhere in the page's reading.
std::pair<qsizetype, qsizetype> AttributeValue(const QString& html, const TTag& tag, QLatin1String key)
{
    qsizetype end = tag.End;
    if (end > tag.NameEnd && html[end - 1] == u'>')
        --end;
    std::pair<qsizetype, qsizetype> found{-1, -1};
    qsizetype i = tag.NameEnd;
    const auto skipBlanks = [&] {
        while (i < end && html[i].isSpace())
            ++i;
    };
    // A word in quotes, or up to a blank, "<", ">", "=" or "/>".
    const auto word = [&]() -> std::pair<qsizetype, qsizetype> {
        if (i < end && (html[i] == u'"' || html[i] == u'\'')) {
            const QChar quote = html[i++];
            const qsizetype from = i;
            while (i < end && html[i] != quote)
                ++i;
            const qsizetype to = i;
            if (i < end)
                ++i;
            return {from, to};
        }
        const qsizetype from = i;
        while (i < end && !EndsName(html, i))
            ++i;
        return {from, i};
    };
    while (i < end) {
        skipBlanks();
        if (i >= end || html[i] == u'/')
            break;
        const auto [nameFrom, nameTo] = word();
        if (nameTo == nameFrom)
            break;
        skipBlanks();
        if (i >= end || html[i] != u'=')
            continue;
        ++i;
        skipBlanks();
        const auto value = word();
        if (value.second > value.first &&
            QStringView(html).sliced(nameFrom, nameTo - nameFrom).compare(key, Qt::CaseInsensitive) == 0)
            found = value;
    }
    return found;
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
            if (IsComment(html, i)) {
                i = SkipComment(html, i);
                continue;
            }
            const TTag tag = ReadTag(html, i);
            i = tag.End;
            if (!tag.Closing && HidesContent(tag.Name)) {
                i = SkipHiddenContent(html, i, tag.Name);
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

QString KeptPageHtml(const QString& html, int* listItems)
{
    int items = 0;
    QString kept;
    kept.reserve(html.size());
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n;) {
        if (html[i] != u'<') {
            qsizetype next = html.indexOf(u'<', i);
            if (next < 0)
                next = n;
            AppendText(kept, html, i, next);
            i = next;
            continue;
        }
        if (IsComment(html, i)) {
            i = SkipComment(html, i);
            continue;
        }
        const TTag tag = ReadTag(html, i);
        i = tag.End;
        if (tag.Declaration)
            continue;
        if (!tag.Closing && HidesContent(tag.Name)) {
            i = SkipHiddenContent(html, i, tag.Name);
            continue;
        }
        const QLatin1String name = KeptName(tag.Name);
        if (name.isEmpty())
            continue;
        if (tag.Closing) {
            if (!HoldsNothing(name)) {
                kept += QLatin1String("</");
                kept += name;
                kept += u'>';
            }
            continue;
        }
        kept += u'<';
        kept += name;
        if (name == QLatin1String("li"))
            ++items;
        if (name == QLatin1String("a")) {
            // The link's address as the page wrote it: the view takes it
            // relative to the page's own address when it is clicked.
            const auto [from, to] = AttributeValue(html, tag, QLatin1String("href"));
            if (from >= 0) {
                kept += QLatin1String(" href=\"");
                AppendText(kept, html, from, to);
                kept += u'"';
            }
        }
        // The parser ends an element whose tag ends in "/>" at once.
        const bool closed = tag.End - tag.NameEnd >= 2 && html[tag.End - 1] == u'>' && html[tag.End - 2] == u'/';
        kept += closed ? QLatin1String("/>") : QLatin1String(">");
    }
    if (listItems)
        *listItems = items;
    return kept;
}

std::optional<QString> MarkupWithinBounds(const QString& html, const TPageBounds& bounds, QTextDocument& trial)
{
    if (html.size() > bounds.MaxHtmlChars || HtmlElementDepth(html, bounds.MaxElementDepth) > bounds.MaxElementDepth)
        return std::nullopt;
    int listItems = 0;
    QString kept = KeptPageHtml(html, &listItems);
    if (listItems > bounds.MaxListItems)
        return std::nullopt;
    trial.setHtml(kept);
    if (FrameDepth(trial) > bounds.MaxTableDepth)
        return std::nullopt;
    return kept;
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
