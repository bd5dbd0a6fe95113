// Paths of a library's tile pictures and the operations on its tile list.
#include "TileLibrary.h"

#include "EngineState.h"

#include <algorithm>

bool Tilelib_IsPlainFileName(const QString& name)
{
    // Empty, "." and ".." are refused because joined to a folder they would name that folder
    // itself or its parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Any slash, backslash or NUL character makes the name more than one bare component.
    for (QChar ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QChar(0))
            return false;
    return true;
}

QString Tilelib_TileFile(const QString& root, const QString& folder, const QString& name)
{
    return PathCombine(PathCombine(root, folder), name);
}

QString TTilelib::GetsourceName(int32_t id) const
{
    // id must lie in 0..TileCapacity-1, since items is indexed directly.
    return Tilelib_TileFile(cfg.Rootpath.str(), QStringLiteral("source"), items[id].filename.str());
}

QString TTilelib::GetFullName(int32_t id) const
{
    return Tilelib_TileFile(cfg.Rootpath.str(), QStringLiteral("ready"), items[id].filename.str());
}

void TTilelib::emptytilelib()
{
    cfg = Tilelib_DefaultCfg();
    // Every slot's file name is cleared, not only the first Count; the other tile fields keep
    // their values.
    Count = 0;
    for (TTile& t : items)
        t.filename.assign(QString());
}

void TTilelib::ZeroUsecount()
{
    // Clamping keeps an out-of-range Count inside items: a Count of -3 clears nothing, and 5000
    // clears 2049 slots.
    const int n = std::clamp<int>(Count, 0, TileCapacity);
    for (int i = 0; i < n; ++i)
        items[i].usecount = 0;
}
