/*
 * Builds the texts the user sees around the writing of page files: a count phrase, one question
 * before existing files are replaced, and the closing report. ConfirmReplacingPages finds which of
 * the files exist and, among those, which the writer will not replace, then asks once.
 * ReportPagesWritten turns a write result into an error, an information or a warning message,
 * using PagesText for the count.
 */
#include "PageOutput.h"

#include "MessageDialogs.h"

#include <QDir>
#include <QFileInfo>

QString PagesText(int n)
{
    // For example, 3 gives "3 pages", and 0 also takes the plural.
    return n == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(n);
}

bool ConfirmReplacingPages(QWidget* parent, const QStringList& files, const QString& folder)
{
    const QStringList existing = Pages_ExistingFiles(files);
    if (existing.isEmpty())
        return true;
    QString text = QStringLiteral("%1 of the %2 page files exist already in \"%3\".\n")
                       .arg(existing.size())
                       .arg(files.size())
                       .arg(QDir::toNativeSeparators(folder));
    // Named here, because the writing refuses them rather than write
    // through a link, and stops at the first.
    const QStringList refused = Pages_NotReplaceable(existing);
    if (!refused.isEmpty()) {
        QStringList names;
        // Only the file names are listed, since the folder is already named in the first line of
        // the text.
        for (const QString& f : refused)
            names << QFileInfo(f).fileName();
        text += QStringLiteral("Symbolic links or other files that are not regular ones are never replaced, and "
                               "the writing stops at the first of them: %1.\n")
                    .arg(names.join(QStringLiteral(", ")));
    }
    return MessageDlg(parent, text + QStringLiteral("Replace them?"), TMsgDlgType::Confirmation,
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ReportPagesWritten(QWidget* parent, const TPageWriteResult& result, int total, const QString& folder,
                        const QString& detail, const QString& warning)
{
    // On failure the result's error comes first, then the count, as in "2 of the 5 pages were
    // written."; detail and warning are not shown.
    if (!result.Ok()) {
        MessageDlg(parent,
                   result.Error + QStringLiteral("\n%1 of the %2 pages were written.").arg(result.Written).arg(total),
                   TMsgDlgType::Error);
        return;
    }
    // For example, one written page reads "1 page was written into "<folder>"", followed by ":
    // <detail>." or just ".".
    QString text = QStringLiteral("%1 written into \"%2\"")
                       .arg(PagesText(result.Written) + (result.Written == 1 ? QStringLiteral(" was")
                                                                             : QStringLiteral(" were")),
                            QDir::toNativeSeparators(folder));
    text += detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail + QLatin1Char('.');
    if (warning.isEmpty())
        MessageDlg(parent, text, TMsgDlgType::Information);
    else
        MessageDlg(parent, text + QLatin1Char('\n') + warning, TMsgDlgType::Warning);
}
