/*
 * Checks three things about the program's pictures: the product image put on a label for a device
 * type, the list icons in their normal and selected states, and the animated GIF encoder. The
 * product tests compare labels with PNG files read directly from the Graphics folder, which the
 * fixture's SetUp points at the built artwork. The GIF tests need no fixture: they draw frames in
 * memory, encode them and decode the bytes through Qt with ReadGif, so encoder and decoder are
 * independent of each other.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QRandomGenerator>

#include "app_folders.h"
#include "frm_unit_graphics.h"
#include "gif_writer.h"
#include "pictures.h"
#include "window_fixture.h"

namespace qv::test {
namespace {

class ProductPicturesTest : public WindowTest {
 protected:
  // Goes to the file itself, past frmUnitGraphics, so the expected image does not depend on the
  // code under test. The folder is looked up on each call and follows the current folder roots.
  static QImage ImageOf(const QString& key) {
    return QImage(QString::fromStdString(GetAppFolder(AppFolderGraphics)) + "/Products/" + key +
                  ".png");
  }
};

TEST_F(ProductPicturesTest, PictureByDeviceType) {
  struct Case {
    int32_t type;
    bool transparent;
    const char* key;
  };
  // Types 7, 0 and -1 have no picture of their own and must fall back to "Unknown". Type 0 asks
  // for the transparent form and still expects the plain "Unknown" key.
  const Case cases[] = {{2, false, "QV-4480"},
                        {3, true, "QV-3360 Transparent"},
                        {7, false, "Unknown"},
                        {0, true, "Unknown"},
                        {-1, false, "Unknown"}};
  ui::frmUnitGraphics graphics;
  EXPECT_EQ(graphics.prop_ImageWidth(), 64);
  EXPECT_EQ(graphics.prop_ImageHeight(), 64);
  for (const Case& c : cases) {
    QLabel control;
    graphics.A_LoadProductImage(control, c.type, c.transparent);
    EXPECT_EQ(control.property("imageKey").toString(), c.key) << c.type;
    // Both sides are brought to one pixel format first, because QImage equality also depends on
    // the format and the pixmap may hold another one than the PNG.
    EXPECT_EQ(control.pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              ImageOf(c.key).convertToFormat(QImage::Format_ARGB32))
        << c.type;
  }
}

TEST_F(ProductPicturesTest, WithoutPicturesTheControlIsLeftAlone) {
  // The empty folder is set before frmUnitGraphics is built, so it cannot have picked up any
  // artwork.
  UseArtwork(false);
  ui::frmUnitGraphics graphics;
  QLabel control("as it was");
  graphics.A_LoadProductImage(control, 1, false);
  EXPECT_EQ(control.text(), "as it was");
  EXPECT_TRUE(control.pixmap().isNull());
  EXPECT_EQ(graphics.prop_ImageWidth(), 64);  // the list's size stays for the layout
}

// The animations are GIFs written by our own encoder: what Qt reads back must be what was drawn.
QList<QImage> ReadGif(const QByteArray& bytes, int& loops) {
  // The buffer is not opened here; QImageReader opens a closed device for reading by itself.
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer, "gif");
  loops = reader.loopCount();
  QList<QImage> frames;
  while (reader.canRead()) {
    QImage frame = reader.read();
    // A frame that fails to decode ends the loop, so a damaged stream shows up as too few frames.
    if (frame.isNull()) break;
    frames.append(frame.convertToFormat(QImage::Format_RGB32));
  }
  return frames;
}

TEST_F(ProductPicturesTest, ListIconsStayVisibleWhenTheirItemIsSelected) {
  const QPixmap chip = ui::IconPicture("Version");
  ASSERT_FALSE(chip.isNull());
  const QIcon icon = ui::ItemIcon(chip);
  const QImage normal = icon.pixmap(chip.size(), QIcon::Normal).toImage();
  EXPECT_EQ(normal.convertToFormat(QImage::Format_ARGB32),
            chip.toImage().convertToFormat(QImage::Format_ARGB32));
  // Selected, the picture stands on a light tile: the selection's blue cannot swallow it, and
  // the picture's own pixels are still there.
  const QImage selected = icon.pixmap(chip.size(), QIcon::Selected).toImage();
  // Halfway along the top edge, one pixel down: a spot where the light tile is expected to show.
  const QPoint corner(chip.width() / 2, 1);
  EXPECT_EQ(selected.pixelColor(corner).alpha(), 255);
  EXPECT_GT(selected.pixelColor(corner).lightness(), 200);
  const QPoint centre(chip.width() / 2, chip.height() / 2);
  // A partly transparent centre would be blended with the tile, so the pixels are compared just
  // when the centre is opaque.
  if (normal.pixelColor(centre).alpha() == 255) {
    EXPECT_EQ(selected.pixelColor(centre), normal.pixelColor(centre));
  }
  EXPECT_TRUE(ui::ItemIcon(QPixmap()).isNull());
}

TEST(GifWriterTest, FramesWithFewColoursComeBackExactly) {
  // Noise over 200 colours fills the code table several times over, so it is reset mid-frame.
  QRandomGenerator random(7);
  // Red equals i, so the 200 colours are all different and fit a GIF palette of 256 without loss;
  // i = 10 gives (10, 245, 114).
  QList<QRgb> colours;
  for (int i = 0; i < 200; ++i) colours.append(qRgb(i, 255 - i, (i * 37) % 256));
  QList<QImage> frames;
  for (int f = 0; f < 3; ++f) {
    QImage frame(97, 61, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        // Frame 1 has vertical bands eight pixels wide, 13 colours over 97 columns, giving long
        // repeats between two frames of noise.
        frame.setPixel(x, y, colours[f == 1 ? (x / 8) % 200 : random.bounded(200)]);
      }
    }
    frames.append(frame);
  }
  int loops = 0;
  const QList<QImage> back = ReadGif(art::EncodeAnimatedGif(frames, 90), loops);
  ASSERT_EQ(back.size(), 3);
  EXPECT_EQ(loops, -1);  // for ever
  for (int f = 0; f < 3; ++f) EXPECT_EQ(back[f], frames[f]) << f;
}

TEST(GifWriterTest, ManyColoursMapToTheNearestOfThePalette) {
  // Red takes 256 values and blue four, which makes 1024 different colours, too many for one
  // palette. At x = 100, y = 2 the pixel is (100, 44, 120).
  QImage gradient(256, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 256; ++x) gradient.setPixel(x, y, qRgb(x, (x * 3) % 256, y * 60));
  }
  const QList<QRgb> palette = art::BuildPalette({gradient});
  EXPECT_LE(palette.size(), 256);
  int loops = 0;
  const QList<QImage> back = ReadGif(art::EncodeAnimatedGif({gradient}, 50), loops);
  ASSERT_EQ(back.size(), 1);
  int worst = 0;
  for (int x = 0; x < 256; ++x) {
    const QRgb a = gradient.pixel(x, 2), b = back[0].pixel(x, 2);
    // Keeps the largest difference in a single channel along row 2, not a sum or an average.
    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                      std::abs(qBlue(a) - qBlue(b))});
  }
  EXPECT_LE(worst, 24);
}

TEST(GifWriterTest, NoFramesNoFile) {
  EXPECT_TRUE(art::EncodeAnimatedGif({}, 10).isEmpty());
}

}  // namespace
}  // namespace qv::test
