// What the production windows share around the writing of their pages: the
// question before files are replaced and the reports.
#pragma once

#include "PageWriter.h"

#include <QString>
#include <QStringList>

class QWidget;

// "1 page" or "<n> pages".
QString PagesText(int n);
// Asks once, when some of the files exist already, whether to replace them.
// True when none exists or the user agrees.
bool ConfirmReplacingPages(QWidget* parent, const QStringList& files, const QString& folder);
// Reports the result of writing total pages into folder: an error with the
// reason and how many were written, or how many were written (detail, when
// given, follows on the same line). Warning instead of information when
// warning is not empty; it ends the text.
void ReportPagesWritten(QWidget* parent, const TPageWriteResult& result, int total, const QString& folder,
                        const QString& detail = QString(), const QString& warning = QString());
