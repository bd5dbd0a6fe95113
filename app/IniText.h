// A small reader of INI text held in memory: sections in brackets, one
// key=value per line. Section and key names are compared without regard to
// case, the first of two equal names counts, and a missing key gives the
// caller's default. Values are taken as they stand (after trimming): commas,
// backslashes and quotes have no meaning, unlike in QSettings' INI format.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class TIniText {
public:
    TIniText() = default;
    explicit TIniText(const QByteArray& text);

    // Reads a regular file of at most maxBytes; false, with the reason, for
    // a missing, unreadable or larger file (the text is then empty).
    bool LoadFile(const QString& file, qint64 maxBytes, QString* error = nullptr);

    bool HasKey(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // A decimal number (or hexadecimal after "$" or "0x") that fits 32 bits;
    // anything else gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;

private:
    struct Entry {
        QString section; // folded to lower case
        QString key;     // folded to lower case
        QString value;
    };
    const Entry* Find(const QString& section, const QString& key) const;

    std::vector<Entry> entries_;
};
