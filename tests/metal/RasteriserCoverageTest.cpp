// Which pixels a triangle covers: the top-left rule at integer and half-pixel
// coordinates, and meshes and fans whose triangles share edges, drawn with
// additive blending so a pixel hit twice or missed shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "RasterTestSupport.h"

using namespace raster_test;

namespace {

constexpr int64_t kSide = 32;

// Counts of 1/255 added per pixel (the red byte of a cleared BGRA target).
class CoverageTest : public ::testing::Test {
 protected:
  void SetUp() override { m_target = texture(MTLPixelFormat::BGRA8Unorm, kSide, kSide); }

  // Draws the triangles (window pixel coordinates), each pixel adding 1 to
  // every channel.
  void drawTriangles(const std::vector<std::pair<double, double>>& corners,
                     MTLPrimitiveType primitive = MTLPrimitiveType::Triangle) {
    std::vector<Vertex> vertices;
    const float one = 1.0f / 255;
    for (const auto& [x, y] : corners) vertices.push_back(at(x, y, kSide, kSide, one, one, one, one));
    const auto add = pipeline("raster_test_varying_color", blendFactors(MTLBlendFactor::One, MTLBlendFactor::One));
    run(pass(m_target, {draw(add, vertices, kSide, kSide, primitive)}));
  }

  std::set<std::pair<int64_t, int64_t>> hitPixels() const {
    std::set<std::pair<int64_t, int64_t>> hits;
    for (int64_t y = 0; y < kSide; ++y)
      for (int64_t x = 0; x < kSide; ++x)
        if (pixel(m_target.get(), x, y).r != 0) hits.insert({x, y});
    return hits;
  }

  // Every pixel of [x0, x1) × [y0, y1) (pixel centres inside a rectangle
  // from (x0, y0) to (x1, y1) under the top-left rule: left and top edges
  // included, right and bottom excluded) holds exactly 1; all others 0.
  void expectRectangleOnce(double x0, double y0, double x1, double y1) const {
    int wrong = 0;
    for (int64_t y = 0; y < kSide; ++y) {
      for (int64_t x = 0; x < kSide; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const bool inside = cx >= x0 && cx < x1 && cy >= y0 && cy < y1;
        const BGRA expected = inside ? BGRA{1, 1, 1, 1} : BGRA{0, 0, 0, 0};
        if (pixel(m_target.get(), x, y) != expected && ++wrong < 10)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << pixel(m_target.get(), x, y) << ", expected "
                        << expected;
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  ZSmartPtr<MTLTexture> m_target;
};

TEST_F(CoverageTest, UnitSquareAtIntegerCoordinatesCoversItsOnePixel) {
  drawTriangles({{2, 2}, {3, 2}, {3, 3}, {2, 2}, {3, 3}, {2, 3}});
  EXPECT_EQ(hitPixels(), (std::set<std::pair<int64_t, int64_t>>{{2, 2}}));
  expectRectangleOnce(2, 2, 3, 3);
}

TEST_F(CoverageTest, UnitSquareAtHalfPixelsCoversThePixelOnItsTopLeftCorner) {
  // Centre (1.5, 1.5) lies on the top and left edges: included; (2.5, 2.5) on
  // the right and bottom ones: excluded.
  drawTriangles({{1.5, 1.5}, {2.5, 1.5}, {2.5, 2.5}, {1.5, 1.5}, {2.5, 2.5}, {1.5, 2.5}});
  EXPECT_EQ(hitPixels(), (std::set<std::pair<int64_t, int64_t>>{{1, 1}}));
}

TEST_F(CoverageTest, TwoByTwoSquaresCoverFourPixels) {
  struct Case {
    double x0, y0;
    std::set<std::pair<int64_t, int64_t>> pixels;
  };
  const Case cases[] = {
      {4, 6, {{4, 6}, {5, 6}, {4, 7}, {5, 7}}},
      // Centres 4.5 and 5.5 lie in [4.5, 6.5); 6.5 does not.
      {4.5, 6.5, {{4, 6}, {5, 6}, {4, 7}, {5, 7}}},
  };
  for (const Case& c : cases) {
    SetUp();
    const double x1 = c.x0 + 2, y1 = c.y0 + 2;
    drawTriangles({{c.x0, c.y0}, {x1, c.y0}, {x1, y1}, {c.x0, c.y0}, {x1, y1}, {c.x0, y1}});
    EXPECT_EQ(hitPixels(), c.pixels) << "square at " << c.x0 << ", " << c.y0;
    expectRectangleOnce(c.x0, c.y0, x1, y1);
  }
}

TEST_F(CoverageTest, EdgesThroughPixelCentresFollowTheTopLeftRule) {
  // The square [0.5, 2.5]² split along its anti-diagonal x + y = 3, which
  // passes through the centres (0.5, 2.5), (1.5, 1.5) and (2.5, 0.5).
  // Upper-left triangle: top edge y = 0.5 and left edge x = 0.5 included, the
  // diagonal (its right side) excluded: centres with x + y < 3.
  drawTriangles({{0.5, 0.5}, {2.5, 0.5}, {0.5, 2.5}});
  EXPECT_EQ(hitPixels(), (std::set<std::pair<int64_t, int64_t>>{{0, 0}, {1, 0}, {0, 1}}));
  // Lower-right triangle: the diagonal is its left edge, included; its right
  // x = 2.5 and bottom y = 2.5 excluded: the centre (1.5, 1.5) only.
  SetUp();
  drawTriangles({{2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}});
  EXPECT_EQ(hitPixels(), (std::set<std::pair<int64_t, int64_t>>{{1, 1}}));
  // Together: the square once.
  SetUp();
  drawTriangles({{0.5, 0.5}, {2.5, 0.5}, {0.5, 2.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}});
  expectRectangleOnce(0.5, 0.5, 2.5, 2.5);
}

TEST_F(CoverageTest, TinyTrianglesOnOnePixelCentreHitItOnce) {
  // Four triangles meeting at the centre (5.5, 5.5): it lies on two edges of
  // each, and exactly one of them owns it.
  const double c = 5.5;
  drawTriangles({{c, c},
                 {c - 1, c - 1},
                 {c + 1, c - 1},  // above
                 {c, c},
                 {c + 1, c - 1},
                 {c + 1, c + 1},  // right
                 {c, c},
                 {c + 1, c + 1},
                 {c - 1, c + 1},  // below
                 {c, c},
                 {c - 1, c + 1},
                 {c - 1, c - 1}});  // left
  EXPECT_EQ(pixel(m_target.get(), 5, 5), (BGRA{1, 1, 1, 1}));
  expectRectangleOnce(c - 1, c - 1, c + 1, c + 1);
}

// A mesh over a rectangle: a grid whose inner points are moved at random by
// less than half a cell, each cell two triangles. Grid coordinates are whole
// pixels, half pixels or 1/256 steps.
std::vector<std::pair<double, double>> jitteredMesh(std::mt19937& random, double x0, double y0, double cell, int cells,
                                                    double quantum) {
  std::uniform_real_distribution<double> jitter(-0.45 * cell, 0.45 * cell);
  std::vector<std::vector<std::pair<double, double>>> grid(cells + 1,
                                                           std::vector<std::pair<double, double>>(cells + 1));
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      double x = x0 + i * cell, y = y0 + j * cell;
      if (i > 0 && i < cells) x = std::round((x + jitter(random)) / quantum) * quantum;
      if (j > 0 && j < cells) y = std::round((y + jitter(random)) / quantum) * quantum;
      grid[j][i] = {x, y};
    }
  }
  std::vector<std::pair<double, double>> corners;
  std::bernoulli_distribution diagonal;
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const auto a = grid[j][i], b = grid[j][i + 1], c = grid[j + 1][i + 1], d = grid[j + 1][i];
      // A cell moved out of shape may be concave: split it along the diagonal
      // that lies inside it (either one, at random, when it is convex).
      auto side = [](std::pair<double, double> p, std::pair<double, double> q, std::pair<double, double> r) {
        return (q.first - p.first) * (r.second - p.second) - (r.first - p.first) * (q.second - p.second);
      };
      const bool acInside = (side(a, c, b) > 0) != (side(a, c, d) > 0);
      const bool bdInside = (side(b, d, a) > 0) != (side(b, d, c) > 0);
      if (acInside && (!bdInside || diagonal(random)))
        corners.insert(corners.end(), {a, b, c, a, c, d});
      else
        corners.insert(corners.end(), {a, b, d, b, c, d});
    }
  }
  return corners;
}

TEST_F(CoverageTest, RandomMeshesCoverTheirRectangleOnce) {
  std::mt19937 random(29);
  for (double quantum : {1.0, 0.5, 1.0 / 256}) {
    for (int round = 0; round < 4; ++round) {
      SetUp();
      // Outer edges on whole and on half pixels.
      const double x0 = round % 2 ? 1.5 : 2, y0 = round / 2 ? 3 : 2.5;
      drawTriangles(jitteredMesh(random, x0, y0, 6.5, 4, quantum));
      expectRectangleOnce(x0, y0, x0 + 26, y0 + 26);
    }
  }
}

// A fan around a point inside a rectangle whose rim walks the rectangle's
// border through its corners and random points on each side.
std::vector<std::pair<double, double>> fanOverRectangle(std::mt19937& random, double x0, double y0, double x1,
                                                        double y1, double quantum) {
  std::uniform_real_distribution<double> unit(0.05, 0.95);
  auto q = [&](double v) { return std::round(v / quantum) * quantum; };
  const std::pair<double, double> centre{q(x0 + unit(random) * (x1 - x0)), q(y0 + unit(random) * (y1 - y0))};
  std::vector<std::pair<double, double>> rim;
  auto side = [&](double ax, double ay, double bx, double by) {
    rim.push_back({ax, ay});
    std::vector<double> ts{unit(random), unit(random)};
    std::sort(ts.begin(), ts.end());
    // Only the coordinate along the side is rounded, so the point stays on it.
    for (double t : ts) rim.push_back({ax == bx ? ax : q(ax + t * (bx - ax)), ay == by ? ay : q(ay + t * (by - ay))});
  };
  side(x0, y0, x1, y0);
  side(x1, y0, x1, y1);
  side(x1, y1, x0, y1);
  side(x0, y1, x0, y0);
  std::vector<std::pair<double, double>> corners;
  for (size_t i = 0; i < rim.size(); ++i) corners.insert(corners.end(), {centre, rim[i], rim[(i + 1) % rim.size()]});
  return corners;
}

TEST_F(CoverageTest, RandomFansCoverTheirRectangleOnce) {
  std::mt19937 random(2029);
  for (double quantum : {1.0, 0.5, 1.0 / 256}) {
    for (int round = 0; round < 4; ++round) {
      SetUp();
      const double x0 = round % 2 ? 0.5 : 3, y0 = round / 2 ? 1.5 : 0, x1 = 29.5, y1 = 30;
      drawTriangles(fanOverRectangle(random, x0, y0, x1, y1, quantum));
      expectRectangleOnce(x0, y0, x1, y1);
    }
  }
}

TEST_F(CoverageTest, StripsCoverTheirRectangleOnce) {
  // A strip zig-zagging down two columns of points, its left side on half
  // pixels: every other triangle is given the other way round, and the strip
  // still covers its band once.
  std::vector<std::pair<double, double>> corners;
  for (int i = 0; i <= 8; ++i) {
    corners.push_back({4.5, 2 + 3.0 * i});
    corners.push_back({20, 2 + 3.0 * i});
  }
  drawTriangles(corners, MTLPrimitiveType::TriangleStrip);
  expectRectangleOnce(4.5, 2, 20, 26);
}

}  // namespace
