#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace corv {
namespace {

constexpr Color P = clRed;    // pen
constexpr Color B = clBlue;   // brush
constexpr Color W = clWhite;  // untouched

// Renders the box (0, 0)-(w, h) of the canvas as text: 'p' pen, 'b' brush, '.' untouched.
std::vector<std::string> Mask(const Canvas& c, int w, int h) {
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string r;
    for (int x = 0; x < w; ++x) {
      const Color v = c.Pixel(x, y);
      // A colour outside the three becomes '?', so a wrong colour fails the comparison instead of
      // passing as untouched.
      r += v == P ? 'p' : (v == B ? 'b' : (v == W ? '.' : '?'));
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(Canvas, StartsWhiteAndReadsOutsideAsInvalid) {
  Canvas c;
  EXPECT_EQ(c.Pixel(0, 0), clWhite);
  EXPECT_EQ(c.Pixel(640, 480), clWhite);
  // The canvas is 641 x 481, so 641 and 481 are the first coordinates past the edge.
  for (auto [x, y] : {std::pair{-1, 0}, {641, 0}, {0, -1}, {0, 481}, {-5000, 99999}})
    EXPECT_EQ(c.Pixel(x, y), clInvalid) << x << "," << y;
  const auto before = c.Hash();
  c.SetPixel(-1, 5, clBlack);
  c.SetPixel(641, 5, clBlack);
  c.SetPixel(5, 481, clBlack);
  EXPECT_EQ(c.Hash(), before);
}

// The hash is FNV-1a over each pixel's four little-endian bytes, as traces have always printed
// it, whatever colours and how many (more than its per-colour cache holds).
TEST(Canvas, HashIsFnv1aOverThePixelBytes) {
  auto fnv = [](const Canvas& c) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (Color px : c.Pixels())
      for (int k = 0; k < 4; ++k) h = (h ^ ((px >> (8 * k)) & 0xFFu)) * 0x100000001b3ULL;
    return h;
  };
  Canvas white, field, many;
  // Right and bottom are left out, so 641 and 481 cover the whole canvas.
  field.Rectangle(0, 0, 641, 481);
  field.SetPixel(320, 224, clFuchsia);
  field.SetPixel(0, 0, clInvalid);
  // A fixed seed gives the same picture on each run.
  std::uint32_t x = 12345;
  for (int y = 0; y < Canvas::kHeight; ++y)
    for (int i = 0; i < Canvas::kWidth; i += 7) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      // About a third of the values keep all 32 bits, so the top byte enters the hash too.
      many.SetPixel(i, y, x % 3 == 0 ? x : x & 0x3F3F3F);  // hundreds of colours
    }
  for (const Canvas* c : {&white, &field, &many}) EXPECT_EQ(c->Hash(), fnv(*c));
}

// Every read, the versions and the hash are those of the colours written, checked against a
// plain colour-per-pixel copy, whether rows keep a byte per pixel (palettes filling up with
// colours painted over) or a colour per pixel (a row showing more than 256 at once).
TEST(Canvas, EveryPixelReadsAsWrittenWhateverThePalettesDo) {
  for (const int pool : {9, 300, 5000}) {
    Canvas c;
    std::vector<Color> model(static_cast<std::size_t>(Canvas::kWidth) * Canvas::kHeight, clWhite);
    std::uint64_t changes = 0;
    auto paint = [&](int px, int py, Color col) {
      Color& m = model[static_cast<std::size_t>(py) * Canvas::kWidth + px];
      changes += m != col;
      m = col;
      c.SetPixel(px, py, col);
    };
    constexpr int kWideRow = 7;
    if (pool > 256)
      for (int x = 0; x < Canvas::kWidth; ++x) paint(x, kWideRow, static_cast<Color>(x % 300));
    std::uint32_t x = 99;
    for (int i = 0; i < Canvas::kWidth * Canvas::kHeight * 2; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const int px = static_cast<int>(x % Canvas::kWidth), py = static_cast<int>((x >> 10) % 40);
      paint(px, py, i % 97 == 0 ? clInvalid : static_cast<Color>((x >> 16) % pool) * 0x10101u);
    }
    EXPECT_EQ(c.Pixels(), model) << pool;
    EXPECT_EQ(c.Version(), changes) << pool;
    std::uint64_t h = Canvas::kHashStart;
    for (Color px : model)
      for (int b = 0; b < 4; ++b) h = (h ^ ((px >> (8 * b)) & 0xFFu)) * 0x100000001b3ULL;
    EXPECT_EQ(c.Hash(), h) << pool;
    for (int y = 0; y < Canvas::kHeight; ++y) {
      if (pool < 256 || y >= 40) {
        EXPECT_GT(c.PaletteSize(y), 0) << pool << " row " << y;
      }
      if (pool > 256 && y == kWideRow) {
        EXPECT_EQ(c.PaletteSize(y), 0) << pool;
      }
    }
  }
}

// The colours that stay keep their pixels when the palette drops the ones between them.
TEST(Canvas, ColoursThatStayKeepTheirPixelsWhenOthersAreDropped) {
  Canvas c;
  for (int k = 1; k < 256; ++k) c.SetPixel(k, 0, static_cast<Color>(k));  // the palette is full
  for (int k = 2; k < 256; k += 2) c.SetPixel(k, 0, clWhite);
  for (int k = 256; k < 383; ++k) c.SetPixel(k, 0, static_cast<Color>(1000 + k));
  for (int k = 1; k < 383; ++k)
    EXPECT_EQ(c.Pixel(k, 0), k >= 256 ? static_cast<Color>(1000 + k) : k % 2 ? static_cast<Color>(k) : clWhite) << k;
  EXPECT_EQ(c.PaletteSize(0), 1 + 128 + 127);  // white, the odd ones, the new ones
}

TEST(Canvas, LinesLeaveOutTheirEndPoint) {
  Canvas c;
  c.PenColor = P;
  c.MoveTo(2, 1);
  // Paints x = 2 to 5; the corner (6, 1) comes from the next line, which starts there.
  c.LineTo(6, 1);   // right
  c.LineTo(6, 4);   // down
  c.LineTo(3, 7);   // down-left diagonal
  // Moving away leaves the diagonal's end (3, 7) unpainted.
  c.MoveTo(1, 6);
  c.LineTo(1, 3);   // up
  EXPECT_EQ(Mask(c, 8, 8), (std::vector<std::string>{
                               "........",
                               "..ppppp.",
                               "......p.",
                               "......p.",
                               ".p....p.",
                               ".p...p..",
                               ".p..p...",
                               "........",
                           }));
  // A line to its own start paints nothing.
  Canvas d;
  d.MoveTo(3, 3);
  d.LineTo(3, 3);
  EXPECT_EQ(d.Pixel(3, 3), clWhite);
}

TEST(Canvas, RectangleOutlineInPenInsideInBrush) {
  Canvas c;
  c.PenColor = P;
  c.BrushColor = B;
  // Covers columns 1 to 4 and rows 1 to 3, which leaves only (2, 2) and (3, 2) for the brush.
  c.Rectangle(1, 1, 5, 4);
  c.Rectangle(6, 1, 6, 4);  // empty box: nothing
  EXPECT_EQ(Mask(c, 7, 5), (std::vector<std::string>{
                               ".......",
                               ".pppp..",
                               ".pbbp..",
                               ".pppp..",
                               ".......",
                           }));
}

struct EllipseCase {
  int l, t, r, b;
  std::vector<std::string> mask;
};

// GoogleTest finds this by argument lookup and prints the box when a case fails.
void PrintTo(const EllipseCase& e, std::ostream* os) {
  *os << "(" << e.l << ", " << e.t << ")-(" << e.r << ", " << e.b << ")";
}

class CanvasEllipse : public ::testing::TestWithParam<EllipseCase> {};

// The masks fit a test at pixel centres: in the 4 x 4 box (0, 0) lies 1.5 off the centre both
// ways, and 4.5 exceeds the squared radius 4, so it stays out. An inside pixel takes the pen if a
// side neighbour is outside; a diagonal one does not count.
TEST_P(CanvasEllipse, FollowsTheInequalityAndOutlineRule) {
  const EllipseCase& e = GetParam();
  Canvas c;
  c.PenColor = P;
  c.BrushColor = B;
  c.Ellipse(e.l, e.t, e.r, e.b);
  EXPECT_EQ(Mask(c, static_cast<int>(e.mask[0].size()), static_cast<int>(e.mask.size())), e.mask);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, CanvasEllipse,
    ::testing::Values(
        EllipseCase{0, 0, 2, 2, {"pp.", "pp.", "..."}},
        EllipseCase{0, 0, 4, 4, {".pp.", "pbbp", "pbbp", ".pp."}},
        EllipseCase{0, 0, 6, 6, {".pppp.", "pbbbbp", "pbbbbp", "pbbbbp", "pbbbbp", ".pppp."}},
        // The kickoff spot's box size: 8 x 8.
        EllipseCase{0, 0, 8, 8,
                    {"..pppp..", ".pbbbbp.", "pbbbbbbp", "pbbbbbbp", "pbbbbbbp", "pbbbbbbp",
                     ".pbbbbp.", "..pppp.."}},
        // Odd sizes, as the goal posts use: 7 x 7 and 5 x 5.
        EllipseCase{0, 0, 7, 7,
                    {"..ppp..", ".pbbbp.", "pbbbbbp", "pbbbbbp", "pbbbbbp", ".pbbbp.", "..ppp.."}},
        EllipseCase{0, 0, 5, 5, {".ppp.", "pbbbp", "pbbbp", "pbbbp", ".ppp."}},
        EllipseCase{0, 0, 0, 3, {"..", ".."}}),
    [](const ::testing::TestParamInfo<EllipseCase>& i) {
      // Names must be unique within the suite, so two boxes of equal size would clash.
      return std::to_string(i.param.r - i.param.l) + "x" + std::to_string(i.param.b - i.param.t);
    });

TEST(Canvas, EllipseClipsAtTheEdge) {
  Canvas c;
  c.PenColor = P;
  c.BrushColor = B;
  // The 7 x 7 mask moved two left: x = 0 shows its column 2, still brush, so the cut gets no
  // outline.
  c.Ellipse(-2, 0, 5, 7);
  EXPECT_EQ(c.Pixel(0, 3), B);
  EXPECT_EQ(c.Pixel(2, 3), B);
  EXPECT_EQ(c.Pixel(4, 3), P);
}

TEST(Canvas, DrawCopiesEveryPixelClipped) {
  Bitmap bmp;
  bmp.width = 3;
  bmp.height = 2;
  // Rows run from the top, so 5 is the middle of the second row.
  bmp.pixels = {1, 2, 3, 4, 5, 6};
  Canvas c;
  c.Draw(639, 479, bmp);
  EXPECT_EQ(c.Pixel(639, 479), 1u);
  EXPECT_EQ(c.Pixel(640, 480), 5u);
  c.Draw(-1, -1, bmp);
  EXPECT_EQ(c.Pixel(0, 0), 5u);
  EXPECT_EQ(c.Pixel(1, 0), 6u);
}

}  // namespace
}  // namespace corv
