// The Az-El chart's model: satellite points by svid, the horizon traces they
// teach, the stored form of the traces, the polar geometry, and the engine's
// hand-over of the satellites to the chart.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "OncoreTestSupport.h"
#include "sats/HorizonTraces.h"
#include "model/SatelliteGrid.h"
#include "sats/SatelliteTable.h"
#include "sats/SkyPlot.h"

namespace qor32 {
namespace {

constexpr double kR = 1.0 / 90.0;  // chart radius per degree of elevation

TEST(SkyPlot, TracesLearnFromTrackedSatellitesThatAreHeard) {
  struct Case {
    const char* what;
    int azimuth, elevation, signal;
    bool tracked;
    int horizonPoint;                      // -1: no trace changes
    std::optional<double> horizon, high;   // the two sectors afterwards
    int highPoint;
  };
  const Case cases[] = {
      {"last sectors of both traces", 359, 5, 40, true, 179, 85 * kR, 85 * kR, 35},
      {"first sectors", 0, 30, 12, true, 0, 60 * kR, 60 * kR, 0},
      {"azimuth beyond 359 counts as 359", 400, 10, 20, true, 179, 80 * kR, 80 * kR, 35},
      {"negative azimuth counts as 0", -20, 10, 20, true, 0, 80 * kR, 80 * kR, 0},
      {"at the zenith the high sector stays empty", 123, 90, 30, true, 61, 0.0, std::nullopt, 12},
      {"elevation above 90 is the zenith", 123, 95, 30, true, 61, 0.0, std::nullopt, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSkyPlot plot;
    ASSERT_TRUE(plot.AddSatellite(7, c.azimuth, c.elevation, c.signal, 0, c.tracked));
    const auto& horizon = plot.Traces().Horizon();
    const auto& high = plot.Traces().High();
    ASSERT_TRUE(horizon[c.horizonPoint].has_value());
    EXPECT_NEAR(*horizon[c.horizonPoint], *c.horizon, 1e-12);
    EXPECT_EQ(high[c.highPoint].has_value(), c.high.has_value());
    if (c.high) {
      EXPECT_NEAR(*high[c.highPoint], *c.high, 1e-12);
    }
    int learned = 0;
    for (const auto& p : horizon) learned += p.has_value();
    EXPECT_EQ(learned, 1);
  }

  CSkyPlot plot;
  plot.AddSatellite(3, 100, 20, 0, 1, true);   // not heard
  plot.AddSatellite(4, 100, 20, 35, 1, false); // not used for the fix
  EXPECT_TRUE(plot.Traces().Empty());
  EXPECT_EQ(plot.Satellite(3)->Symbol(), SkySymbol::Cross);
  EXPECT_EQ(plot.Satellite(4)->Symbol(), SkySymbol::Cross);
}

TEST(SkyPlot, HorizonKeepsTheLowestAndTheHighTraceTheHighestElevation) {
  CSkyPlot plot;
  const int azimuth = 47;  // horizon sector 23, high sector 4
  for (int elevation : {30, 12, 50, 20}) plot.AddSatellite(9, azimuth, elevation, 40, 1, true);
  EXPECT_NEAR(*plot.Traces().Horizon()[23], 78 * kR, 1e-12);
  EXPECT_NEAR(*plot.Traces().High()[4], 40 * kR, 1e-12);
  // A pass over the zenith empties the high sector; it is learned anew.
  plot.AddSatellite(9, azimuth, 90, 40, 1, true);
  EXPECT_FALSE(plot.Traces().High()[4].has_value());
  plot.AddSatellite(9, azimuth, 70, 40, -1, true);
  EXPECT_NEAR(*plot.Traces().High()[4], 20 * kR, 1e-12);
  EXPECT_NEAR(*plot.Traces().Horizon()[23], 78 * kR, 1e-12);

  plot.Traces().Reset();
  EXPECT_TRUE(plot.Traces().Empty());
}

TEST(SkyPlot, EverySvidHasItsSlotAndClearingEmptiesThemAll) {
  CSkyPlot plot;
  for (int svid : {1, 32, 33, 120, 211, 255}) EXPECT_TRUE(plot.AddSatellite(svid, 10, 10, 30, 0, true));
  EXPECT_FALSE(plot.AddSatellite(256, 10, 10, 30, 0, true));
  EXPECT_FALSE(plot.AddSatellite(-1, 10, 10, 30, 0, true));
  EXPECT_EQ(plot.Satellites().size(), 6u);
  plot.ClearSatellites();
  EXPECT_TRUE(plot.Satellites().empty());
  EXPECT_FALSE(plot.Satellite(255).has_value());
  EXPECT_FALSE(plot.Traces().Empty()) << "clearing the points keeps the traces";
}

// Each system numbers its satellites from 1: GPS 5 and GLONASS 5 are two
// points, each labelled by its system, and the tooltip names it so.
TEST(SkyPlot, SatellitesOfSeveralSystemsHaveASlotEachAndTheirSystemInTheLabel) {
  CSkyPlot plot;
  EXPECT_TRUE(plot.AddSatellite(5, 10, 20, 30, 0, true, Gnss::Gps, true));
  EXPECT_TRUE(plot.AddSatellite(5, 200, 40, 28, 0, true, Gnss::Glonass, true));
  EXPECT_TRUE(plot.AddSatellite(133, 150, 30, 33, 0, true, Gnss::Sbas, true));
  EXPECT_TRUE(plot.AddSatellite(63, 90, 50, 35, 0, true, Gnss::BeiDou, true));
  EXPECT_FALSE(plot.AddSatellite(64, 90, 50, 35, 0, true, Gnss::BeiDou, true)) << "no BeiDou 64";
  std::vector<std::string> labels;
  for (const SkyPoint& point : plot.Satellites()) labels.push_back(point.Label());
  EXPECT_EQ(labels, (std::vector<std::string>{"G05,30", "S33,33", "C63,35", "R05,28"}));
  const SkyPoint& glonass = *plot.Satellite(SatelliteKey(Gnss::Glonass, 5));
  EXPECT_EQ(SkyTooltipText(glonass.Label(), glonass.azimuth, glonass.radius),
            "PRN R05, Azm = 200, El = 40, Eb/No = 28");
  // The table's records carry their systems to the chart.
  ChannelTable table{};
  table.fill(emptyChannel);
  table[0] = ChannelRecord{5, 20, 10, 30, 1, 8, 0x80, 0};
  table[1] = ChannelRecord{5, 40, 200, 28, 1, 8, 0x80, 0, Gnss::Glonass};
  const auto satellites = SkySatellitesOf(table);
  ASSERT_EQ(satellites.size(), 2u);
  EXPECT_EQ(satellites[1].gnss, Gnss::Glonass);
  EXPECT_TRUE(satellites[0].withSystem);
}

TEST(SkyPlot, PointsAreStyledByDirectionAndTrackingAndLabelled) {
  CSkyPlot plot;
  plot.AddSatellite(12, 45, 30, 40, 1, true);
  plot.AddSatellite(13, 90, 60, 0, -1, true);
  plot.AddSatellite(14, 180, 10, 20, 0, false);
  const SkyPoint& rising = *plot.Satellite(12);
  EXPECT_EQ(rising.Symbol(), SkySymbol::Star);
  EXPECT_EQ(rising.SymbolSize(), 1.5);
  EXPECT_EQ(rising.Colour(), (Rgb{0, 0, 255}));
  EXPECT_EQ(rising.Label(), "12,40");
  EXPECT_EQ(plot.Satellite(13)->Colour(), (Rgb{255, 0, 0}));
  EXPECT_EQ(plot.Satellite(13)->SymbolSize(), 1.0);
  EXPECT_EQ(plot.Satellite(14)->Colour(), (Rgb{0, 128, 128}));

  EXPECT_EQ(SkyTooltipText(rising.Label(), rising.azimuth, rising.radius),
            "PRN 12, Azm = 45, El = 30, Eb/No = 40");
  EXPECT_EQ(SkyTooltipText("7", 3, 0.0), "PRN 7, Azm = 3, El = 90, Eb/No = ");
  EXPECT_EQ(SkyTooltipText("", 3, 0.0), "");
}

TEST(SkyPlot, GeometryPutsNorthUpAndAzimuthClockwise) {
  const SkyGeometry g = SkyGeometry::For(10, 20, 400, 300);
  EXPECT_DOUBLE_EQ(g.centreX, 210);
  EXPECT_DOUBLE_EQ(g.centreY, 170);
  EXPECT_DOUBLE_EQ(g.radius, 127.5);
  struct Case {
    double azimuth, elevation, dx, dy;
  };
  const Case cases[] = {
      {0, 0, 0, -127.5}, {90, 0, 127.5, 0}, {180, 45, 0, 63.75}, {270, 0, -127.5, 0}, {123, 90, 0, 0},
  };
  for (const Case& c : cases) {
    const auto at = g.AtElevation(c.azimuth, c.elevation);
    EXPECT_NEAR(at.x - g.centreX, c.dx, 1e-9) << c.azimuth;
    EXPECT_NEAR(at.y - g.centreY, c.dy, 1e-9) << c.azimuth;
  }
  EXPECT_TRUE(SkyGeometry::For(0, 0, 3, 100).Drawable());
  EXPECT_FALSE(SkyGeometry::For(0, 0, 2, 100).Drawable());
}

// --- Stored traces ----------------------------------------------------------------

CHorizonTraces LearnedTraces() {
  CSkyPlot plot;
  for (int azimuth = 0; azimuth < 360; azimuth += 7)
    plot.AddSatellite(5, azimuth, 5 + azimuth % 60, 30, 1, true);
  return plot.Traces();
}

TEST(HorizonTraces, BothSchemasReadBack) {
  const CHorizonTraces traces = LearnedTraces();
  ASSERT_FALSE(traces.Empty());
  EXPECT_EQ(CHorizonTraces::Load(traces.Store()), traces);

  // The older form holds the horizon line only: the high trace starts empty.
  const CHorizonTraces old = CHorizonTraces::Load(traces.Store(1));
  EXPECT_EQ(old.Horizon(), traces.Horizon());
  EXPECT_EQ(old.High(), TraceRadii{});

  const std::string stored = traces.Store();
  EXPECT_EQ(stored.substr(0, 6), std::string("AZEL\x02\x00", 6));
}

// Builds a stored form by hand: schema, then the series with their counts.
std::string Stored(int schema, const std::vector<std::vector<std::optional<double>>>& series) {
  std::string out = "AZEL";
  out += static_cast<char>(schema);
  out += '\0';
  for (const auto& points : series) {
    const auto n = static_cast<std::uint32_t>(points.size());
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((n >> shift) & 0xFF);
    for (const auto& p : points) {
      out += static_cast<char>(p ? 1 : 0);
      if (!p) continue;
      const auto bits = std::bit_cast<std::uint64_t>(*p);
      for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
    }
  }
  return out;
}

TEST(HorizonTraces, APairWithoutItsPointsOrAPointOffTheChartComesBackEmpty) {
  const std::vector<std::optional<double>> angles(180, 0.0);
  std::vector<std::optional<double>> radii(180, 0.5);
  radii[3] = std::nan("");
  radii[4] = 1.5;
  radii[5] = -0.1;
  radii[6] = std::nullopt;
  radii[7] = 1.0;
  const std::vector<std::optional<double>> short_(179, 0.5);

  const auto full = CHorizonTraces::Load(Stored(2, {angles, radii, angles, radii}));
  EXPECT_EQ(full.Horizon()[0], 0.5);
  for (int i : {3, 4, 5, 6}) EXPECT_FALSE(full.Horizon()[i].has_value()) << i;
  EXPECT_EQ(full.Horizon()[7], 1.0);
  EXPECT_EQ(full.High()[35], 0.5);
  EXPECT_FALSE(full.High()[36].has_value()) << "the high trace has 36 sectors";

  // The horizon pair is short of a point: only that trace is rebuilt.
  const auto partly = CHorizonTraces::Load(Stored(2, {short_, radii, angles, radii}));
  EXPECT_EQ(partly.Horizon(), TraceRadii{});
  EXPECT_EQ(partly.High()[0], 0.5);
}

TEST(HorizonTraces, DamagedFormsLoadAsEmptyTraces) {
  const std::string good = LearnedTraces().Store();
  // Every cut of a good form, and a byte too many.
  for (std::size_t length = 0; length < good.size(); ++length)
    ASSERT_TRUE(CHorizonTraces::Load(good.substr(0, length)).Empty()) << length;
  EXPECT_TRUE(CHorizonTraces::Load(good + "x").Empty());

  std::string otherSchema = good;
  otherSchema[4] = 3;
  EXPECT_TRUE(CHorizonTraces::Load(otherSchema).Empty());
  std::string badFlag = good;
  badFlag[4 + 2 + 4] = 2;  // the first flag byte of the first series
  EXPECT_TRUE(CHorizonTraces::Load(badFlag).Empty());
  // A count far beyond the bytes that follow.
  EXPECT_TRUE(CHorizonTraces::Load(std::string("AZEL\x02\x00\xff\xff\xff\xff", 10)).Empty());

  // Random damage to a good form never crashes and gives readable traces.
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::string bytes = good;
    for (int hits = 1 + round % 5; hits > 0; --hits)
      bytes[random() % bytes.size()] = static_cast<char>(random());
    const CHorizonTraces loaded = CHorizonTraces::Load(bytes);
    for (const auto& r : loaded.Horizon()) {
      if (r) {
        ASSERT_TRUE(*r >= 0.0 && *r <= 1.0);
      }
    }
  }
}

// --- The grid's column widths -------------------------------------------------------------

TEST(SatelliteGridColumns, WidthsFollowTheClientWidth) {
  using Widths = std::array<int, kSatelliteGridColumns>;
  struct Case {
    int width;
    Widths widths;
  };
  const Case cases[] = {
      {1000, {115, 92, 23, 115, 146, 127, 127, 127, 127}},
      // 3/26 of 260 is 30, but the factor falls a hair short of it.
      {260, {29, 23, 6, 29, 37, 34, 34, 34, 34}},
      {0, {}},
      {-5, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SatelliteGridColumnWidths(c.width), c.widths) << c.width;
  for (int width = 100; width < 3000; width += 37) {
    const Widths w = SatelliteGridColumnWidths(width);
    int sum = 0;
    for (int v : w) sum += v;
    EXPECT_LE(sum, width);
    EXPECT_GT(sum, width - 4);
  }
}

// --- The engine hands the chart its satellites ------------------------------------------

struct SkySink : test::SatelliteSink {
  void SetSkySatellites(const std::vector<SkySatellite>& satellites) override { sky.push_back(satellites); }
  std::vector<std::vector<SkySatellite>> sky;
};

ChannelRecord Channel(int svid, int elevation, int azimuth, int signal, std::uint8_t status) {
  return {svid, elevation, azimuth, signal, 1, 8, status, 0};
}

TEST(SkyPlotEngine, ChangedRowsAndTheMenuSendTheSatellitesAboveTheHorizon) {
  test::FakeClock clock;
  test::MemoryProfile profile;
  profile.WriteInt("QorView", "Satellite Sort Mode", 9);  // out of range
  SkySink ui;
  CMemoryPortFactory ports;
  CReceiverEngine engine(clock, profile, ui, ports);
  engine.InitialUpdate();
  EXPECT_EQ(engine.State().satelliteSortMode, kSortUnsorted);
  EXPECT_EQ(profile.GetInt("QorView", "Satellite Sort Mode", -1), kSortUnsorted);

  auto& channels = engine.State().channels;
  channels.fill(emptyChannel);
  channels[0] = Channel(5, 40, 100, 30, 0x80);
  channels[1] = Channel(7, 0, 200, 30, 0x80);   // on the horizon: not charted
  channels[2] = Channel(9, 20, 300, 25, 0x00);  // not used for the fix: a cross
  channels[3] = Channel(200, 60, 10, 45, 0x80);
  engine.UpdateSatelliteTable();
  ASSERT_EQ(ui.sky.size(), 1u);
  const std::vector<SkySatellite> expected = {
      {5, 100, 40, 30, 0, true}, {9, 300, 20, 0, 0, false}, {200, 10, 60, 45, 0, true}};
  EXPECT_EQ(ui.sky.back(), expected);

  engine.UpdateSatelliteTable();  // nothing changed: the chart is left alone
  EXPECT_EQ(ui.sky.size(), 1u);
  engine.RefreshAzElChart();      // the menu command
  EXPECT_EQ(ui.sky.size(), 2u);

  // A header button sorts the rows; the chart follows the new order.
  ui.updates.clear();
  engine.SetSatelliteSortMode(kSortByElevation);
  EXPECT_EQ(engine.State().satelliteSortMode, kSortByElevation);
  EXPECT_EQ(engine.State().satelliteGrid.CellText(2, 1), "200");
  EXPECT_EQ(engine.State().satelliteGrid.CellText(3, 1), "5");
  ASSERT_EQ(ui.sky.size(), 3u);
  EXPECT_EQ(ui.sky.back().front().svid, 200);
  engine.SetSatelliteSortMode(-3);
  EXPECT_EQ(engine.State().satelliteSortMode, kSortUnsorted);
}

}  // namespace
}  // namespace qor32
