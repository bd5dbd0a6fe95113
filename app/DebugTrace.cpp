/*
 * Keeps trace lines in one function-local static list, appending each and dropping the oldest once
 * it passes MaxTraceLines.
 */
#include "DebugTrace.h"

namespace {

constexpr int MaxTraceLines = 1000;

QStringList& Lines()
{
    static QStringList lines;
    return lines;
}

} // namespace

void DebugTrace_Add(const QString& line)
{
    QStringList& lines = Lines();
    lines.append(line);
    // The 1001st line drops the first, so the list keeps the latest 1000.
    if (lines.size() > MaxTraceLines)
        lines.removeFirst();
}

void DebugTrace_Add(const QString& name, double value)
{
    DebugTrace_Add(name + QString::number(value, 'g', 15));
}

QStringList DebugTrace_Lines()
{
    return Lines();
}

void DebugTrace_Clear()
{
    Lines().clear();
}
