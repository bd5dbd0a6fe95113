#include "PictureFiles.h"

#include "SafeFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool Fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

QString DisplayName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("(unnamed)") : name;
}

// A reader for the picture on the device: the content tells the format; the
// name's extension is tried when the content alone does not.
std::unique_ptr<QImageReader> OpenReader(QIODevice& device, const QString& name, QString* why)
{
    auto reader = std::make_unique<QImageReader>(&device);
    reader->setAutoTransform(false);
    if (reader->canRead())
        return reader;
    const QString firstError = reader->errorString();
    const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && !device.isSequential() && device.seek(0)) {
        reader = std::make_unique<QImageReader>(&device, suffix);
        reader->setAutoTransform(false);
        if (reader->canRead())
            return reader;
    }
    Fail(why, QStringLiteral("Cannot read the picture %1: %2").arg(DisplayName(name), firstError));
    return nullptr;
}

int BytesPerPixel(const QImageReader& reader)
{
    const QImage::Format format = reader.imageFormat();
    if (format == QImage::Format_Invalid)
        return 4;
    return std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

QString TooLargeText(const QString& name, QSize size, qint64 maxPixels, int maxSide)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    return QStringLiteral("The picture %1 is too large: %2 x %3 pixels (%4 million pixels). At most %5 million "
                          "pixels and %6 pixels a side are read.")
        .arg(DisplayName(name))
        .arg(size.width())
        .arg(size.height())
        .arg(QString::number(double(pixels) / 1e6, 'f', 1))
        .arg(maxPixels / 1'000'000)
        .arg(maxSide);
}

// The decoded size must fit the limits; a picture that does not state its
// size in its header is left to the decoder's allocation limit.
bool CheckSize(const QImageReader& reader, QSize size, const QString& name, qint64 maxPixels, QString* why)
{
    if (!size.isValid())
        return true;
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 bytes = pixels * BytesPerPixel(reader);
    if (size.width() > Picture_MaxSide || size.height() > Picture_MaxSide || pixels > maxPixels ||
        bytes > qint64(Picture_DecodeLimitMB) * 1024 * 1024)
        return Fail(why, TooLargeText(name, size, maxPixels, Picture_MaxSide));
    return true;
}

bool Decode(QImageReader& reader, const QString& name, QImage& picture, QString* why)
{
    QImage img = reader.read();
    if (img.isNull())
        return Fail(why, QStringLiteral("Cannot read the picture %1: %2").arg(DisplayName(name), reader.errorString()));
    picture = std::move(img);
    return true;
}

bool ReadMainFrom(QIODevice& device, const QString& name, QImage& picture, QString* why)
{
    const std::unique_ptr<QImageReader> reader = OpenReader(device, name, why);
    return reader && CheckSize(*reader, reader->size(), name, Picture_MaxMainPixels, why) &&
        Decode(*reader, name, picture, why);
}

// JPEG decodes straight to a fraction of the size; other decoders that take
// a scaled size (PNG) decode whole and scale afterwards, which saves nothing
// and only changes the result.
bool DecodesReduced(QImageReader& reader)
{
    return reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize);
}

// A photo in the format its decoder gives, reduced for a tile of size needed
// when needed is valid and the decoder can reduce while reading.
bool ReadPhotoAsDecoded(const QString& path, QSize needed, QImage& picture, QString* why)
{
    QFile file;
    if (!SafeFile_OpenRegular(file, path, why))
        return false;
    if (file.size() > Picture_MaxPhotoFileBytes)
        return Fail(why,
                    QStringLiteral("The photo %1 has %2 MB; photo files larger than %3 MB are not read.")
                        .arg(path)
                        .arg(file.size() / (1024 * 1024))
                        .arg(Picture_MaxPhotoFileBytes / (1024 * 1024)));
    const std::unique_ptr<QImageReader> reader = OpenReader(file, path, why);
    if (!reader)
        return false;
    QSize decoded = reader->size();
    if (needed.isValid() && DecodesReduced(*reader)) {
        const QSize reduced = Picture_ReducedSize(decoded, needed);
        if (reduced.isValid()) {
            reader->setScaledSize(reduced);
            decoded = reduced;
        }
    }
    return CheckSize(*reader, decoded, path, Picture_MaxPhotoPixels, why) && Decode(*reader, path, picture, why);
}

} // namespace

void Picture_SetDecodeLimits()
{
    QImageReader::setAllocationLimit(Picture_DecodeLimitMB);
}

void Picture_UseFormatsHere()
{
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::white);
    for (const char* format : {"jpg", "png"}) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        if (!QImageWriter(&out, format).write(dot))
            continue;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QImageReader(&in, format).read();
    }
}

bool Picture_ReadMain(const QString& path, QImage& picture, QString* why)
{
    QFile file;
    return SafeFile_OpenRegular(file, path, why) && ReadMainFrom(file, path, picture, why);
}

bool Picture_ReadMain(QIODevice& device, const QString& name, QImage& picture, QString* why)
{
    return ReadMainFrom(device, name, picture, why);
}

QSize Picture_ReducedSize(QSize full, QSize needed)
{
    if (full.width() < 1 || full.height() < 1 || needed.width() < 1 || needed.height() < 1)
        return {};
    // The photo is cut to the tile's proportions and averaged down to it:
    // twice the tile's pixels across keep that average even. Reducing by less
    // than half gains little and is left alone.
    const double s = 2.0 * std::max(double(needed.width()) / full.width(), double(needed.height()) / full.height());
    if (!(s <= 0.5))
        return {};
    return {std::max(1, int(std::ceil(full.width() * s))), std::max(1, int(std::ceil(full.height() * s)))};
}

bool Picture_ReadPhoto(const QString& path, QImage& picture, QString* why, QSize needed)
{
    QImage img;
    if (!ReadPhotoAsDecoded(path, needed, img, why))
        return false;
    picture = std::move(img).convertToFormat(QImage::Format_ARGB32);
    return true;
}

bool Picture_ReadAsDecoded(const QString& path, QImage& picture, QString* why)
{
    return ReadPhotoAsDecoded(path, QSize(), picture, why);
}

QImage Picture_ReadFile(const QString& path)
{
    QImage picture;
    if (!Picture_ReadPhoto(path, picture))
        return {};
    return picture;
}
