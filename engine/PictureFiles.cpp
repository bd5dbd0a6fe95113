#include "PictureFiles.h"

#include "PictureMemory.h"
#include "SafeFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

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
// name's extension is tried when the content alone does not. upright: the
// picture is turned as its orientation tag asks.
std::unique_ptr<QImageReader> OpenReader(QIODevice& device, const QString& name, bool upright, QString* why)
{
    auto reader = std::make_unique<QImageReader>(&device);
    reader->setAutoTransform(upright);
    if (reader->canRead())
        return reader;
    const QString firstError = reader->errorString();
    const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && !device.isSequential() && device.seek(0)) {
        reader = std::make_unique<QImageReader>(&device, suffix);
        reader->setAutoTransform(upright);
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

// JPEG decodes straight to a fraction of the size; other decoders that take
// a scaled size (PNG) decode whole and scale afterwards, which saves nothing
// and only changes the result.
bool DecodesReduced(QImageReader& reader)
{
    return reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize);
}

// The memory a decode needs: the pixels the decoder makes, 4 bytes each or
// more for formats of more than 8 bits a channel, and 4 bytes a pixel more
// when the picture is converted to 32 bits from fewer (a deeper picture is
// converted in its own memory). A JPEG decoded reduced passes through a size
// of up to twice the result's sides. A picture that states no size is
// decoded alone.
qint64 DecodeBytes(QImageReader& reader, QSize stored, QSize decoded, bool to32Bits)
{
    if (!stored.isValid())
        return PictureMemory_Shared().Capacity();
    const int depth = BytesPerPixel(reader);
    qint64 pixels = qint64(stored.width()) * stored.height();
    if (decoded != stored && DecodesReduced(reader))
        pixels = std::min(pixels, 4 * qint64(decoded.width()) * decoded.height());
    return pixels * std::max(4, depth) + (to32Bits && depth < 4 ? pixels * 4 : 0);
}

// Whether the picture's axes are exchanged when it is turned upright.
bool TurnsSideways(QImageReader& reader)
{
    return reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90);
}

// What the decoders print about the data while the calling thread decodes.
// The JPEG decoder reports a file cut short or damaged bytes only this way
// and hands back a picture whose missing part is grey. The handler stays
// installed and passes every message on; it keeps the warnings of threads
// that are decoding.
thread_local QStringList* DecoderMessages = nullptr;
std::atomic<QtMessageHandler> OtherHandler{nullptr};

void KeepDecoderMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (DecoderMessages && (type == QtWarningMsg || type == QtCriticalMsg))
        DecoderMessages->append(text);
    if (const QtMessageHandler other = OtherHandler.load())
        other(type, context, text);
}

class TDecoderWatch {
public:
    TDecoderWatch()
        : outer_(DecoderMessages)
    {
        static std::once_flag installed;
        std::call_once(installed, [] { OtherHandler = qInstallMessageHandler(KeepDecoderMessages); });
        DecoderMessages = &messages_;
    }
    ~TDecoderWatch() { DecoderMessages = outer_; }
    TDecoderWatch(const TDecoderWatch&) = delete;
    TDecoderWatch& operator=(const TDecoderWatch&) = delete;

    // The first message that tells of corrupt or missing data; empty when
    // none does (notes on unusual but harmless metadata pass).
    QString Damage() const
    {
        static const char* const signs[] = {"corrupt", "premature end", "inconsistent progression", "libpng error"};
        for (const QString& m : messages_)
            for (const char* sign : signs)
                if (m.contains(QLatin1String(sign), Qt::CaseInsensitive))
                    return m;
        return {};
    }

private:
    QStringList messages_;
    QStringList* const outer_;
};

// A BMP file states its length in its first bytes; its decoder reads what a
// shorter file holds and says nothing of the rest.
bool EndsEarly(QIODevice& device, QImageReader& reader)
{
    if (reader.format() != "bmp" || device.isSequential())
        return false;
    const qint64 at = device.pos();
    QByteArray head;
    if (device.seek(0))
        head = device.read(6);
    device.seek(at);
    if (head.size() < 6 || !head.startsWith("BM"))
        return false;
    const auto* b = reinterpret_cast<const uchar*>(head.constData());
    const quint32 stated = quint32(b[2]) | quint32(b[3]) << 8 | quint32(b[4]) << 16 | quint32(b[5]) << 24;
    return qint64(stated) > device.size();
}

QString DamagedText(const QString& name, const QString& detail)
{
    return QStringLiteral("The picture %1 is damaged or incomplete: %2").arg(DisplayName(name), detail);
}

// Decodes the picture at the size set on the reader (stored is its size as
// the header states it) within the shared memory budget; memory keeps the
// share for the caller's work on the picture (to32Bits: it converts it).
bool Decode(QImageReader& reader, QIODevice& device, QSize stored, QSize decoded, bool to32Bits, const QString& name,
            QImage& picture, QString* why, TPictureMemory& memory)
{
    if (EndsEarly(device, reader))
        return Fail(why, DamagedText(name, QStringLiteral("the file ends before the picture does.")));
    memory = PictureMemory_Shared().Take(DecodeBytes(reader, stored, decoded, to32Bits));
    QImage img;
    QString damage;
    {
        // Not const: the message handler adds to it while the decoder runs.
        TDecoderWatch watch;
        img = reader.read();
        damage = watch.Damage();
    }
    if (img.isNull())
        return Fail(why, QStringLiteral("Cannot read the picture %1: %2").arg(DisplayName(name), reader.errorString()));
    if (!damage.isEmpty())
        return Fail(why, DamagedText(name, damage));
    picture = std::move(img);
    return true;
}

bool ReadMainFrom(QIODevice& device, const QString& name, QImage& picture, QString* why)
{
    const std::unique_ptr<QImageReader> reader = OpenReader(device, name, true, why);
    if (!reader)
        return false;
    const QSize stored = reader->size();
    TPictureMemory memory;
    return CheckSize(*reader, stored, name, Picture_MaxMainPixels, why) &&
        Decode(*reader, device, stored, stored, false, name, picture, why, memory);
}

// How a picture of a library or project folder is to be read.
struct TFileRead {
    bool upright = false;  // turned as its orientation tag asks
    QSize needed = {};     // a photo for a tile of this size (upright)
    QSize box = {};        // fitted into this box
    QSize tileSize = {};   // a prepared picture of a library with tiles of this size
    bool to32Bits = false; // converted to 32 bits a pixel within the memory share
};

// The size the reader is to decode the picture at, set on it; false with
// the reason when the picture may not be read.
bool ChooseDecodedSize(QImageReader& reader, const TFileRead& how, const QString& path, QSize stored, QSize& decoded,
                       QString* why)
{
    decoded = stored;
    if (!stored.isValid())
        return true;
    const bool sideways = TurnsSideways(reader);
    const QSize upright = sideways ? stored.transposed() : stored;
    QSize wanted;
    if (how.needed.isValid() && DecodesReduced(reader)) {
        wanted = Picture_ReducedSize(upright, how.needed);
    } else if (how.box.isValid() && (upright.width() > how.box.width() || upright.height() > how.box.height())) {
        // Decoders that cannot reduce while reading scale the whole picture
        // down afterwards, as the result is to be small anyway.
        const QSize fitted = upright.scaled(how.box, Qt::KeepAspectRatio);
        wanted = QSize(std::max(1, fitted.width()), std::max(1, fitted.height()));
    } else if (how.tileSize.isValid()) {
        const qint64 limit = Picture_TilePictureLimit(how.tileSize);
        const qint64 pixels = qint64(stored.width()) * stored.height();
        if (pixels > limit) {
            if (!DecodesReduced(reader))
                return Fail(why, QStringLiteral("The tile picture %1 has %2 x %3 pixels, far more than tiles of %4 x %5 "
                                                "pixels need: at most %6 million pixels are read.")
                                     .arg(path)
                                     .arg(stored.width())
                                     .arg(stored.height())
                                     .arg(how.tileSize.width())
                                     .arg(how.tileSize.height())
                                     .arg(QString::number(double(limit) / 1e6, 'f', 1)));
            const double s = std::sqrt(double(limit) / double(pixels));
            wanted = QSize(std::max(1, int(upright.width() * s)), std::max(1, int(upright.height() * s)));
        }
    }
    if (wanted.isValid()) {
        decoded = sideways ? wanted.transposed() : wanted;
        reader.setScaledSize(decoded);
    }
    return true;
}

// A picture of a library or project folder, in the format its decoder gives.
bool ReadFile(const QString& path, const TFileRead& how, QImage& picture, QString* why, TPictureMemory& memory)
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
    const std::unique_ptr<QImageReader> reader = OpenReader(file, path, how.upright, why);
    if (!reader)
        return false;
    const QSize stored = reader->size();
    QSize decoded;
    return ChooseDecodedSize(*reader, how, path, stored, decoded, why) &&
        CheckSize(*reader, DecodesReduced(*reader) ? decoded : stored, path, Picture_MaxPhotoPixels, why) &&
        Decode(*reader, file, stored, decoded, how.to32Bits, path, picture, why, memory);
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

bool Picture_ReadPhoto(const QString& path, QImage& picture, QString* why, QSize needed, TPictureMemory* hold)
{
    TPictureMemory memory;
    QImage img;
    if (!ReadFile(path, {.upright = true, .needed = needed, .to32Bits = true}, img, why, memory))
        return false;
    picture = std::move(img).convertToFormat(QImage::Format_ARGB32);
    if (hold)
        *hold = std::move(memory);
    return true;
}

qint64 Picture_TilePictureLimit(QSize tileSize)
{
    const qint64 tile = tileSize.isValid() ? qint64(tileSize.width()) * tileSize.height() : 0;
    return std::max(Picture_MinTilePictureLimit, Picture_TilePictureFactor * tile);
}

bool Picture_ReadTile(const QString& path, QSize tileSize, QImage& picture, QString* why)
{
    TPictureMemory memory;
    return ReadFile(path, {.tileSize = tileSize}, picture, why, memory);
}

bool Picture_ReadFitted(const QString& path, QSize box, QImage& picture, QString* why)
{
    if (box.width() < 1 || box.height() < 1)
        return Fail(why, QStringLiteral("No room to show the picture %1.").arg(path));
    TPictureMemory memory;
    QImage img;
    if (!ReadFile(path, {.box = box, .to32Bits = true}, img, why, memory))
        return false;
    // Decoders that cannot scale while reading hand the full picture back.
    if (img.width() > box.width() || img.height() > box.height())
        img = img.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (img.format() != QImage::Format_ARGB32 && img.format() != QImage::Format_RGB32)
        img = std::move(img).convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    picture = std::move(img);
    return true;
}

QImage Picture_ReadFile(const QString& path)
{
    QImage picture;
    if (!Picture_ReadPhoto(path, picture))
        return {};
    return picture;
}
