/*
 * Test helpers shared across suites, in four groups. They build pictures in memory and on disk:
 * gradients, quadrants, halves, a JPEG tagged with an EXIF orientation, and a flat 16-bit PNG
 * streamed through zlib. They copy, cut and corrupt files, snapshot folders, and compare pictures.
 * They rerun single tests in child processes. They inspect and drive Qt widgets: layout checks,
 * clicks, drags, and modal windows and file dialogs answered from 10 ms timers that fire inside
 * the dialog's own event loop, so those helpers must exist before the command that opens the
 * dialog. A static list collects steps that RunTestsEndSteps runs once, after all tests.
 */
#include "TestSupport.h"

#include "EngineState.h"
#include "PictureMemory.h"
#include "TileLibrary.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <zlib.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

// gtest picks up this overload to print QString values in assertion messages, quoted and escaped
// like a std::string.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << testing::PrintToString(s.toStdString());
}

QString TestDataDir()
{
    // TEST_DATA_DIR is a compile-time string; cleanPath drops doubled or trailing separators, so
    // joined paths come out in one form.
    return QDir::cleanPath(QStringLiteral(TEST_DATA_DIR));
}

QString TestDataPath(const QString& relative)
{
    return QDir(TestDataDir()).filePath(relative);
}

QString SourceDir()
{
    // Unlike TestDataDir, the SOURCE_DIR string is returned as given, without cleaning.
    return QStringLiteral(SOURCE_DIR);
}

QImage SolidImage(int w, int h, TAlphaColor color)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor::fromRgba(color));
    return img;
}

void CopyProgramPattern(const QString& name)
{
    // Each pattern comes with a companion picture, and both are copied. The old target is removed
    // first because QFile::copy will not overwrite an existing file.
    for (const QString& file : {name, name + QStringLiteral(".jpg")}) {
        const QString target = PathCombine(UserPatternsDir, file);
        QFile::remove(target);
        const QString source = PathCombine(SourceDir(), QStringLiteral("resources/patterns/") + file);
        EXPECT_TRUE(QFile::copy(source, target)) << file.toStdString();
    }
}

Rgb ChannelsOf(TAlphaColor c)
{
    // The alpha byte is dropped: 0xFF00FF00 gives {0, 255, 0}.
    return Rgb{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

QImage GradientImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // An invalid size or a failed allocation gives a null image, returned unfilled.
    if (img.isNull())
        return img;
    // Red ramps with x, green with y, and blue is a checkerboard of 0 and 200 whose squares are a
    // twelfth of the shorter side, at least 1 so the division below never divides by zero. With w
    // = 100, x = 99 gives red 99 * 255 / 100 = 252; the qint64 keeps the product from overflowing
    // on very wide images.
    const int square = std::max(1, std::min(w, h) / 12);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(int(qint64(x) * 255 / w), int(qint64(y) * 255 / h), ((x / square + y / square) % 2) * 200);
    }
    return img;
}

bool WriteGradientPicture(const QString& path, int w, int h, int quality)
{
    QImageWriter writer(path);
    // The writer chooses the format from the path's suffix; quality matters only to lossy formats.
    writer.setQuality(quality);
    return writer.write(GradientImage(w, h));
}

QImage QuadrantImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, QuadrantColor((x + 0.5) / w, (y + 0.5) / h));
    return img;
}

TAlphaColor QuadrantColor(double fx, double fy)
{
    // fx and fy are fractions of the width and height. Upper left is red, upper right green, lower
    // left blue, lower right yellow; exactly 0.5 belongs to the right or lower half.
    if (fy < 0.5)
        return fx < 0.5 ? 0xFFFF0000 : 0xFF00FF00;
    return fx < 0.5 ? 0xFF0000FF : 0xFFFFFF00;
}

::testing::AssertionResult ShowsQuadrants(const QImage& picture)
{
    if (picture.isNull())
        return ::testing::AssertionFailure() << "no picture";
    // The centre of each quadrant is sampled and may differ from its colour by up to 40 in each
    // channel, so a reddish 0xE02010 still passes for red (255 - 224 = 31).
    for (const double fy : {0.25, 0.75})
        for (const double fx : {0.25, 0.75}) {
            const QRgb got = picture.pixel(int(fx * picture.width()), int(fy * picture.height()));
            const TAlphaColor want = QuadrantColor(fx, fy);
            const Rgb w = ChannelsOf(want);
            if (std::abs(qRed(got) - w.r) > 40 || std::abs(qGreen(got) - w.g) > 40 || std::abs(qBlue(got) - w.b) > 40)
                return ::testing::AssertionFailure()
                    << "at (" << fx << ", " << fy << ") of " << picture.width() << " x " << picture.height() << ": "
                    << std::hex << got << " instead of " << want;
        }
    return ::testing::AssertionSuccess();
}

QImage HalvesPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    // The left w / 2 columns become red over the blue fill, so an odd width leaves the extra
    // column blue. The temporary painter ends with the statement, before the image is returned.
    QPainter(&img).fillRect(0, 0, w / 2, h, Qt::red);
    return img;
}

double PictureDifference(const QImage& a, const QImage& b)
{
    // A missing picture counts as the largest possible difference.
    if (a.isNull() || b.isNull())
        return 255;
    // Both pictures are shrunk to 32 x 32 without keeping the aspect, so pictures of different
    // sizes compare. The result is the mean absolute channel difference on a 0 to 255 scale: white
    // against black gives 255, identical pictures 0.
    const QSize size(32, 32);
    auto small = [size](const QImage& img) {
        return img.convertToFormat(QImage::Format_RGB32).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage sa = small(a), sb = small(b);
    double sum = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = sa.pixel(x, y), q = sb.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * size.width() * size.height());
}

namespace {

// Writes the low 16 bits, high byte first: 0x0112 gives 01 12.
void AppendBig16(QByteArray& out, int v)
{
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

void AppendBig32(QByteArray& out, quint32 v)
{
    AppendBig16(out, int(v >> 16));
    AppendBig16(out, int(v & 0xFFFF));
}

// An APP1 segment holding an EXIF block with only the orientation tag.
QByteArray ExifOrientationSegment(int orientation)
{
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8); // big-endian, first directory at 8
    AppendBig16(tiff, 1);                       // one entry
    AppendBig16(tiff, 0x0112);                  // orientation
    AppendBig16(tiff, 3);                       // SHORT
    AppendBig32(tiff, 1);                       // one value
    AppendBig16(tiff, orientation);
    // A SHORT value fills the first two bytes of the four-byte value field; the other two are
    // padding.
    AppendBig16(tiff, 0);
    AppendBig32(tiff, 0); // no next directory
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The segment length counts its own two length bytes and the body, but not the marker.
    AppendBig16(segment, int(body.size()) + 2);
    return segment + body;
}

} // namespace

bool WriteOrientedJpeg(const QString& path, const QImage& upright, int orientation)
{
    // The stored pixels are upright undone: the viewer's turn for each
    // orientation, inverted.
    QTransform undo;
    switch (orientation) {
    case 2: undo = QTransform::fromScale(-1, 1); break;
    case 3: undo.rotate(180); break;
    case 4: undo = QTransform::fromScale(1, -1); break;
    case 5: undo = QTransform(0, 1, 1, 0, 0, 0); break;
    case 6: undo.rotate(-90); break;
    case 7: undo = QTransform(0, -1, -1, 0, 0, 0); break;
    case 8: undo.rotate(90); break;
    default: break;
    }
    // Orientation 1 and unknown values leave the pixels as they are, yet the given value is still
    // written into the tag.
    const QImage stored = upright.transformed(undo);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(95);
        if (!writer.write(stored))
            return false;
    }
    // The APP1 segment goes straight after the two-byte start marker, ahead of every segment the
    // writer produced.
    const QByteArray tagged = jpeg.left(2) + ExifOrientationSegment(orientation) + jpeg.mid(2);
    QFile file(path);
    // If the encoded data does not begin with the start marker, nothing is written and the call
    // fails.
    return jpeg.startsWith("\xFF\xD8") && file.open(QIODevice::WriteOnly) && file.write(tagged) == tagged.size();
}

// Writes a w x h 16-bit RGB PNG of flat grey without ever holding the image. Memory stays at two
// rows plus a 1 MiB output buffer, whatever the height, and the repeated bytes compress to very
// little under Z_RLE.
bool WriteFlatPng16(const QString& path, int w, int h)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    auto chunk = [&file](const char* type, const QByteArray& data) {
        QByteArray c;
        AppendBig32(c, quint32(data.size()));
        const QByteArray typed = QByteArray(type, 4) + data;
        c += typed;
        // The checksum covers the chunk type and data but not the length, as PNG requires.
        AppendBig32(c, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
        return file.write(c) == c.size();
    };
    QByteArray header;
    AppendBig32(header, quint32(w));
    AppendBig32(header, quint32(h));
    header.append(char(16)); // bits a channel
    header.append(char(2));  // RGB
    header.append(char(0)).append(char(0)).append(char(0));
    if (!file.write("\x89PNG\r\n\x1A\n", 8) || !chunk("IHDR", header))
        return false;

    // Every row filtered as the difference to the row above: the first one
    // grey, the others all zero.
    z_stream z{};
    // windowBits 15 makes zlib wrap the stream in the zlib header and checksum that PNG image data
    // needs.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK)
        return false;
    // Each row is one filter byte plus 6 bytes a pixel (three channels of two bytes). The first
    // row uses filter 0 with every byte 0x80, so each sample is 0x8080. Every later row uses
    // filter 2 (difference to the row above) with all zeros, repeating the first row.
    const size_t rowBytes = 1 + size_t(w) * 6;
    std::vector<unsigned char> first(rowBytes, 0x80), other(rowBytes, 0);
    first[0] = 0;
    other[0] = 2;
    std::vector<unsigned char> out(1 << 20);
    bool ok = true;
    // The extra pass at y == h feeds no input and asks Z_FINISH, which flushes the remainder and
    // ends the stream.
    for (int y = 0; y <= h && ok; ++y) {
        const bool last = y == h;
        z.next_in = last ? nullptr : (y == 0 ? first.data() : other.data());
        z.avail_in = last ? 0 : uInt(rowBytes);
        // deflate is called again while it fills the whole output buffer, since more output may be
        // pending. Each nonempty piece becomes its own IDAT chunk; PNG joins consecutive IDAT
        // chunks into one stream.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            const int r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            ok = r != Z_STREAM_ERROR;
            const size_t n = out.size() - z.avail_out;
            if (n > 0)
                ok = ok && chunk("IDAT", QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(n)));
        } while (ok && z.avail_out == 0);
    }
    deflateEnd(&z);
    return ok && chunk("IEND", QByteArray());
}

bool WriteJpegClaiming(const QString& path, QSize size, bool progressive)
{
    // Whatever JpegClaiming builds from a 16 x 16 gradient and the given size is written as is; an
    // empty result fails without creating the file.
    const QByteArray jpeg = JpegClaiming(GradientImage(16, 16), size, progressive);
    return !jpeg.isEmpty() && WriteFileBytes(path, jpeg);
}

bool WriteIconHoldingPng(const QString& path, const QString& png, int side)
{
    QFile in(png);
    // If the source PNG cannot be opened, nothing is written and the call fails.
    return in.open(QIODevice::ReadOnly) && WriteFileBytes(path, IconHolding(in.readAll(), side));
}

bool WriteAppleIconHoldingPng(const QString& path, const QString& png)
{
    QFile in(png);
    return in.open(QIODevice::ReadOnly) && WriteFileBytes(path, AppleIconHolding(in.readAll()));
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Succeeds only when every byte went out, so a write cut short, for example under
    // TFileSizeLimit, returns false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool WriteFileMakingFolders(const QString& path, const QByteArray& bytes)
{
    // The result of mkpath is not checked; a folder that could not be made shows up as a failed
    // write.
    QDir().mkpath(QFileInfo(path).path());
    return WriteFileBytes(path, bytes);
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::map<QString, QByteArray> FilesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    // Hidden and system entries are listed too. A symbolic link is recorded as "-> " plus its
    // target instead of its contents. Keys are paths relative to folder, in a sorted map, so two
    // snapshots of the same tree compare equal with ==.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        files[QDir(folder).relativeFilePath(path)] =
            info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : ReadFileBytes(path);
    }
    return files;
}

bool CopyCut(const QString& from, const QString& to, qint64 size)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // A negative size counts from the end: size -10 on a 100-byte file keeps the first 90 bytes; a
    // positive size keeps that many from the start.
    const QByteArray kept = bytes.left(size < 0 ? bytes.size() + size : size);
    return out.write(kept) == kept.size();
}

bool CopyZeroingMiddle(const QString& from, const QString& to, int count)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes = in.readAll();
    // count bytes from the middle become zero: for 1000 bytes and count 16, bytes 500 to 515. When
    // the file is too short the call fails, though the output file has already been created empty.
    const qsizetype at = bytes.size() / 2;
    if (at + count > bytes.size())
        return false;
    bytes.replace(at, count, QByteArray(count, '\0'));
    return out.write(bytes) == bytes.size();
}

qint64 PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is given in kilobytes on Linux. It is the peak over the whole life of the process,
    // so it never goes down between calls.
    return qint64(usage.ru_maxrss) * 1024;
}

void TKillingProgress::ProcessEvents()
{
    // Counts every call and, on the call whose number equals at_, ends the process with SIGKILL,
    // which cannot be caught or cleaned up after.
    if (++calls_ == at_)
        std::raise(SIGKILL);
}

TChildRun RunTestChild(const QString& test, const std::map<QString, QString>& vars)
{
    // The child's TMPDIR points here, so files a killed child leaves behind go when this folder is
    // removed on return.
    QTemporaryDir childTemp; // left behind by a killed child: removed here
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : vars)
        env.insert(name, value);
    // TMPDIR is set after the caller's variables and overrides any TMPDIR among them.
    env.insert(QStringLiteral("TMPDIR"), childTemp.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Reruns this same test program limited to one test. Disabled tests are included, so a test
    // meant only for child runs can be chosen. Output holds stdout and stderr interleaved; there
    // is no timeout.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    EXPECT_TRUE(child.waitForFinished(-1)) << child.errorString().toStdString();
    TChildRun run;
    // A child ended by a signal, such as the SIGKILL of TKillingProgress, is reported as Killed.
    run.Killed = child.exitStatus() == QProcess::CrashExit;
    run.ExitCode = child.exitCode();
    run.Output = child.readAll().toStdString();
    return run;
}

qint64 DecodingBudgetGrowthBound()
{
    // AddressSanitizer keeps freed memory aside for a while before reusing it.
#if defined(__SANITIZE_ADDRESS__)
    return PictureMemory_Shared().Capacity() * 7 / 4;
#else
    // With a capacity of 400 MB, the bound is 500 MB, or 700 MB under AddressSanitizer.
    return PictureMemory_Shared().Capacity() * 5 / 4;
#endif
}

// Creates the source and ready subfolders and returns an emptied library rooted at folder, with a
// trailing slash, for square tiles of tilePx; the caller owns it.
std::unique_ptr<TTilelib> EmptyLibraryIn(const QString& folder, int tilePx)
{
    QDir().mkpath(PathCombine(folder, QStringLiteral("source")));
    QDir().mkpath(PathCombine(folder, QStringLiteral("ready")));
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    lib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    lib->cfg.widthPx = tilePx;
    lib->cfg.heightPx = tilePx;
    return lib;
}

// For the life of the guard, the referenced string names a new temporary folder; the destructor
// puts the old value back. The string must outlive the guard, and nested guards have to end in
// reverse order.
TFreshFolder::TFreshFolder(QString& folder)
    : folder_(folder)
    , saved_(folder)
{
    folder_ = dir_.path();
}

TFreshFolder::~TFreshFolder()
{
    folder_ = saved_;
}

namespace {

// Inside a scrolled area a control may lie beyond what is shown.
bool InScrolledArea(const QWidget* w, const QWidget* window)
{
    // Only ancestors below window count; window being a scroll area itself does not.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// The room a button's style leaves for its text, or an empty rectangle for a
// button without one.
QRect ButtonTextRoom(const QAbstractButton* b)
{
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    // Other kinds of button get an empty rectangle and are left out of the text check.
    if (qobject_cast<const QCheckBox*>(b))
        return b->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, b);
    if (qobject_cast<const QRadioButton*>(b))
        return b->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, b);
    if (qobject_cast<const QPushButton*>(b))
        return b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    return {};
}

} // namespace

::testing::AssertionResult ShowsItsControlsWhole(const QWidget* window)
{
    // Only named widgets that would be visible when the window shows, and that lie outside scroll
    // areas, are checked. Each must lie wholly within the window's rectangle in window coordinates
    // and must not cut its text.
    const QRect inside = window->rect();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // Qt's own parts of a control (unnamed, or named "qt_...") lay
        // themselves out inside it.
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisibleTo(window) ||
            InScrolledArea(w, window))
            continue;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(at))
            return ::testing::AssertionFailure()
                << w->objectName().toStdString() << " at " << at.x() << ", " << at.y() << " (" << at.width() << " x "
                << at.height() << ") reaches beyond the window's " << inside.width() << " x " << inside.height();
        QString text;
        QSize needed, room;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            text = label->text();
            // Rich text is skipped because plain font metrics cannot measure it.
            if (text.isEmpty() || label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                continue;
            const int margin = label->margin();
            const QRect space = label->contentsRect().adjusted(margin, margin, -margin, -margin);
            const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
            // The needed size is measured within the label's contents less its margin, with its
            // alignment and word wrap, so a wrapped label fails only when its lines need more
            // height.
            needed = label->fontMetrics().boundingRect(space, flags, text).size();
            room = space.size();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            text = button->text();
            const QRect space = ButtonTextRoom(button);
            if (text.isEmpty() || space.isEmpty())
                continue;
            // The room of a check box or radio button starts after its mark.
            needed = QSize(button->fontMetrics().size(Qt::TextShowMnemonic, text).width() +
                               (button->icon().isNull() ? 0 : button->iconSize().width()),
                           0);
            room = QSize(space.width(), 0);
        } else {
            continue;
        }
        if (needed.width() > room.width() || needed.height() > room.height())
            return ::testing::AssertionFailure()
                << w->objectName().toStdString() << " cuts its text \"" << text.toStdString() << "\": it needs "
                << needed.width() << " x " << needed.height() << " and has " << room.width() << " x " << room.height();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PictureFillsItsView(const QLabel* view)
{
    const QPixmap picture = view->pixmap();
    if (picture.isNull())
        return ::testing::AssertionFailure() << view->objectName().toStdString() << " shows no picture";
    // The size is in device-independent pixels. A picture passes if it fits and reaches 95% of the
    // room in at least one direction: in 400 x 300, a 400 x 200 picture passes, but a 370 x 270
    // one (92.5% and 90%) fails.
    const QSizeF shown = picture.deviceIndependentSize();
    const QSizeF room = view->contentsRect().size();
    if (shown.width() > room.width() || shown.height() > room.height() ||
        (shown.width() < 0.95 * room.width() && shown.height() < 0.95 * room.height()))
        return ::testing::AssertionFailure()
            << view->objectName().toStdString() << " shows a picture of " << shown.width() << " x " << shown.height()
            << " in " << room.width() << " x " << room.height();
    return ::testing::AssertionSuccess();
}

bool OpensModalWindow(const std::function<void()>& command)
{
    bool opened = false;
    // Fires inside the modal window's own event loop, if one runs; the timer
    // dies with this call, so it cannot fire later.
    QTimer timer;
    timer.setInterval(10);
    // Every 10 ms the timer closes whatever window is modal at that moment, so a second modal
    // window opened after the first is closed too. A command that runs no event loop returns with
    // opened still false.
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

namespace {

QPushButton* AcceptButton(const QFileDialog* dialog)
{
    const auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    // The first button with the accept role is returned, or null when the box or such a button is
    // missing.
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

void TypeAnswer(QFileDialog* dialog, const QStringList& paths)
{
    // No paths means the dialog is cancelled.
    if (paths.isEmpty()) {
        dialog->reject();
        return;
    }
    const QString folder = QFileInfo(paths.constFirst()).absolutePath();
    QStringList names;
    for (const QString& p : paths) {
        EXPECT_EQ(QFileInfo(p).absolutePath(), folder) << "the answer's paths share one folder";
        names << QFileInfo(p).fileName();
    }
    dialog->setDirectory(folder);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QPushButton* accept = AcceptButton(dialog);
    if (!edit || !accept) {
        ADD_FAILURE() << "the file dialog is not Qt's own widget dialog";
        dialog->reject();
        return;
    }
    // Several names are typed quoted and separated by spaces, the way a multiple selection is
    // entered in the dialog's name field.
    if (names.size() == 1) {
        edit->setText(names.constFirst());
    } else {
        for (QString& n : names)
            n = QLatin1Char('"') + n + QLatin1Char('"');
        edit->setText(names.join(QLatin1Char(' ')));
    }
    // When the dialog will not accept the typed names, the test fails and the dialog is rejected
    // so its loop ends instead of waiting.
    if (!accept->isEnabled()) {
        ADD_FAILURE() << "the dialog refuses " << edit->text().toStdString();
        dialog->reject();
        return;
    }
    accept->click();
}

} // namespace

TFileDialogAnswer::TFileDialogAnswer(QStringList paths)
    : paths_(std::move(paths))
    , poll_(std::make_unique<QTimer>())
{
    // The lambda's context is the timer, so the connection ends when this object and its timer go.
    // Only the first file dialog that becomes the active modal window is answered; other modal
    // windows are ignored and polling goes on.
    QObject::connect(poll_.get(), &QTimer::timeout, poll_.get(), [this] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered_)
            return;
        poll_->stop();
        answered_ = true;
        TypeAnswer(dialog, paths_);
    });
    poll_->start(10);
}

TFileDialogAnswer::~TFileDialogAnswer() = default;

namespace {
std::vector<std::function<void()>>& TestsEndSteps()
{
    // Built on first use, so steps can be added from anywhere in the program, whatever the order
    // of static initialisation.
    static std::vector<std::function<void()>> steps;
    return steps;
}
} // namespace

void AtTestsEnd(std::function<void()> step)
{
    TestsEndSteps().push_back(std::move(step));
}

void RunTestsEndSteps()
{
    // Steps run in the order they were added, then the list is emptied, so a second call does
    // nothing. TestMain calls this after RUN_ALL_TESTS.
    for (const auto& step : TestsEndSteps())
        step();
    TestsEndSteps().clear();
}

void ClickListRow(QListWidget* list, int row)
{
    // A missing row fails the test and returns at once.
    ASSERT_NE(list->item(row), nullptr);
    // Item rectangles are in viewport coordinates, so the events go to the viewport, not to the
    // list.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QWidget* viewport = list->viewport();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    // Press and release are delivered synchronously; processEvents then runs the reactions they
    // queued.
    QApplication::processEvents();
}

void DragWithMouse(QWidget* w, QPointF from, QPointF to)
{
    const auto send = [w](QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    };
    // Press, one move and release, all in w's coordinates and delivered synchronously, with no
    // intermediate positions between from and to.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QStringList HighlightedRows(const QListWidget* list)
{
    QStringList texts;
    // Texts of all selected rows, whether or not they are shown.
    for (const QListWidgetItem* item : list->selectedItems())
        texts << item->text();
    return texts;
}

QStringList RowTexts(const QListWidget* list)
{
    QStringList texts;
    // Texts of all rows in their current order.
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}
