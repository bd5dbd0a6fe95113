#include "MainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalin Pryx"));
    TForm1 form;
    form.show();
    return app.exec();
}
