#include "PlainToolTip.h"

QString PlainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Always marked up, so that the escaped characters are read back as the
    // characters they stand for; blanks and line breaks kept as they are.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
