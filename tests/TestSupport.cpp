#include "TestSupport.h"

#include <QDir>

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
