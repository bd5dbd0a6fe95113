#include "TestSupport.h"

#include "EngineState.h"
#include "TileLibrary.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>

void PrintTo(const QString& s, std::ostream* os)
{
    *os << testing::PrintToString(s.toStdString());
}

QString TestDataDir()
{
    return QDir::cleanPath(QStringLiteral(TEST_DATA_DIR));
}

QString TestDataPath(const QString& relative)
{
    return QDir(TestDataDir()).filePath(relative);
}

QString SourceDir()
{
    return QStringLiteral(SOURCE_DIR);
}

QImage SolidImage(int w, int h, TAlphaColor color)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor::fromRgba(color));
    return img;
}

void CopyProgramPattern(const QString& name)
{
    for (const QString& file : {name, name + QStringLiteral(".jpg")}) {
        const QString target = PathCombine(UserPatternsDir, file);
        QFile::remove(target);
        const QString source = PathCombine(SourceDir(), QStringLiteral("resources/patterns/") + file);
        EXPECT_TRUE(QFile::copy(source, target)) << file.toStdString();
    }
}

Rgb ChannelsOf(TAlphaColor c)
{
    return Rgb{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

QImage GradientImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    const int square = std::max(1, std::min(w, h) / 12);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(int(qint64(x) * 255 / w), int(qint64(y) * 255 / h), ((x / square + y / square) % 2) * 200);
    }
    return img;
}

bool WriteGradientPicture(const QString& path, int w, int h, int quality)
{
    QImageWriter writer(path);
    writer.setQuality(quality);
    return writer.write(GradientImage(w, h));
}

std::unique_ptr<TTilelib> EmptyLibraryIn(const QString& folder, int tilePx)
{
    QDir().mkpath(PathCombine(folder, QStringLiteral("source")));
    QDir().mkpath(PathCombine(folder, QStringLiteral("ready")));
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    lib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    lib->cfg.widthPx = tilePx;
    lib->cfg.heightPx = tilePx;
    return lib;
}

bool OpensModalWindow(const std::function<void()>& command)
{
    bool opened = false;
    // Fires inside the modal window's own event loop, if one runs; the timer
    // dies with this call, so it cannot fire later.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&opened] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            w->close();
        }
    });
    timer.start();
    command();
    return opened;
}

namespace {

QPushButton* AcceptButton(const QFileDialog* dialog)
{
    const auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

void TypeAnswer(QFileDialog* dialog, const QStringList& paths)
{
    if (paths.isEmpty()) {
        dialog->reject();
        return;
    }
    const QString folder = QFileInfo(paths.constFirst()).absolutePath();
    QStringList names;
    for (const QString& p : paths) {
        EXPECT_EQ(QFileInfo(p).absolutePath(), folder) << "the answer's paths share one folder";
        names << QFileInfo(p).fileName();
    }
    dialog->setDirectory(folder);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QPushButton* accept = AcceptButton(dialog);
    if (!edit || !accept) {
        ADD_FAILURE() << "the file dialog is not Qt's own widget dialog";
        dialog->reject();
        return;
    }
    if (names.size() == 1) {
        edit->setText(names.constFirst());
    } else {
        for (QString& n : names)
            n = QLatin1Char('"') + n + QLatin1Char('"');
        edit->setText(names.join(QLatin1Char(' ')));
    }
    if (!accept->isEnabled()) {
        ADD_FAILURE() << "the dialog refuses " << edit->text().toStdString();
        dialog->reject();
        return;
    }
    accept->click();
}

} // namespace

TFileDialogAnswer::TFileDialogAnswer(QStringList paths)
    : paths_(std::move(paths))
    , poll_(std::make_unique<QTimer>())
{
    QObject::connect(poll_.get(), &QTimer::timeout, poll_.get(), [this] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered_)
            return;
        poll_->stop();
        answered_ = true;
        TypeAnswer(dialog, paths_);
    });
    poll_->start(10);
}

TFileDialogAnswer::~TFileDialogAnswer() = default;
