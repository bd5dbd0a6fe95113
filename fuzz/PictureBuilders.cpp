/*
 * Builds picture files byte by byte: each builder writes a fixed header with the little- or
 * big-endian helpers below and appends the picture's bytes. JpegClaiming alone starts from a real
 * JPEG and patches its frame header in place.
 */
#include "PictureBuilders.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

namespace {

// Only the low 16 bits of v are kept, so 65536 writes as 0.
QByteArray Little16(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(quint16(v), b.data());
    return b;
}

QByteArray Little32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray Big32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

} // namespace

QByteArray JpegClaiming(const QImage& picture, QSize size, bool progressive)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(progressive);
        if (!writer.write(picture))
            return {};
    }
    // The frame header's height and width, found by walking the segments.
    const uchar frame = progressive ? 0xC2 : 0xC0;
    // Walks the segments after the two-byte start marker, each FF, a marker byte and a length that
    // counts itself; it stops empty at the first byte that is not FF or when fewer than ten bytes
    // remain.
    for (qsizetype at = 2; at + 9 < jpeg.size() && uchar(jpeg[at]) == 0xFF;) {
        if (uchar(jpeg[at + 1]) == frame) {
            // In the frame header, offset 4 holds the precision byte, so height sits at offset 5
            // and width at offset 7.
            qToBigEndian(quint16(size.height()), jpeg.data() + at + 5);
            qToBigEndian(quint16(size.width()), jpeg.data() + at + 7);
            return jpeg;
        }
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    return {};
}

QByteArray GifWithScreen(QSize screen, bool signature)
{
    QByteArray gif = signature ? QByteArray("GIF89a") : QByteArray("GIF-89");
    gif += Little16(screen.width()) + Little16(screen.height());
    gif += QByteArray(3, '\0'); // no colour table
    // The image descriptor: position 0,0, size 1 x 1, no local colour table.
    gif += ',' + Little16(0) + Little16(0) + Little16(1) + Little16(1) + '\0';
    return gif + QByteArray("\x02\x02\x4C\x01\x00\x3B", 6); // one pixel, the end
}

QByteArray IconHolding(const QByteArray& picture, int side)
{
    QByteArray icon("\0\0\x01\0\x01\0", 6); // an icon file of one icon
    // Width and height are one byte each, so a side of 256 is written as 0.
    icon.append(char(side)).append(char(side)).append(QByteArray(2, '\0'));
    icon.append(QByteArray("\x01\0\x20\0", 4)); // one plane, 32 bits
    // The icon's data starts at 22: the 6-byte header plus its one 16-byte entry.
    return icon + Little32(quint32(picture.size())) + Little32(22) + picture;
}

QByteArray AppleIconHolding(const QByteArray& png)
{
    // "ic10": 1024 x 1024, compressed.
    return "icns" + Big32(quint32(16 + png.size())) + "ic10" + Big32(quint32(8 + png.size())) + png;
}

QByteArray TgaOf(const QImage& picture)
{
    QByteArray tga(18, '\0');
    tga[2] = 2; // uncompressed true colour
    tga.replace(12, 4, Little16(picture.width()) + Little16(picture.height()));
    tga[16] = 24;
    tga[17] = 0x20; // rows from the top
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            tga.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        }
    // Two zero offsets (extension and developer areas) come before the signature.
    return tga + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.\0", 18);
}
