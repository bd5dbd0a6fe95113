// The fuzz harnesses run as ordinary tests: each body over the seed files the
// program's writers made and over the reproducers of the faults found in its
// reader (fuzz/reproducers/<harness>/).
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Harness {
    const char* name; // the folder of its seeds and reproducers
    QString (*body)(const uint8_t*, size_t);
};

void PrintTo(const Harness& h, std::ostream* os)
{
    *os << h.name;
}

QStringList FilesIn(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files << QDir(folder).filePath(name);
    return files;
}

class FuzzReplay : public testing::TestWithParam<Harness> { };

TEST_P(FuzzReplay, SeedsAndReproducersKeepEveryPromise)
{
    const Harness& h = GetParam();
    Fuzz_Init(nullptr, nullptr);
    const QString name = QString::fromLatin1(h.name);
    const QStringList seeds = FilesIn(QStringLiteral(FUZZ_SEEDS_DIR "/") + name);
    EXPECT_FALSE(seeds.isEmpty()) << "no seeds for " << h.name;
    for (const QString& path : seeds + FilesIn(QStringLiteral(FUZZ_REPRODUCERS_DIR "/") + name)) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString fault = h.body(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
    }
    // Nothing at all, and a single byte, are inputs too.
    const uint8_t one = 0;
    EXPECT_EQ(h.body(&one, 0), QString());
    EXPECT_EQ(h.body(&one, 1), QString());
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzReplay,
                         testing::Values(Harness {"project", Fuzz_ProjectFile}, Harness {"quick", Fuzz_QuickSaveFile},
                                         Harness {"library", Fuzz_LibraryFile}, Harness {"pattern", Fuzz_PatternFile},
                                         Harness {"zip", Fuzz_ZipArchive}, Harness {"folder", Fuzz_ProjectFolder},
                                         Harness {"commit", Fuzz_CommitRecord}, Harness {"page", Fuzz_VersionPage},
                                         Harness {"picture", Fuzz_Picture},
                                         Harness {"install", Fuzz_InstallRecovery}),
                         [](const testing::TestParamInfo<Harness>& info) { return std::string(info.param.name); });

} // namespace
