/*
 * Plans how chosen photos enter a tile library and tracks the file changes an editing session
 * makes. Tilelib_PlanImport checks each photo in turn against two name sets: the exact stored tile
 * names decide skips, and keys built by NameKey decide renames, so that no two files collide on
 * the folder's file system. Tilelib_ImportReport turns the plan's skips and the import's failures
 * into a single message. TLibraryChanges expects KeepPicture before a picture is overwritten and
 * ImportDone after an import; Undo then restores the recorded files, and Clear drops the record
 * once the edits are saved.
 */
#include "LibraryEditPolicy.h"

#include "EngineState.h"
#include "SafeFiles.h"
#include "TileLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// Longest extension kept when a name is shortened.
constexpr int MaxKeptSuffix = 16;

// A name as the file system tells names apart.
QString NameKey(const QString& name, Qt::CaseSensitivity cs)
{
    // A case-sensitive file system keeps names as they are. Otherwise names are NFC-composed and
    // case-folded, so "Photo.JPG" and "photo.jpg" share one key, and so do a composed and a
    // decomposed accent.
    if (cs == Qt::CaseSensitive)
        return name;
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool FitsTileName(const QString& name)
{
    return TShortString<255>::Fits(name);
}

// Cuts whole characters off the end of stem until stem + tail fits a tile name.
QString FitWithTail(QString stem, const QString& tail)
{
    // If the stem runs out, the tail is returned on its own.
    while (!stem.isEmpty() && !FitsTileName(stem + tail)) {
        stem.chop(1);
        // If the character left at the end is a high surrogate, the character just removed was its
        // low half, so both go and no half pair is left.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + tail;
}

// The extension with its dot ("" when the name has none worth keeping).
QString SuffixWithDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 (".hidden") or no dot gives no extension. An extension of more than 16
    // characters, dot included, is not kept: "a.jpeg" gives 6 - 1 = 5, so ".jpeg" is kept.
    if (dot <= 0 || name.size() - dot > MaxKeptSuffix)
        return {};
    return name.mid(dot);
}

QString StemOf(const QString& name)
{
    return name.left(name.size() - SuffixWithDot(name).size());
}

// The name a tile can store: cut to the tile name's room, keeping the extension.
QString StorableName(const QString& name)
{
    if (FitsTileName(name))
        return name;
    return FitWithTail(StemOf(name), SuffixWithDot(name));
}

// The first "stem (n).ext" that no key in taken names.
QString FreeName(const QString& name, const QSet<QString>& taken, Qt::CaseSensitivity cs)
{
    const QString stem = StemOf(name);
    const QString suffix = SuffixWithDot(name);
    // Numbering starts at 2. For example, with "beach.jpg" taken, the first candidate is "beach
    // (2).jpg". Each n gives a different tail, so a free name turns up once n passes every taken
    // key.
    for (int n = 2;; ++n) {
        const QString candidate = FitWithTail(stem, QStringLiteral(" (%1)").arg(n) + suffix);
        if (!taken.contains(NameKey(candidate, cs)))
            return candidate;
    }
}

QString FileNameOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // fileName() is empty when the path ends in a separator, so the whole path is shown instead.
    return name.isEmpty() ? path : name;
}

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

Qt::CaseSensitivity Tilelib_NameCase(const QString& folder)
{
    // When the probe file cannot be created, for example in a folder that cannot be written, the
    // check falls back to case-insensitive.
    QTemporaryFile probe(PathCombine(folder, QStringLiteral(".case-probe-XXXXXX")));
    if (!probe.open())
        return Qt::CaseInsensitive;
    const QFileInfo info(probe.fileName());
    QString swapped = info.fileName();
    // Each letter of the generated name is flipped to the other case. If the flipped path also
    // exists, the file system ignored the case. The probe is removed when it goes out of scope.
    for (QChar& ch : swapped)
        ch = ch.isUpper() ? ch.toLower() : ch.toUpper();
    return QFileInfo::exists(PathCombine(info.path(), swapped)) ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

QStringList Tilelib_FolderFileNames(const QString& root)
{
    QStringList names;
    // Folders, hidden and system entries are listed as well, so any name in use blocks a new tile
    // name.
    for (const char* sub : {"source", "ready"})
        names += QDir(PathCombine(root, QString::fromLatin1(sub)))
                     .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return names;
}

TImportPlan Tilelib_PlanImport(const TTilelib& lib, const QStringList& photos, const QStringList& filesInFolder,
                               Qt::CaseSensitivity cs)
{
    TImportPlan plan;
    // The count is clamped so a corrupt Count never indexes past the items array.
    const int count = std::clamp<int>(lib.Count, 0, TileCapacity);
    const int free = TileCapacity - count;
    QSet<QString> tileNames; // exactly as stored
    QSet<QString> taken;     // as the file system compares
    for (int i = 0; i < count; ++i) {
        const QString name = lib.items[i].filename.str();
        tileNames.insert(name);
        taken.insert(NameKey(name, cs));
    }
    for (const QString& file : filesInFolder)
        taken.insert(NameKey(file, cs));
    QSet<QString> chosenNames; // photos' own names, exactly, earlier in the list

    for (const QString& photo : photos) {
        const QString own = QFileInfo(photo).fileName();
        if (!Tilelib_IsPlainFileName(own)) {
            plan.Skipped.append({photo, QStringLiteral("not a photo file")});
            continue;
        }
        const QString name = StorableName(own);
        // Skips compare the shortened name exactly; renames (below) compare file-system keys.
        if (tileNames.contains(name)) {
            plan.Skipped.append({photo, QStringLiteral("a tile of this name is in the library already")});
            continue;
        }
        if (chosenNames.contains(name)) {
            plan.Skipped.append({photo, QStringLiteral("a photo of the same name was chosen before it")});
            continue;
        }
        // The capacity test comes after the duplicate tests, so a duplicate is reported as a
        // duplicate even when the library is full.
        if (plan.Photos.size() >= free) {
            plan.Skipped.append(
                {photo, QStringLiteral("the library is full (it holds at most %1 tiles)").arg(TileCapacity)});
            continue;
        }
        // The storable name is recorded, not the renamed tileName, so a later photo with the same
        // own name is skipped.
        chosenNames.insert(name);
        const QString tileName = taken.contains(NameKey(name, cs)) ? FreeName(name, taken, cs) : name;
        // The chosen name's key is added so that later photos in the list avoid it too.
        taken.insert(NameKey(tileName, cs));
        plan.Photos.append(photo);
        plan.TileNames.append(tileName);
    }
    return plan;
}

QString Tilelib_ImportReport(const QList<TImportSkip>& skipped, const QStringList& failures, int chosen,
                             int maxLines)
{
    const qsizetype missing = skipped.size() + failures.size();
    if (missing == 0)
        return {};
    QString text;
    // For example, with 5 photos chosen, 2 skipped for one reason and 1 failed, the heading reads
    // "3 of the 5 chosen photos were not added:".
    if (missing >= chosen)
        text = chosen == 1 ? QStringLiteral("The chosen photo was not added:")
                           : QStringLiteral("None of the %1 chosen photos was added:").arg(chosen);
    else if (missing == 1)
        text = QStringLiteral("1 of the %1 chosen photos was not added:").arg(chosen);
    else
        text = QStringLiteral("%1 of the %2 chosen photos were not added:").arg(missing).arg(chosen);

    // Skips of one reason make one line; failures carry reasons of their own.
    QStringList reasons;
    QList<QStringList> names;
    for (const TImportSkip& s : skipped) {
        qsizetype k = reasons.indexOf(s.Reason);
        if (k < 0) {
            reasons.append(s.Reason);
            names.append(QStringList());
            k = reasons.size() - 1;
        }
        names[k].append(FileNameOf(s.Photo));
    }
    QStringList lines;
    constexpr int NamesPerLine = 3;
    for (qsizetype k = 0; k < reasons.size(); ++k) {
        // If one reason has 5 photos, the line names the first three and then adds " and 2 more".
        QString who = names[k].mid(0, NamesPerLine).join(QStringLiteral(", "));
        if (names[k].size() > NamesPerLine)
            who += QStringLiteral(" and %1 more").arg(names[k].size() - NamesPerLine);
        lines.append(who + QStringLiteral(": ") + reasons[k]);
    }
    lines += failures;
    // A maxLines of zero or less still shows one line.
    const int shown = std::max(1, maxLines);
    for (qsizetype i = 0; i < lines.size() && i < shown; ++i)
        text += QLatin1Char('\n') + lines[i];
    if (lines.size() > shown)
        text += QStringLiteral("\n... and %1 more.").arg(lines.size() - shown);
    return text;
}

void TLibraryChanges::ImportDone(const TTilelib& lib, int firstNew, const QStringList& plannedNames)
{
    const QString root = lib.cfg.Rootpath.str();
    // Without a root no tile path can be formed, so nothing is remembered or removed.
    if (root.isEmpty())
        return;
    QSet<QString> added;
    for (int i = std::max(0, firstNew); i < lib.Count && i < TileCapacity; ++i)
        added.insert(lib.items[i].filename.str());
    for (const QString& name : plannedNames) {
        // A name is only joined into a path if Tilelib_IsPlainFileName accepts it.
        if (!Tilelib_IsPlainFileName(name))
            continue;
        for (const char* sub : {"source", "ready"}) {
            const QString path = Tilelib_TileFile(root, QString::fromLatin1(sub), name);
            // Both the source and ready paths of each new tile are recorded, whether or not the
            // files exist; Undo removes only those that exist.
            if (added.contains(name))
                imported_.append(path);
            else if (QFileInfo(path).isFile())
                // The plan chose only names no file had, so this file is the import's own.
                QFile::remove(path);
        }
    }
}

bool TLibraryChanges::KeepPicture(const QString& path, QString* error)
{
    // Only the first call records bytes, so Undo goes back to the picture as it was before its
    // first replacement.
    if (pictures_.count(path))
        return true;
    KeptPicture kept;
    // If the picture does not exist yet, Existed stays false and Undo deletes whatever was written
    // there.
    if (QFileInfo::exists(path)) {
        QFile f;
        if (!SafeFile_OpenRegular(f, path, error))
            return false;
        kept.Bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return Fail(error, QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
        kept.Existed = true;
    }
    pictures_[path] = kept;
    return true;
}

bool TLibraryChanges::Undo(QString* error)
{
    QStringList problems;
    // Each file is attempted even after an earlier failure; the problems are gathered into one
    // message.
    for (const auto& [path, kept] : pictures_) {
        if (!kept.Existed) {
            QFile::remove(path);
            continue;
        }
        QString why;
        if (!SafeFile_WriteBytes(path, kept.Bytes, &why))
            problems.append(QStringLiteral("Cannot put back %1: %2").arg(path, why));
    }
    for (const QString& path : imported_) {
        QFile f(path);
        if (f.exists() && !f.remove())
            problems.append(QStringLiteral("Cannot remove %1: %2").arg(path, f.errorString()));
    }
    // The record is cleared even when problems occurred, so a second Undo does nothing.
    Clear();
    if (!problems.isEmpty())
        return Fail(error, problems.join(QLatin1Char('\n')));
    return true;
}

void TLibraryChanges::Clear()
{
    imported_.clear();
    pictures_.clear();
}

bool Tilelib_IsReadOnlyFolder(const QString& folder)
{
    // Both paths are made absolute and cleaned before comparing. The '/' suffix keeps a sibling
    // folder such as ".../tilelibs2" from matching ".../tilelibs".
    const QString lib = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!DataTilelibsDir.isEmpty()) {
        const QString data = QDir::cleanPath(QFileInfo(DataTilelibsDir).absoluteFilePath());
        if (lib == data || lib.startsWith(data + QLatin1Char('/')))
            return true;
    }
    const QFileInfo dat(Tilelib_DatFile(lib));
    // A missing dat file does not make the library read-only; only an existing one that cannot be
    // written does.
    return !QFileInfo(lib).isWritable() || (dat.exists() && !dat.isWritable());
}
