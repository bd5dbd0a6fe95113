// A tile library: a folder of prepared photos with their colour statistics,
// held in memory by TTilelib and stored as "imagelib.dat".
#pragma once

#include "Colors.h"
#include "EngineTypes.h"
#include "Progress.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

class QIODevice;

constexpr int TileCapacity = 2049;
constexpr int TileLibCfgSize = 796;
constexpr int TileRecordSize = 32556;
constexpr int TileTurns = 12;
// Tile pictures are 1 to this many pixels a side (the new-library window's
// range); a library file with another size is refused.
constexpr int Tilelib_MaxTilePx = 800;

// Units of a library's printed tile size (TtileLibCfg::SizeUnit); any other
// value names no unit.
constexpr int32_t LibUnit_Inch = 1;
constexpr int32_t LibUnit_Millimetre = 2;

struct TtileLibCfg {
    TShortString<255> Rootpath;
    TShortString<255> brand;
    TShortString<255> name;
    float Widthf = 0;
    float Heightf = 0;
    int32_t SizeUnit = 0; // LibUnit_*
    float DPI = 0;
    int32_t widthPx = 0;
    int32_t heightPx = 0;
    int32_t shape = 0;
    bool operator==(const TtileLibCfg&) const = default;
};

struct TTile {
    TShortString<255> filename;
    bool MarkNew = false;
    bool MarkDel = false;
    int32_t usecount = 0;
    TimgColorInfo ICinfo;
    TimgColorInfo ICinfoS[TileTurns]; // turned by k x 30 degrees
    bool operator==(const TTile&) const = default;
};

// A library starts with every byte zero (see NewZeroedLarge): every member's
// initializer is a zero, and none may become anything else.
class TTilelib {
public:
    [[no_unique_address]] TNoCopy noCopy;
    TtileLibCfg cfg;
    int32_t Count = 0;
    TTile items[TileCapacity];
    bool ItemEnable[TileCapacity] = {};
    // Tile files were written since the last save without waiting for the
    // disk; the save gets them onto it before the library file names them.
    bool FilesUnsynced = false;

    // --- Library and library file ---
    QString GetsourceName(int32_t id) const;
    QString GetFullName(int32_t id) const;
    void emptytilelib();
    // Writes "imagelib.dat" into cfg.Rootpath (complete or not at all), the
    // tile files written since the last save first reaching the disk. A
    // library that LoadTilelib would refuse is not written.
    bool SaveTilelib(QString* error = nullptr);
    // False with the reason when LoadTilelib would refuse the library once
    // saved (its count, tile size or a tile name).
    bool CheckStorable(QString* error = nullptr) const;
    // Writes the bytes of the library file to out, with root as its stored
    // folder; refused as CheckStorable refuses. The caller finishes out.
    bool WriteTilelib(QIODevice& out, const TShortString<255>& root, QString* error = nullptr) const;
    // Reads a library file. A file that cannot be read or is refused (no
    // regular file, a size that fits no tile count, a count, a tile name or a
    // tile size out of range) leaves the library unchanged and gives false
    // with the reason in error.
    bool LoadTilelib(const QString& filename, QString* error = nullptr);
    void ZeroUsecount();

    // --- Tile import and library preview ---
    // True when one of the tiles 0..Count-1 has exactly this file name.
    bool ImgFileExists(const QString& name) const;
    // Imports one photo: copies it into "source" under its bare file name,
    // prepares the tile picture in "ready" and measures it (also turned in
    // twelve steps). False with the reason when the library is full or the
    // photo cannot be read, copied or saved; Count rises only on success.
    bool AddImgFile2(const QString& fullname, QString* error = nullptr);
    // Imports photos in their order with the result of AddImgFile2 called for
    // each in turn, decoding and measuring several at once on worker threads.
    // Moves progress (percent) and lets events through between photos.
    // Returns the number of tiles added; a failure adds "photo: reason" to errors.
    // tileNames, when given, names the tile of each photo in place of the
    // photo's own file name.
    int AddImgFiles(const QStringList& fullnames, TProgressBar* progress, QStringList* errors = nullptr,
                    const QStringList& tileNames = {});
    // Replaces tile id's prepared picture (which must be of the tile size) and
    // measures it again as an import does. False with the reason when the
    // picture cannot be saved; the tile is then unchanged.
    bool SetTilePicture(int32_t id, const QImage& picture, QString* error = nullptr);
    // Writes the 1000 x 1000 contact sheet "preview.jpg" of the first 100 tiles.
    bool BuildPreview(QString* error = nullptr);
    // Deletes every tile with its pictures and saves the library.
    bool DeleteAll(QString* error = nullptr);
    // A page of 10 x 10 thumbnails (64 x 64 each) from thumbnail row Lineindex.
    void DrawImgThumbview(QImage& bmp, int32_t Lineindex);
    // Older import: appends a tile marked new (no file is touched); false when
    // the library is full or the name is no plain file name.
    bool addImageFile(const QString& filename);
    // Older import: prepares the tiles marked new; stops at the first failure.
    bool ExecuteNew(QString* error = nullptr);
    // Older import: removes the tiles marked for deletion, keeping the order.
    void ExecuteDEL();
    void ReBuildColorinfoLib(float inflateFactor);
};

TtileLibCfg Tilelib_DefaultCfg();
QString Tilelib_PreviewFile(const QString& folder);
QString Tilelib_DatFile(const QString& folder);
TtileLibCfg Tilelib_ReadCfg(const QString& filename);
int32_t Tilelib_ReadCount(const QString& filename);
bool Tilelib_FolderIsLib(const QString& folder);
void Tilelib_ListLibs(QStringList& nameList, QStringList& pathList);
// The path of a tile's picture: root joined with folder ("source" or
// "ready") joined with the tile's file name.
QString Tilelib_TileFile(const QString& root, const QString& folder, const QString& name);
// A tile file name from a file or a user: a bare name that cannot lead out
// of the library folder.
bool Tilelib_IsPlainFileName(const QString& name);
// Removes the temporary files that imports and saves killed before their end
// left in a library folder, its "source" and its "ready"; the number
// removed. The library folder is rel below base (base itself when rel is
// empty), and no link below base is entered.
int Tilelib_RemoveWriterLeftovers(const QString& base, const QString& rel = QString());
