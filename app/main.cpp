#include "AppWindows.h"
#include "MainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalin Pryx"));
    CreateAppWindows();
    Form1->show();
    return app.exec();
}
