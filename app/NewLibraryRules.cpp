/*
 * Checks and carries out the creation of a new tile library. NewLib_FolderState classifies the
 * chosen folder. NewLib_CheckOK turns the inputs and that state into the next step (refuse, ask to
 * create, or create), adding a question when the folder does not lie directly in the listed
 * folder. NewLib_Create then makes the folders, writes an empty library and its picture, and loads
 * it into EditTilelib, removing what it made when any step fails. The printed size text and the
 * default folder are helpers for the window's fields.
 */
#include "NewLibraryRules.h"

#include "EngineState.h"
#include "LargeObjects.h"
#include "LocaleNumbers.h"
#include "MainWindowCommands.h"
#include "TileLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// Side of the square empty-library picture; half of it is the horizontal centre of each lettered
// line.
constexpr int EmptyPictureSize = 512;
constexpr double MmPerInch = 25.4;

TNewLibStep Refuse(const QString& text, TMsgDlgType type = TMsgDlgType::Error,
                   QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    return {TNewLibStep::Refuse, text, type, buttons, QString()};
}

bool HasSeparator(const QString& s)
{
    return s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('\\'));
}

bool HasControlCharacter(const QString& s)
{
    for (QChar ch : s)
        if (ch.category() == QChar::Other_Control)
            return true;
    return false;
}

bool HasDotDotPart(const QString& path)
{
    // Backslashes become slashes before splitting, so "C:\a\..\b" yields a ".." part, while a part
    // such as "..x" does not match.
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

// The library folder as it is stored: with a trailing separator.
QString RootOf(const QString& folder)
{
    // cleanPath drops a trailing separator except on a bare root, so exactly one is added:
    // "/libs/a" and "/libs/a/" both give "/libs/a/".
    QString root = QDir::cleanPath(folder);
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

// The outermost folder of path that does not exist yet (path itself when
// its parent exists); empty when path exists.
QString FirstMissingFolder(const QString& path)
{
    QString missing;
    QString p = QDir::cleanPath(path);
    // Walks upward until a path exists: for /a/b/c where only /a exists, it returns /a/b. The
    // parent test stops at a root that does not exist.
    while (!QFileInfo::exists(p)) {
        missing = p;
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    return missing;
}

bool MakeFolders(const QString& path, QString* error)
{
    std::error_code ec;
    // create_directories makes every missing parent and reports failure through ec instead of
    // throwing; the isDir test also catches a call that left no folder.
    std::filesystem::create_directories(std::filesystem::path(path.toStdU16String()), ec);
    if (ec || !QFileInfo(path).isDir()) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1: %2")
                         .arg(path, ec ? QString::fromLocal8Bit(ec.message()) : QStringLiteral("it is no folder"));
        return false;
    }
    return true;
}

// Removes what a failed creation made: the whole folder when it made the
// folder, otherwise only the entries it added.
void RemoveMade(const QString& madeTop, const QString& folder)
{
    if (!madeTop.isEmpty()) {
        // madeTop is the outermost folder this creation made, so the recursive removal takes its
        // new parents too, but no folder that existed before.
        QDir(madeTop).removeRecursively();
        return;
    }
    // rmdir removes only empty folders, so a "source" or "ready" that holds files stays.
    for (const char* sub : {"source", "ready"})
        QDir().rmdir(PathCombine(folder, QString::fromLatin1(sub)));
    for (const QString& file : {Tilelib_DatFile(folder), Tilelib_PreviewFile(folder)})
        if (QFileInfo(file).isFile())
            QFile::remove(file);
}

} // namespace

TNewLibFolder NewLib_FolderState(const QString& folder)
{
    const QFileInfo info(folder);
    // A broken symbolic link is not Missing; isDir fails for it, so it is reported as NotAFolder.
    if (!info.exists() && !info.isSymLink())
        return TNewLibFolder::Missing;
    if (!info.isDir())
        return TNewLibFolder::NotAFolder;
    // Hidden and system entries count, so a folder with only hidden files is NotEmpty.
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
               ? TNewLibFolder::Empty
               : TNewLibFolder::NotEmpty;
}

TNewLibStep NewLib_CheckOK(const TNewLibInputs& in, TNewLibFolder state, const QString& listedFolder)
{
    // Only the empty name and the empty folder offer Cancel as well; every other refusal has Ok
    // alone.
    if (in.Name.isEmpty())
        return Refuse(QStringLiteral("Please give your image lib a NAME!"), TMsgDlgType::Error,
                      QMessageBox::Ok | QMessageBox::Cancel);
    // Only ".." itself names another folder; dots inside a name ("My..Lib")
    // are plain characters.
    if (HasSeparator(in.Name) || in.Name == QLatin1String("..") || HasControlCharacter(in.Name))
        return Refuse(QStringLiteral("The name of an image lib cannot hold \"/\", \"\\\" or control characters, nor "
                                     "be \"..\": it becomes part of the folder's name."));
    // The message counts UTF-8 bytes, so 130 two-byte characters are reported as 260.
    if (!decltype(TtileLibCfg::name)::Fits(in.Name))
        return Refuse(QStringLiteral("The name of an image lib is too long: it may have at most 255 bytes, it has %1.")
                          .arg(in.Name.toUtf8().size()));
    if (in.Folder.isEmpty())
        return Refuse(QStringLiteral("Please select a folder to store your image lib!"), TMsgDlgType::Error,
                      QMessageBox::Ok | QMessageBox::Cancel);
    if (QDir::isRelativePath(in.Folder) || HasDotDotPart(in.Folder) || HasControlCharacter(in.Folder))
        return Refuse(QStringLiteral("Please give the folder as a full path without \"..\" (or choose it with "
                                     "\"Select...\")."));
    // Measured with the trailing separator the record stores, so the cleaned path itself gets one
    // byte less than the record.
    if (!TShortString<255>::Fits(RootOf(in.Folder)))
        return Refuse(QStringLiteral("The folder's path is too long for an image lib: it may have at most 254 "
                                     "bytes."));
    // The negated PPI test also rejects NaN.
    if (in.Width <= 0 || in.Height <= 0 || !(in.PPI > 0))
        return Refuse(QStringLiteral("The width, the height and the PPI of the image lib must be more than 0."));
    // The folder's state is judged only after every input check has passed.
    TNewLibStep step;
    switch (state) {
    case TNewLibFolder::NotAFolder:
        return Refuse(QStringLiteral("%1 is a file, not a folder. Please select an empty folder.").arg(in.Folder));
    case TNewLibFolder::NotEmpty:
        return Refuse(QStringLiteral("The folder is not empty, Please select an empty folder"), TMsgDlgType::Warning);
    case TNewLibFolder::Missing:
        step = {TNewLibStep::AskCreate, QStringLiteral("The folder does not exists, create?"),
                TMsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No, QString()};
        break;
    case TNewLibFolder::Empty:
        step = {TNewLibStep::Create, QString(), TMsgDlgType::Information, QMessageBox::Ok, QString()};
        break;
    }
    // Both sides are cleaned: "/libs/new/" has the parent "/libs" and matches a listed "/libs/",
    // while "/libs/x/new" gets the question.
    const QString parent = QFileInfo(QDir::cleanPath(in.Folder)).path();
    if (QDir::cleanPath(parent) != QDir::cleanPath(listedFolder))
        step.OutsideQuestion =
            QStringLiteral("The library lists show the libraries in %1 only: a library in another folder is not listed "
                           "and can be edited only now. Create it there anyway?")
                .arg(QDir::toNativeSeparators(QDir::cleanPath(listedFolder)));
    return step;
}

QString NewLib_DefaultFolder(const QString& parent, const QString& name, const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    const QString stamp =
        QStringLiteral("%1-%2-%3-%4-%5-%6").arg(d.year()).arg(d.month()).arg(d.day()).arg(t.hour()).arg(t.minute()).arg(
            t.second());
    return PathCombine(parent, name + stamp);
}

QString NewLib_PrintedSizeText(int width, int height, double ppi)
{
    const QString head = QStringLiteral("Printed Cell Size :");
    if (!(ppi > 0))
        return head + QStringLiteral(" - (the PPI must be more than 0)");
    // For 300 x 200 pixels at 150 PPI: 2.00 x 1.33 inch, or 50.80 x 33.87 mm.
    const double w = width / ppi;
    const double h = height / ppi;
    return head + FormatLocaleFloat(w, 2, 2) + QStringLiteral(" x ") + FormatLocaleFloat(h, 2, 2) +
           QStringLiteral(" Inch") + QStringLiteral("  or  ") + FormatLocaleFloat(MmPerInch * w, 2, 2) +
           QStringLiteral(" x ") + FormatLocaleFloat(MmPerInch * h, 2, 2) + QStringLiteral(" mm");
}

QImage NewLib_EmptyLibraryPicture()
{
    QImage img(EmptyPictureSize, EmptyPictureSize, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // QFont substitutes another family when this one is absent; the cursive hint steers that
    // choice.
    QFont font(QStringLiteral("Z003"));
    font.setStyleHint(QFont::Cursive);
    font.setItalic(true);
    font.setPixelSize(92);
    const QColor ink(0x6F, 0xB5, 0xE8);
    const QPen stroke(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const char* const words[] = {"EMPTY", "IMAGE", "LIBRARY"};
    // Each letter leans and sits a little differently, as written by hand.
    const double lean[] = {-4, 3, -2, 5, -3, 2, -5, 4};
    const double lift[] = {3, -4, 2, -2, 5, -3, 1, -5};
    int k = 0;
    for (int line = 0; line < 3; ++line) {
        QPainterPath word;
        const QString text = QString::fromLatin1(words[line]);
        double x = 0;
        QList<QPainterPath> letters;
        for (QChar ch : text) {
            QPainterPath letter;
            letter.addText(0, 0, font, QString(ch));
            const QRectF box = letter.boundingRect();
            QTransform turn;
            // Each letter turns about its own horizontal centre on the baseline: centred at the
            // origin, rotated, then moved to x and lifted.
            turn.translate(x + box.center().x(), lift[k % 8]);
            turn.rotate(lean[k % 8]);
            turn.translate(-box.center().x(), 0);
            word.addPath(turn.map(letter));
            // 8 pixels between letters, measured from the unrotated bounds.
            x += box.width() + 8;
            ++k;
        }
        const QRectF box = word.boundingRect();
        // The scale only shrinks: a word wider than 440 pixels is fitted within 36-pixel margins,
        // and narrower words keep the 92-pixel size.
        const double scale = std::min(1.0, 440.0 / box.width());
        QTransform place;
        // Lines are centred at heights 130, 260 and 390.
        place.translate(EmptyPictureSize / 2.0, 130 + 130 * line);
        place.scale(scale, scale);
        place.translate(-box.center().x(), -box.center().y());
        const QPainterPath placed = place.map(word);
        p.fillPath(placed, ink);
        // The round-capped stroke over the fill thickens the letters by the pen width.
        p.strokePath(placed, stroke);
    }
    return img;
}

bool NewLib_Create(const TNewLibInputs& in, bool createFolder, QString* error)
{
    // The cleaned path is used throughout, so the stored root and every file path agree.
    const QString folder = QDir::cleanPath(in.Folder);
    QString why;
    QString madeTop;
    if (createFolder) {
        // Taken before anything is made; empty when the folder already exists, and RemoveMade then
        // deletes only the entries this call adds.
        madeTop = FirstMissingFolder(folder);
        if (!MakeFolders(folder, &why)) {
            // A partial create_directories may have left new parents, which madeTop covers.
            RemoveMade(madeTop, folder);
            if (error)
                *error = why;
            return false;
        }
    }
    // why is captured by reference, so the reported reason is that of the step that failed.
    const auto fail = [&] {
        RemoveMade(madeTop, folder);
        if (error)
            *error = why;
        return false;
    };
    for (const char* sub : {"source", "ready"})
        if (!MakeFolders(PathCombine(folder, QString::fromLatin1(sub)), &why))
            return fail();

    // Built apart and read back into EditTilelib only once all is written,
    // so that a failure leaves the library being edited as it was.
    const TZeroedLargePtr<TTilelib> lib(NewZeroedLarge<TTilelib>());
    lib->emptytilelib();
    TtileLibCfg& c = lib->cfg;
    c.Rootpath.assign(RootOf(folder));
    c.name.assign(in.Name);
    c.widthPx = in.Width;
    c.heightPx = in.Height;
    c.SizeUnit = 1;
    c.DPI = static_cast<float>(in.PPI);
    // The printed size in inch, as in NewLib_PrintedSizeText: 300 pixels at 150 DPI give 2.0.
    c.Widthf = static_cast<float>(c.widthPx / c.DPI);
    c.Heightf = static_cast<float>(c.heightPx / c.DPI);
    // Short-circuited in order: the library file, then the picture, then the load, so EditTilelib
    // is touched only after both files were written.
    if (!lib->SaveTilelib(&why) || !SavePictureFile(NewLib_EmptyLibraryPicture(), Tilelib_PreviewFile(folder), &why) ||
        !EditTilelib->LoadTilelib(Tilelib_DatFile(folder), &why))
        return fail();
    return true;
}
