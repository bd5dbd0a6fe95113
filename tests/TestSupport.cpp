#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

QString TestDataDir()
{
    return QDir::cleanPath(QStringLiteral(TEST_DATA_DIR));
}

QString TestDataPath(const QString& relative)
{
    return QDir(TestDataDir()).filePath(relative);
}

QString SourceDir()
{
    return QStringLiteral(SOURCE_DIR);
}

QImage SolidImage(int w, int h, TAlphaColor color)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor::fromRgba(color));
    return img;
}

Rgb ChannelsOf(TAlphaColor c)
{
    return Rgb{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

bool OpensModalWindow(const std::function<void()>& command)
{
    bool opened = false;
    // Fires inside the modal window's own event loop, if one runs; the timer
    // dies with this call, so it cannot fire later.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&opened] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            w->close();
        }
    });
    timer.start();
    command();
    return opened;
}
