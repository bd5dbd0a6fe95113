/*
 * Starts the Qt application, names it, builds the program's windows, shows the main one and runs
 * the event loop.
 */
#include "AppWindows.h"
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalin Pryx"));
    AppWindows windows;
    windows.mainWindow->show();
    return app.exec();
}
