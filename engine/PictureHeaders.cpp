#include "PictureHeaders.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <climits>

namespace {

// Bytes of the device at explicit offsets, read a block at a time. A device
// that cannot seek shows only what it can peek at.
class TDeviceBytes {
public:
    explicit TDeviceBytes(QIODevice& device)
        : device_(device)
        , start_(device.pos())
    {
        if (device.isSequential())
            block_ = device.peek(PeekWindow);
    }
    ~TDeviceBytes()
    {
        if (!device_.isSequential())
            device_.seek(start_);
    }
    TDeviceBytes(const TDeviceBytes&) = delete;
    TDeviceBytes& operator=(const TDeviceBytes&) = delete;

    // n bytes at offset from the start; fewer (or none) where the device ends.
    QByteArray At(qint64 offset, qint64 n)
    {
        if (offset < 0 || n <= 0 || !Load(offset, n))
            return {};
        return block_.mid(offset - blockAt_, n);
    }

    // One byte at offset, or -1 where the device ends.
    int Byte(qint64 offset)
    {
        if (offset < 0 || !Load(offset, 1) || offset - blockAt_ >= block_.size())
            return -1;
        return uchar(block_[offset - blockAt_]);
    }

private:
    // The block holds offset (and n bytes from it where the device has them).
    bool Load(qint64 offset, qint64 n)
    {
        if (offset >= blockAt_ && offset + n <= blockAt_ + block_.size())
            return true;
        if (device_.isSequential())
            return offset < block_.size();
        if (!device_.seek(start_ + offset))
            return false;
        block_ = device_.read(std::max<qint64>(n, BlockSize));
        blockAt_ = offset;
        return !block_.isEmpty();
    }

    static constexpr qint64 PeekWindow = 1 << 20;
    static constexpr qint64 BlockSize = 1 << 16;
    QIODevice& device_;
    const qint64 start_;
    QByteArray block_;
    qint64 blockAt_ = 0;
};

quint16 Little16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint16 Big16(const QByteArray& b, int at)
{
    return qFromBigEndian<quint16>(b.constData() + at);
}

int ClampedInt(qint64 v)
{
    return int(std::clamp<qint64>(v, 0, INT_MAX));
}

qint64 CeilDiv(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

// The JPEG decoder keeps the coefficients of the whole picture (64 of two
// bytes a block of every component, in whole sampling units) when the
// picture comes in more than one scan; the blocks are those of the stored
// picture whatever size it is decoded at.
void ReadJpeg(TDeviceBytes& bytes, TPictureHeader& h)
{
    struct Component {
        int hs, vs;
    };
    Component components[10];
    int count = 0;
    int width = 0, height = 0;
    bool progressive = false;
    qint64 at = 2;
    // Enough for any file the readers open; a chain of markers longer than
    // that is no picture.
    for (int segment = 0; segment < 100000; ++segment) {
        const QByteArray head = bytes.At(at, 4);
        if (head.size() < 2 || uchar(head[0]) != 0xFF)
            return;
        const int marker = uchar(head[1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || head.size() < 4)
            return;
        const int length = Big16(head, 2);
        if (length < 2)
            return;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            const QByteArray f = bytes.At(at + 4, length - 2);
            if (f.size() < 6 || f.size() < 6 + 3 * uchar(f[5]))
                return;
            height = Big16(f, 1);
            width = Big16(f, 3);
            count = uchar(f[5]);
            if (count < 1 || count > 10)
                return;
            for (int c = 0; c < count; ++c) {
                const int sampling = uchar(f[6 + 3 * c + 1]);
                components[c] = {sampling >> 4, sampling & 15};
                // The decoder refuses other factors before it allocates.
                if (components[c].hs < 1 || components[c].hs > 4 || components[c].vs < 1 || components[c].vs > 4)
                    return;
            }
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            h.frameFound = width > 0 && height > 0;
        } else if (marker == 0xDA) {
            if (!h.frameFound)
                return;
            const int inScan = bytes.Byte(at + 4);
            if (inScan < 1)
                return;
            if (!progressive && inScan >= count)
                return; // one scan of all components: decoded row by row
            int hmax = 1, vmax = 1;
            for (int c = 0; c < count; ++c) {
                hmax = std::max(hmax, components[c].hs);
                vmax = std::max(vmax, components[c].vs);
            }
            for (int c = 0; c < count; ++c) {
                const Component& k = components[c];
                const qint64 across = CeilDiv(CeilDiv(qint64(width) * k.hs, hmax * 8), k.hs) * k.hs;
                const qint64 down = CeilDiv(CeilDiv(qint64(height) * k.vs, vmax * 8), k.vs) * k.vs;
                h.heldBytes += across * down * 64 * 2;
            }
            return;
        }
        at += 2 + length;
    }
}

// The GIF decoder paints the first frame onto the logical screen, which it
// believes unless the screen is more than ten times the frame and larger than
// 16384 pixels a side; a frame that asks for the area under it to be
// restored is copied aside first.
void ReadGif(TDeviceBytes& bytes, TPictureHeader& h)
{
    const QByteArray screen = bytes.At(6, 7);
    if (screen.size() < 7)
        return;
    int width = Little16(screen, 0);
    int height = Little16(screen, 2);
    const int flags = uchar(screen[4]);
    qint64 at = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
    int disposal = 0;
    for (int block = 0; block < 100000; ++block) {
        const int introducer = bytes.Byte(at);
        if (introducer == 0x21) {
            const int label = bytes.Byte(at + 1);
            at += 2;
            if (label == 0xF9 && bytes.Byte(at) >= 1) {
                const int bits = (bytes.Byte(at + 1) >> 2) & 7;
                disposal = bits <= 3 ? bits : 0;
            }
            // Sub-blocks up to the empty one.
            for (int n = bytes.Byte(at); n > 0; n = bytes.Byte(at))
                at += n + 1;
            if (bytes.Byte(at) != 0)
                return;
            ++at;
        } else if (introducer == 0x2C) {
            const QByteArray d = bytes.At(at + 1, 9);
            if (d.size() < 9)
                return;
            const int left = Little16(d, 0), top = Little16(d, 2);
            const int frameWidth = Little16(d, 4), frameHeight = Little16(d, 6);
            if (width / 10 > std::max(frameWidth, 16384))
                width = -1;
            if (height / 10 > std::max(frameHeight, 16384))
                height = -1;
            if (width <= 0)
                width = left + frameWidth;
            if (height <= 0)
                height = top + frameHeight;
            if (width <= 0 || height <= 0)
                return;
            h.size = QSize(width, height);
            h.bytesPerPixel = 4;
            if (disposal == 3)
                h.heldBytes = qint64(std::min(frameWidth, width)) * std::min(frameHeight, height) * 4;
            return;
        } else {
            return; // the end, or no picture
        }
    }
}

// The icon read is the directory's first; a PNG stored for it is decoded
// whole (16 bits a channel at 8 bytes a pixel); a bitmap is decoded at the
// directory's size, or at its own where the directory says 0, and given its
// mask in a converted copy.
void ReadIcon(TDeviceBytes& bytes, TPictureHeader& h)
{
    const QByteArray entry = bytes.At(6, 16);
    if (entry.size() < 16)
        return;
    const int dirWidth = uchar(entry[0]);
    const int dirHeight = uchar(entry[1]);
    const qint64 offset = qFromLittleEndian<quint32>(entry.constData() + 12);
    const QByteArray start = bytes.At(offset, 29);
    if (start.startsWith("\x89PNG\r\n\x1A\n")) {
        if (start.size() < 29 || start.mid(12, 4) != "IHDR")
            return;
        const int width = ClampedInt(qFromBigEndian<quint32>(start.constData() + 16));
        const int height = ClampedInt(qFromBigEndian<quint32>(start.constData() + 20));
        if (width < 1 || height < 1)
            return;
        h.size = QSize(width, height);
        h.bytesPerPixel = uchar(start[24]) == 16 ? 8 : 4;
        return;
    }
    if (start.size() < 12)
        return;
    const int width = dirWidth ? dirWidth : ClampedInt(qFromLittleEndian<qint32>(start.constData() + 4));
    const int height = dirHeight ? dirHeight : ClampedInt(qFromLittleEndian<qint32>(start.constData() + 8) / 2);
    if (width < 1 || height < 1)
        return;
    h.size = QSize(width, height);
    h.bytesPerPixel = 4;
    h.heldBytes = qint64(width) * height * 4;
}

} // namespace

TPictureHeader PictureHeader_Read(QIODevice& device)
{
    TPictureHeader h;
    TDeviceBytes bytes(device);
    const QByteArray magic = bytes.At(0, 8);
    if (magic.startsWith("\xFF\xD8\xFF")) {
        h.kind = TPictureKind::Jpeg;
        ReadJpeg(bytes, h);
    } else if (magic.startsWith("GIF87a") || magic.startsWith("GIF89a")) {
        h.kind = TPictureKind::Gif;
        ReadGif(bytes, h);
    } else if (magic.size() >= 6 && magic.startsWith(QByteArray("\0\0", 2)) && (magic[2] == 1 || magic[2] == 2) &&
               magic[3] == 0 && Little16(magic, 4) > 0) {
        h.kind = TPictureKind::Icon;
        ReadIcon(bytes, h);
    } else if (magic.startsWith("\x8AMNG\r\n\x1A\n")) {
        h.kind = TPictureKind::Mng;
    } else if (magic.size() >= 6 && magic.startsWith("BM")) {
        h.kind = TPictureKind::Bmp;
        h.statedFileBytes = qFromLittleEndian<quint32>(magic.constData() + 2);
    }
    return h;
}
