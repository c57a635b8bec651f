/*
 * Checks that Assets finds a requested file in a data directory or a program directory without
 * regard to letter case, and that pictures load by their content and are kept once per file. Each
 * case builds fresh temporary directories, fills them with one-byte files, and compares the
 * returned path with the path expected in the named directory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <vector>

#include "platform/Assets.h"
#include "support/StoreHelpers.h"

namespace {

// Two temporary directories and an Assets over them. Member order matters, because assets is built
// from data and program, which must already exist.
struct AssetDirs {
    QTemporaryDir data;
    QTemporaryDir program;
    Assets assets{data.path(), program.path()};

    // Only the name matters to the lookup, so each file holds one byte.
    static void put(const QTemporaryDir& dir, const char* name) {
        writeBytes(QDir(dir.path()).filePath(QString::fromLatin1(name)), QByteArray("x"));
    }
};

TEST(Assets, NamesAreFoundWithoutRegardToCase) {
    const struct {
        const char* asked;
        std::vector<const char*> inData;
        std::vector<const char*> inProgram;
        const char* found;  // "data/..." or "program/..."
    } cases[] = {
        {"Bell.Wav", {}, {"bell.wav"}, "program/bell.wav"},
        {"bell.wav", {"BELL.WAV"}, {"bell.wav"}, "data/BELL.WAV"},    // the data directory first
        {"door.bmp", {"Door.bmp", "door.bmp"}, {}, "data/door.bmp"},  // exact spelling first
        {"Clean.bmp", {"clean.BMP"}, {"Clean.bmp"}, "data/clean.BMP"},
        {"bell.Wav", {"bell.wav", "BELL.WAV", "Bell.wav"}, {}, "data/BELL.WAV"},  // first by name
        {"Alram.wav", {"Alram.wav.bak"}, {}, "data/Alram.wav"},  // missing: the data path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        AssetDirs d;
        for (const char* name : c.inData) AssetDirs::put(d.data, name);
        for (const char* name : c.inProgram) AssetDirs::put(d.program, name);
        const QString found = QString::fromLatin1(c.found);
        // The expected path keeps the spelling on disk, not the asked spelling. mid(5) strips
        // "data/" and mid(8) strips "program/".
        const QString expected = found.startsWith(QStringLiteral("data/"))
                                     ? QDir(d.data.path()).filePath(found.mid(5))
                                     : QDir(d.program.path()).filePath(found.mid(8));
        EXPECT_EQ(d.assets.path(QString::fromLatin1(c.asked)), expected);
    }
}

TEST(Assets, PictureSpeltDifferentlyLoads) {
    AssetDirs d;
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QDir(d.data.path()).filePath(QStringLiteral("BED.BMP")), "BMP"));
    EXPECT_EQ(d.assets.picture(QStringLiteral("bed.bmp")).size(), QSize(4, 3));
    // Two spellings give the same object address, so a picture is kept once for the file the name
    // resolves to.
    EXPECT_EQ(&d.assets.picture(QStringLiteral("Bed.bmp")),
              &d.assets.picture(QStringLiteral("bed.bmp")));
    // A name with no file in either directory throws rather than giving an empty image.
    EXPECT_THROW(d.assets.picture(QStringLiteral("night.bmp")), TavolenError);
}

// An owner's own picture saved in another format under the old name still shows.
TEST(Assets, PictureNotWhatItsNameSaysLoads) {
    AssetDirs d;
    QImage image(5, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // PNG bytes under a .bmp name: the load must go by the content, not the extension.
    ASSERT_TRUE(image.save(QDir(d.data.path()).filePath(QStringLiteral("door.bmp")), "PNG"));
    const QImage& shown = d.assets.picture(QStringLiteral("door.bmp"));
    EXPECT_EQ(shown.size(), QSize(5, 2));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
}

}  // namespace
