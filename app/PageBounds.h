// What the version page view agrees to lay out. The page comes from the
// network, and the text layout's time grows with the page's size and, for
// tables inside tables, roughly doubles with every level: a page of a few
// hundred nested tables would hold the user-interface thread for good. A
// page past these bounds is shown as its plain text instead.
#pragma once

#include <QString>

#include <optional>

class QTextDocument;

struct TPageBounds {
    qsizetype MaxHtmlChars = 32 * 1024; // a version page holds a few hundred
    int MaxElementDepth = 64;           // elements open inside each other
    int MaxTableDepth = 4;              // tables inside tables
    int MaxListItems = 1000;            // the parser's time grows with the square of a list's items
    qsizetype MaxPlainChars = 16 * 1024; // shown of a plain page, or of one past the bounds
};

// How deep the elements of html nest, read the way the text parser reads
// tags: every "<" begins a tag that ends at the next ">", an end tag closes
// back to the latest open element of its name, paragraphs, list items and
// table cells end an open predecessor of their kind, and br, hr, img and
// meta hold nothing. Counting stops once it passes stopAfter. It bounds the
// parser's work before the parser runs; how deep the tables nest is measured
// on the parsed document.
int HtmlElementDepth(const QString& html, int stopAfter);

// How deep the tables (and other frames) of a parsed document nest; 0 for a
// document without any.
int FrameDepth(const QTextDocument& document);

// The readable text of a page: tags, comments, scripts, style sheets and the
// title left out, character references resolved, blanks run together, a
// line break for every block.
QString HtmlAsPlainText(const QString& html);

// The page as the view lays it out: only paragraphs, line breaks, rules,
// bold, italic and underlined text, links, lists, headings, divisions and
// tables, each without attributes but a link's address; other blocks become
// divisions, other elements leave their text, and scripts, style sheets,
// the title and comments leave nothing. The layout's sizes then come from
// its own rules and the page's text alone, never from sizes the page names.
// listItems, when given, receives the number of list items kept.
QString KeptPageHtml(const QString& html, int* listItems = nullptr);

// What the view lays out of the page html: its kept markup (KeptPageHtml)
// when the page is within the bounds, and so are the markup's list items
// and the tables of trial, which the markup is parsed into; nothing when the
// page is past them and its plain text is shown instead. trial is the
// caller's, so that whatever the markup names comes through the caller.
std::optional<QString> MarkupWithinBounds(const QString& html, const TPageBounds& bounds, QTextDocument& trial);

// text cut to at most maxChars characters, with an ellipsis where it was cut.
QString BoundedPlainText(const QString& text, qsizetype maxChars);
