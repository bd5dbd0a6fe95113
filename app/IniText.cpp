/*
 * The INI text is split on any line-break style into a flat list of entries in file order, each
 * holding a section, key and value, with section and key folded to lower case. Find walks the list
 * and returns the first match, so an earlier duplicate hides a later one. LoadFile checks the
 * file's size before and after reading, then rebuilds the object from the text. ReadInteger
 * accepts one optional sign, an optional hexadecimal prefix and the digits, and falls back to the
 * default otherwise.
 */
#include "IniText.h"

#include "SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

TIniText::TIniText(const QByteArray& text)
{
    // The expression is static, so it is built only once.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = QString::fromUtf8(text).split(lineBreak);
    QString section;
    bool inSection = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Only whole lines are comments: a ';' or '#' after a key stays part of the value.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // A header without "]", such as "[abc", turns sections off, and the keys below it are
            // ignored until the next valid header.
            inSection = close > 0;
            section = inSection ? line.mid(1, close - 1).trimmed().toLower() : QString();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Keys outside every section and lines without "=" mean nothing.
        if (!inSection || eq <= 0)
            continue;
        // The line is split at its first "=", so "a=b=c" gives key "a" the value "b=c"; a line
        // "=x" with an empty key was skipped above.
        entries_.push_back({section, line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed()});
    }
}

bool TIniText::LoadFile(const QString& file, qint64 maxBytes, QString* error)
{
    // The entries are cleared first, so every failure below leaves the object empty.
    entries_.clear();
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(file);
    if (!info.isFile())
        return fail(QStringLiteral("%1 does not exist.").arg(file));
    if (info.size() > maxBytes)
        return fail(QStringLiteral("%1 is larger than %2 bytes.").arg(file).arg(maxBytes));
    QFile f;
    QString reason;
    if (!SafeFile_OpenRegular(f, file, &reason))
        return fail(reason);
    // Read one byte past the limit: the file may have grown since it was looked at.
    const QByteArray text = f.read(maxBytes + 1);
    if (text.size() > maxBytes)
        return fail(QStringLiteral("%1 is larger than %2 bytes.").arg(file).arg(maxBytes));
    *this = TIniText(text);
    return true;
}

const TIniText::Entry* TIniText::Find(const QString& section, const QString& key) const
{
    const QString s = section.toLower();
    const QString k = key.toLower();
    for (const Entry& e : entries_)
        if (e.section == s && e.key == k)
            return &e;
    return nullptr;
}

bool TIniText::HasKey(const QString& section, const QString& key) const
{
    return Find(section, key) != nullptr;
}

QString TIniText::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Entry* e = Find(section, key);
    return e ? e->value : def;
}

int TIniText::ReadInteger(const QString& section, const QString& key, int def) const
{
    const Entry* e = Find(section, key);
    if (!e)
        return def;
    QString text = e->value;
    int base = 10;
    bool negative = false;
    // Only one sign is taken off: for "--5", the rest "-5" fails the check below and gives def.
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text = text.mid(1);
    }
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    }
    // Signs and blanks inside the digits are not numbers.
    if (text.isEmpty() || !text.at(0).isLetterOrNumber())
        return def;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, base);
    const qlonglong value = negative ? -v : v;
    // The range is checked on the 64-bit value, so "4294967295" gives def instead of wrapping to a
    // negative number.
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return def;
    return static_cast<int>(value);
}
