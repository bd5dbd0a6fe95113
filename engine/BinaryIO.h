// Little-endian reading and writing of fixed byte layouts at explicit offsets.
// Writers fill a zeroed buffer, so padding and unused string bytes are zero;
// readers never read past the end of their buffer.
#pragma once

#include "EngineTypes.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstring>

class ByteWriter {
public:
    // Writes into data[base ...]; the caller sizes data beforehand.
    ByteWriter(char* data, qsizetype base = 0)
        : p_(data + base)
    {
    }

    void I32(qsizetype off, int32_t v) { qToLittleEndian<int32_t>(v, p_ + off); }
    void U32(qsizetype off, uint32_t v) { qToLittleEndian<uint32_t>(v, p_ + off); }
    void U8(qsizetype off, uint8_t v) { p_[off] = static_cast<char>(v); }
    void Bool(qsizetype off, bool v) { p_[off] = v ? 1 : 0; }
    void F32(qsizetype off, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(off, bits);
    }
    void F64(qsizetype off, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        qToLittleEndian<uint64_t>(bits, p_ + off);
    }
    template <int N>
    void Str(qsizetype off, const TShortString<N>& s)
    {
        U8(off, s.Len);
        std::memcpy(p_ + off + 1, s.Text.data(), N);
    }
    void Rect(qsizetype off, const TRectF& r)
    {
        F32(off, r.Left);
        F32(off + 4, r.Top);
        F32(off + 8, r.Right);
        F32(off + 12, r.Bottom);
    }
    void Point(qsizetype off, const TPointF& p)
    {
        F32(off, p.X);
        F32(off + 4, p.Y);
    }

private:
    char* p_;
};

class ByteReader {
public:
    ByteReader(const char* data, qsizetype base = 0)
        : p_(data + base)
    {
    }

    int32_t I32(qsizetype off) const { return qFromLittleEndian<int32_t>(p_ + off); }
    uint32_t U32(qsizetype off) const { return qFromLittleEndian<uint32_t>(p_ + off); }
    uint8_t U8(qsizetype off) const { return static_cast<uint8_t>(p_[off]); }
    bool Bool(qsizetype off) const { return p_[off] != 0; }
    float F32(qsizetype off) const
    {
        uint32_t bits = U32(off);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double F64(qsizetype off) const
    {
        uint64_t bits = qFromLittleEndian<uint64_t>(p_ + off);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // A short string slot; a stored length beyond the slot is cut to it.
    template <int N>
    void Str(qsizetype off, TShortString<N>& s) const
    {
        uint8_t len = U8(off);
        s.Len = len > N ? static_cast<uint8_t>(N) : len;
        std::memcpy(s.Text.data(), p_ + off + 1, N);
    }
    TRectF Rect(qsizetype off) const { return {F32(off), F32(off + 4), F32(off + 8), F32(off + 12)}; }
    TPointF Point(qsizetype off) const { return {F32(off), F32(off + 4)}; }

private:
    const char* p_;
};
