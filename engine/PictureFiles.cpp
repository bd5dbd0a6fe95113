#include "PictureFiles.h"

#include "PictureHeaders.h"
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

// The decoders' allocation limit, in its whole megabytes, while no main
// picture larger than any photo is being decoded: the most a photo's decode
// may take (Picture_MaxPhotoBytes).
constexpr int PhotoDecodeLimitMB = int((Picture_MaxPhotoBytes + (1 << 20) - 1) >> 20);
constexpr qint64 PhotoDecodeLimitBytes = qint64(PhotoDecodeLimitMB) << 20;

// The most pixels and decoding memory of a kind of picture.
struct TDecodeLimits {
    qint64 pixels;
    qint64 bytes;
};
constexpr TDecodeLimits MainLimits{Picture_MaxMainPixels, qint64(Picture_DecodeLimitMB) << 20};
constexpr TDecodeLimits PhotoLimits{Picture_MaxPhotoPixels, Picture_MaxPhotoBytes};

// A reader for the picture on the device. The content decides the format:
// the format the name names is taken where its decoder finds its own
// format in the content (a TGA starts without a signature, and some look like
// cursors to the icon decoder), else the format the content shows. The GIF
// and MNG decoders are never chosen by the name: asked whether they can read
// data that is not of their format, they decode it (GIF) or do not look at
// it (MNG). upright: the picture is turned as its orientation tag asks.
std::unique_ptr<QImageReader> OpenReader(QIODevice& device, const QString& name, bool upright, QString* why)
{
    const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
    const qint64 start = device.pos();
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    if (!suffix.isEmpty() && suffix != "gif" && suffix != "mng" && !device.isSequential() && formats.contains(suffix)) {
        auto named = std::make_unique<QImageReader>(&device, suffix);
        named->setAutoDetectImageFormat(false);
        named->setAutoTransform(upright);
        if (named->canRead())
            return named;
        named.reset();
        if (!device.seek(start))
            return nullptr;
    }
    auto reader = std::make_unique<QImageReader>(&device);
    reader->setDecideFormatFromContent(true);
    reader->setAutoTransform(upright);
    if (reader->canRead())
        return reader;
    Fail(why, QStringLiteral("Cannot read the picture %1: %2").arg(DisplayName(name), reader->errorString()));
    return nullptr;
}

int BytesPerPixel(const QImageReader& reader)
{
    // Taken as a number: a decoder that could not read its headers may
    // report a format it never set (the JPEG decoder, after a damaged table).
    const int format = reader.imageFormat();
    if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return 4;
    return std::max(1, QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel() / 8);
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

// What a decode takes, told before it starts.
struct TDecodePlan {
    TPictureHeader header;
    QByteArray format; // the reader's, one name a format ("jpeg", "tiff", "ico")
    QSize stored;      // the whole picture the decoder makes; invalid: not told before decoding
    int depth = 4;     // its bytes a pixel
    bool workingCopy = false; // the decoder holds a copy of the picture's size beside it (TIFF, WebP)
    QSize decoded;            // the size the reader decodes at: stored, or reduced (ChooseDecodedSize)
    bool to32Bits = false;    // the caller converts the picture to 32 bits a pixel within its share
    bool workCopy = false;    // the share passes to the caller, who works on a copy (DecodeBytes)
};

QString MngText(const QString& name)
{
    return QStringLiteral("Cannot read the picture %1: MNG animations are not read, as the memory they take cannot be "
                          "told before they are decoded.")
        .arg(DisplayName(name));
}

// The headers of the picture on the device, read before a reader is made on
// it (the device's position is kept). False with the reason when the picture
// is refused before anything is decoded.
bool ReadHeaders(QIODevice& device, const QString& name, TDecodePlan& plan, QString* why)
{
    plan.header = PictureHeader_Read(device);
    if (plan.header.kind == TPictureKind::Mng)
        return Fail(why, MngText(name));
    return true;
}

// The rest of the plan, from the reader the decode goes through and the
// headers where they are of the reader's format. False with the reason when
// the picture is refused.
bool CompletePlan(QImageReader& reader, const QString& name, TDecodePlan& plan, QString* why)
{
    QByteArray format = reader.format().toLower();
    if (format == "jpg")
        format = "jpeg";
    else if (format == "tif")
        format = "tiff";
    else if (format == "cur" || (format.isEmpty() && plan.header.kind == TPictureKind::Icon))
        format = "ico"; // the icon decoder does not always name its format
    plan.format = format;
    if (format == "mng")
        return Fail(why, MngText(name));
    const bool headerOfFormat = (format == "jpeg" && plan.header.kind == TPictureKind::Jpeg) ||
        (format == "gif" && plan.header.kind == TPictureKind::Gif) ||
        (format == "ico" && plan.header.kind == TPictureKind::Icon) ||
        (format == "bmp" && plan.header.kind == TPictureKind::Bmp);
    if (!headerOfFormat)
        plan.header = TPictureHeader{};
    // The coefficient memory of a JPEG is told by its frame header only.
    if (format == "jpeg" && !plan.header.frameFound)
        return Fail(why, QStringLiteral("Cannot read the picture %1: its JPEG frame header is missing or damaged.")
                             .arg(DisplayName(name)));
    plan.stored = plan.header.size.isValid() ? plan.header.size : reader.size();
    plan.decoded = plan.stored;
    plan.depth = plan.header.bytesPerPixel > 0 ? plan.header.bytesPerPixel : BytesPerPixel(reader);
    plan.workingCopy = format == "tiff" || format == "webp";
    return true;
}

// JPEG decodes straight to a fraction of the size; other decoders that take
// a scaled size (PNG) decode whole and scale afterwards, which saves nothing
// and only changes the result.
bool DecodesReduced(QImageReader& reader, const TDecodePlan& plan)
{
    return plan.format == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize);
}

// Whether the picture's axes are exchanged when it is turned upright.
bool TurnsSideways(QImageReader& reader)
{
    return reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90);
}

// The memory a decode needs: the pixels the decoder makes, 4 bytes each or
// more for formats of more than 8 bits a channel, 4 bytes a pixel more when
// the picture is converted to 32 bits from fewer (a deeper picture is
// converted in its own memory), what the decoder holds beside the picture
// (a JPEG's coefficients, a TIFF's or WebP's working copy, a GIF's saved
// frame) and a turned copy when the picture is turned sideways upright. A JPEG decoded
// reduced passes through a size of up to twice the result's sides, and of at
// least an eighth of the stored sides (the most its decoder reduces). A
// picture that states no size may take what the decoders' allocation limit
// lets them allocate. workCopy: the caller works on the decoded picture at 32
// bits a pixel beside a copy of it at 32 bits a pixel (the scaling of a photo
// to its tile makes a premultiplied copy).
qint64 DecodeBytes(QImageReader& reader, const TDecodePlan& plan)
{
    const QSize decoded = plan.decoded;
    if (!plan.stored.isValid())
        return PhotoDecodeLimitBytes;
    const qint64 stored = qint64(plan.stored.width()) * plan.stored.height();
    qint64 pixels = stored;
    if (decoded != plan.stored && DecodesReduced(reader, plan)) {
        const qint64 eighth = ((qint64(plan.stored.width()) + 7) / 8) * ((qint64(plan.stored.height()) + 7) / 8);
        pixels = std::min(stored, std::max(4 * qint64(decoded.width()) * decoded.height(), eighth));
    }
    const qint64 perPixel = std::max(4, plan.depth);
    qint64 bytes = pixels * perPixel + (plan.to32Bits && plan.depth < 4 ? pixels * 4 : 0) + plan.header.heldBytes;
    if (plan.workingCopy)
        bytes += pixels * perPixel;
    if (TurnsSideways(reader))
        bytes += pixels * perPixel;
    if (plan.workCopy)
        bytes = std::max(bytes, qint64(decoded.width()) * decoded.height() * 8);
    return bytes;
}

QString NeedsTooMuchText(const QString& name, QSize size, qint64 bytes, qint64 limit)
{
    return QStringLiteral("The picture %1 is too large: %2 x %3 pixels, which need %4 MB to be decoded. At most %5 MB "
                          "are used for one picture.")
        .arg(DisplayName(name))
        .arg(size.width())
        .arg(size.height())
        .arg(bytes >> 20)
        .arg(limit >> 20);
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
bool EndsEarly(QIODevice& device, const TDecodePlan& plan)
{
    return plan.header.statedFileBytes > 0 && !device.isSequential() && plan.header.statedFileBytes > device.size();
}

QString DamagedText(const QString& name, const QString& detail)
{
    return QStringLiteral("The picture %1 is damaged or incomplete: %2").arg(DisplayName(name), detail);
}

// While it lives, a main picture larger than any photo may be decoded: the
// decoders' allocation limit is raised to the main pictures' limit. Made only
// while the whole memory budget is held, so that no other decode meets the
// raised limit. A limit set by others (the fuzz programs keep a small one) is
// left as it is.
class TRaisedAllocationLimit {
public:
    explicit TRaisedAllocationLimit(bool raise)
        : raised_(raise && QImageReader::allocationLimit() == PhotoDecodeLimitMB)
    {
        if (raised_)
            QImageReader::setAllocationLimit(Picture_DecodeLimitMB);
    }
    ~TRaisedAllocationLimit()
    {
        if (raised_)
            QImageReader::setAllocationLimit(PhotoDecodeLimitMB);
    }
    TRaisedAllocationLimit(const TRaisedAllocationLimit&) = delete;
    TRaisedAllocationLimit& operator=(const TRaisedAllocationLimit&) = delete;

private:
    const bool raised_;
};

// Decodes the picture as planned within the limits and the shared memory
// budget; memory keeps the share for the caller's work on the picture. The
// decoded picture (checked: its stored size, or the size a JPEG is decoded
// at) and the decode's memory must fit the limits before anything is
// decoded; a picture that does not state its size before it is decoded is
// left to the decoder's allocation limit. A decoded picture that holds more
// than its headers stated, or more than the limits, is refused before anyone
// works on it.
bool Decode(QImageReader& reader, QIODevice& device, const TDecodePlan& plan, const TDecodeLimits& limits,
            const QString& name, QImage& picture, QString* why, TPictureMemory& memory)
{
    if (plan.stored.isValid()) {
        const QSize checked = DecodesReduced(reader, plan) ? plan.decoded : plan.stored;
        const qint64 pixels = qint64(checked.width()) * checked.height();
        if (checked.width() > Picture_MaxSide || checked.height() > Picture_MaxSide || pixels > limits.pixels)
            return Fail(why, TooLargeText(name, plan.stored, limits.pixels, Picture_MaxSide));
    }
    const qint64 bytes = DecodeBytes(reader, plan);
    if (plan.stored.isValid() && bytes > limits.bytes)
        return Fail(why, NeedsTooMuchText(name, plan.stored, bytes, limits.bytes));
    if (EndsEarly(device, plan))
        return Fail(why, DamagedText(name, QStringLiteral("the file ends before the picture does.")));
    const bool alone = plan.stored.isValid() && bytes > PhotoDecodeLimitBytes;
    memory = PictureMemory_Shared().Take(alone ? std::max(bytes, PictureMemory_Shared().Capacity()) : bytes);
    QImage img;
    QString damage;
    {
        const TRaisedAllocationLimit raised(alone);
        // Not const: the message handler adds to it while the decoder runs.
        TDecoderWatch watch;
        img = reader.read();
        damage = watch.Damage();
    }
    if (img.isNull())
        return Fail(why, QStringLiteral("Cannot read the picture %1: %2").arg(DisplayName(name), reader.errorString()));
    if (!damage.isEmpty())
        return Fail(why, DamagedText(name, damage));
    const qint64 pixels = qint64(img.width()) * img.height();
    if (img.width() > Picture_MaxSide || img.height() > Picture_MaxSide || pixels > limits.pixels)
        return Fail(why, TooLargeText(name, img.size(), limits.pixels, Picture_MaxSide));
    if (img.sizeInBytes() + (plan.to32Bits && img.depth() < 32 ? pixels * 4 : 0) > memory.Bytes())
        return Fail(why, QStringLiteral("The picture %1 holds more than its headers state: %2 x %3 pixels.")
                             .arg(DisplayName(name))
                             .arg(img.width())
                             .arg(img.height()));
    picture = std::move(img);
    return true;
}

bool ReadMainFrom(QIODevice& device, const QString& name, QImage& picture, QString* why)
{
    TDecodePlan plan;
    if (!ReadHeaders(device, name, plan, why))
        return false;
    const std::unique_ptr<QImageReader> reader = OpenReader(device, name, true, why);
    if (!reader || !CompletePlan(*reader, name, plan, why))
        return false;
    TPictureMemory memory;
    return Decode(*reader, device, plan, MainLimits, name, picture, why, memory);
}

// How a picture of a library or project folder is to be read.
struct TFileRead {
    bool upright = false;  // turned as its orientation tag asks
    QSize needed = {};     // a photo for a tile of this size (upright)
    QSize box = {};        // fitted into this box
    QSize tileSize = {};   // a prepared picture of a library with tiles of this size
    bool to32Bits = false; // converted to 32 bits a pixel within the memory share
    bool workCopy = false; // the share passes to the caller, who works on a copy (DecodeBytes)
};

// The size the reader is to decode the picture at, set on it and in the
// plan; false with the reason when the picture may not be read.
bool ChooseDecodedSize(QImageReader& reader, const TFileRead& how, const QString& path, TDecodePlan& plan,
                       QString* why)
{
    const QSize stored = plan.stored;
    if (!stored.isValid())
        return true;
    const bool sideways = TurnsSideways(reader);
    const QSize upright = sideways ? stored.transposed() : stored;
    QSize wanted;
    if (how.needed.isValid() && DecodesReduced(reader, plan)) {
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
            if (!DecodesReduced(reader, plan))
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
        plan.decoded = sideways ? wanted.transposed() : wanted;
        reader.setScaledSize(plan.decoded);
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
    TDecodePlan plan;
    plan.to32Bits = how.to32Bits;
    plan.workCopy = how.workCopy;
    if (!ReadHeaders(file, path, plan, why))
        return false;
    const std::unique_ptr<QImageReader> reader = OpenReader(file, path, how.upright, why);
    return reader && CompletePlan(*reader, path, plan, why) && ChooseDecodedSize(*reader, how, path, plan, why) &&
        Decode(*reader, file, plan, PhotoLimits, path, picture, why, memory);
}

} // namespace

void Picture_SetDecodeLimits()
{
    QImageReader::setAllocationLimit(PhotoDecodeLimitMB);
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
    if (!ReadFile(path, {.upright = true, .needed = needed, .to32Bits = true, .workCopy = hold != nullptr}, img, why,
                  memory))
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
