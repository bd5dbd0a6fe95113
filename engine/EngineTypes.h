// Small value types shared by the whole engine: single-precision points and
// rectangles, packed colours and fixed-size short strings.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>

// A 32-bit colour: alpha in bits 24..31, red 16..23, green 8..15, blue 0..7.
using TAlphaColor = uint32_t;

// A member that keeps an object of tens of megabytes from being copied by
// mistake while the object stays an aggregate.
struct TNoCopy {
    TNoCopy() = default;
    TNoCopy(const TNoCopy&) = delete;
    TNoCopy& operator=(const TNoCopy&) = delete;
};

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TPointF {
    float X = 0;
    float Y = 0;
    bool operator==(const TPointF&) const = default;
    QPointF toQPointF() const { return QPointF(X, Y); }
};

struct TRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    TPointF CenterPoint() const { return {Left + Width() / 2, Top + Height() / 2}; }
    bool IsEmpty() const { return !(Right > Left) || !(Bottom > Top); }
    // Half-open containment: a point on Right or Bottom is outside.
    bool Contains(TPointF p) const { return Left <= p.X && p.X < Right && Top <= p.Y && p.Y < Bottom; }
    TRectF Offset(float dx, float dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    bool operator==(const TRectF&) const = default;
    QRectF toQRectF() const { return QRectF(QPointF(Left, Top), QPointF(Right, Bottom)); }
};

// The intersection of two rectangles; the empty rectangle (0, 0, 0, 0) when
// they do not overlap.
TRectF Rect_Intersect(const TRectF& a, const TRectF& b);

// A length byte followed by at most N bytes of UTF-8 text, the in-memory form
// of the fixed string slots of the project and library files. The bytes beyond
// the length are kept so that a file read and written again is unchanged.
template <int N>
struct TShortString {
    uint8_t Len = 0;
    std::array<char, N> Text{};

    static constexpr int Capacity = N;

    QString str() const { return QString::fromUtf8(Text.data(), Len); }
    QByteArray bytes() const { return QByteArray(Text.data(), Len); }

    // Stores s as UTF-8, cut to at most N bytes without splitting a character.
    void assign(const QString& s)
    {
        QByteArray u = s.toUtf8();
        int n = static_cast<int>(u.size());
        if (n > N) {
            n = N;
            // Step back over UTF-8 continuation bytes so no character is split.
            while (n > 0 && (static_cast<unsigned char>(u[n]) & 0xC0) == 0x80)
                --n;
        }
        Text.fill(0);
        std::memcpy(Text.data(), u.constData(), static_cast<size_t>(n));
        Len = static_cast<uint8_t>(n);
    }
    // True when s fits the slot without being cut.
    static bool Fits(const QString& s) { return s.toUtf8().size() <= N; }

    bool operator==(const TShortString&) const = default;
};
