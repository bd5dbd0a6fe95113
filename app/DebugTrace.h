// The trace of the wizard's steps: short lines kept in memory (the most
// recent ones only) for whoever debugs a run. Nothing is shown to the user.
#pragma once

#include <QString>
#include <QStringList>

void DebugTrace_Add(const QString& line);
// A name directly followed by a value in the shortest decimal form.
void DebugTrace_Add(const QString& name, double value);
QStringList DebugTrace_Lines();
void DebugTrace_Clear();
