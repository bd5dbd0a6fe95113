// Turns the user manual's Markdown source into the PDF that the program
// writes into the user data folder.
//
//   make_help_pdf <manual.md> <manual.pdf>
#include "ToolSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

int main(int argc, char** argv)
{
    // The platform variable is set before QGuiApplication is built, because the application reads
    // it when it starts; QPdfWriter and the fonts need a GUI application even without a display.
    Tool_UseOffscreenPlatform();
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return Tool_Fail(QStringLiteral("usage: make_help_pdf <manual.md> <manual.pdf>"));
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString pdf = QString::fromLocal8Bit(argv[2]);

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Tool_Fail(QStringLiteral("cannot read %1").arg(source));
    const QString markdown = QString::fromUtf8(in.readAll());

    // The folder is made first so that the writer can create the ".new" file beside the PDF, which
    // is later compared with the existing one.
    QDir().mkpath(QFileInfo(pdf).absolutePath());
    const QString made = pdf + QStringLiteral(".new");
    {
        // The inner block ends the writer's life before the comparison below, so the PDF is
        // finished and closed when its bytes are read.
        QPdfWriter writer(made);
        writer.setTitle(QStringLiteral("Corvalin Pryx User Manual"));
        writer.setCreator(QStringLiteral("Corvalin Pryx"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                         QPageLayout::Millimeter));

        QTextDocument doc;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10.5);
        // The default font is set before the Markdown is loaded, so the parsed text takes it up.
        doc.setDefaultFont(font);
        doc.setDefaultStyleSheet(QStringLiteral("table { border-collapse: collapse; }"));
        doc.setMarkdown(markdown);
        doc.print(&writer);
    }
    // The exit code is 0 when the PDF is unchanged or replaced, and 1 when the rename fails.
    return Tool_ReplaceIfChanged(made, pdf) ? 0 : 1;
}
