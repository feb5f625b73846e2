#include "gui/SatelliteViewChart.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/Qor32Doc.h"
#include "platform/qt/QtProfile.h"

namespace qor32 {
namespace {

// Below this chart radius the satellites' labels get a smaller font, so that
// "number,signal" still fits beside the symbol.
constexpr double kFullLabelRadius = 150.0;
constexpr int kSmallestLabelPixels = 6;
constexpr int kAzimuthStep = 30;
constexpr int kElevationStep = 30;

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

QPainterPath StarPath(const QPointF& centre, double outer) {
  QPainterPath path;
  const double inner = outer * 0.45;
  for (int i = 0; i < 10; ++i) {
    const double radius = i % 2 == 0 ? outer : inner;
    const double angle = i * std::numbers::pi / 5.0;
    const QPointF at(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
    if (i == 0)
      path.moveTo(at);
    else
      path.lineTo(at);
  }
  path.closeSubpath();
  return path;
}

}  // namespace

// --- The chart ------------------------------------------------------------------------

CSatelliteViewChart::CSatelliteViewChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SatelliteViewChart"));
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
  hoverTimer_.setSingleShot(true);
  hoverTimer_.setInterval(kHoverDelayMs);
  connect(&hoverTimer_, &QTimer::timeout, this, &CSatelliteViewChart::ShowHoverTip);
}

void CSatelliteViewChart::ClearSatellites() {
  plot_.ClearSatellites();
  update();
}

void CSatelliteViewChart::AddSatellite(int svid, int azimuth, int elevation, int signal,
                                       int direction, bool tracked) {
  if (plot_.AddSatellite(svid, azimuth, elevation, signal, direction, tracked)) update();
}

void CSatelliteViewChart::ShowSatellites(const std::vector<SkySatellite>& satellites) {
  plot_.ShowSatellites(satellites);
  update();
}

void CSatelliteViewChart::ResetTraces() {
  plot_.Traces().Reset();
  update();
}

SkyGeometry CSatelliteViewChart::Geometry() const {
  const QRect area = rect();
  return SkyGeometry::For(area.left(), area.top(), area.width(), area.height());
}

QPointF CSatelliteViewChart::PositionOf(double azimuthDegrees, double chartRadius) const {
  const SkyGeometry::Point at = Geometry().At(azimuthDegrees, chartRadius);
  return {at.x, at.y};
}

std::optional<QPointF> CSatelliteViewChart::SatellitePosition(int key) const {
  const auto& point = plot_.Satellite(key);
  if (!point || !Geometry().Drawable()) return std::nullopt;
  return PositionOf(point->azimuth, point->radius);
}

int CSatelliteViewChart::LabelPixelSize() const {
  return static_cast<int>(std::clamp(Geometry().radius / 11.0, 8.0, 16.0));
}

int CSatelliteViewChart::SatelliteLabelPixelSize() const {
  const double radius = Geometry().radius;
  if (radius >= kFullLabelRadius) return LabelPixelSize();
  return std::max(kSmallestLabelPixels,
                  static_cast<int>(std::lround(LabelPixelSize() * radius / kFullLabelRadius)));
}

double CSatelliteViewChart::SymbolUnit() const {
  return std::clamp(Geometry().radius / 32.0, 3.0, 9.0);
}

int CSatelliteViewChart::SatelliteAt(const QPointF& point) const {
  int best = -1;
  double bestDistance = 0;
  for (const SkyPoint& satellite : plot_.Satellites()) {
    const QPointF at = PositionOf(satellite.azimuth, satellite.radius);
    const double reach = std::max(6.0, SymbolUnit() * satellite.SymbolSize() + 3.0);
    const double distance = std::hypot(at.x() - point.x(), at.y() - point.y());
    if (distance <= reach && (best < 0 || distance < bestDistance)) {
      best = satellite.Key();
      bestDistance = distance;
    }
  }
  return best;
}

QString CSatelliteViewChart::HoverText(const QPointF& point) const {
  if (!Geometry().Drawable()) return {};
  const int key = SatelliteAt(point);
  if (key < 0) return {};
  const SkyPoint& satellite = *plot_.Satellite(key);
  return FromStd(SkyTooltipText(satellite.Label(), satellite.azimuth, satellite.radius));
}

bool CSatelliteViewChart::DarkBackground() const {
  return palette().color(QPalette::Base).lightness() < 128;
}

QColor CSatelliteViewChart::Paint(const Rgb& colour) const {
  if (!DarkBackground()) return QColor(colour.r, colour.g, colour.b);
  auto lift = [](int c) { return c + (255 - c) * 45 / 100; };
  return QColor(lift(colour.r), lift(colour.g), lift(colour.b));
}

void CSatelliteViewChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& colours = palette();
  painter.fillRect(rect(), colours.color(QPalette::Base));
  const SkyGeometry geometry = Geometry();
  if (!geometry.Drawable()) return;

  const QPointF centre(geometry.centreX, geometry.centreY);
  const double radius = geometry.radius;
  const QColor ink = colours.color(QPalette::Text);
  QColor faint = ink;
  faint.setAlphaF(0.3f);
  QFont font = this->font();
  font.setPixelSize(LabelPixelSize());
  painter.setFont(font);
  const QFontMetricsF metrics(font);

  // Elevation rings and azimuth spokes.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(faint, 1.0));
  for (int elevation = kElevationStep; elevation < 90; elevation += kElevationStep) {
    const double ring = radius * (90 - elevation) / 90.0;
    painter.drawEllipse(centre, ring, ring);
  }
  for (int azimuth = 0; azimuth < 360; azimuth += kAzimuthStep)
    painter.drawLine(centre, PositionOf(azimuth, 1.0));
  QColor rim = ink;
  rim.setAlphaF(0.7f);
  painter.setPen(QPen(rim, 1.5));
  painter.drawEllipse(centre, radius, radius);

  // Azimuth labels round the circle, elevation labels down the north spoke.
  // The satellites' labels keep clear of the azimuth labels too.
  std::vector<QRectF> labelsDrawn;
  painter.setPen(ink);
  for (int azimuth = 0; azimuth < 360; azimuth += kAzimuthStep) {
    const QString text = QString::asprintf("%1.0f", double(azimuth));
    const QSizeF box(metrics.horizontalAdvance(text) + 2, metrics.height());
    const double reach = radius + std::max(box.width(), box.height()) / 2.0 + 2.0;
    const QPointF at = PositionOf(azimuth, reach / radius);
    const QRectF where(at - QPointF(box.width() / 2, box.height() / 2), box);
    painter.drawText(where, Qt::AlignCenter, text);
    labelsDrawn.push_back(where);
  }
  QColor scale = ink;
  scale.setAlphaF(0.6f);
  painter.setPen(scale);
  for (int elevation = 0; elevation <= 90; elevation += kElevationStep) {
    const QPointF at = PositionOf(0, (90 - elevation) / 90.0);
    const QString text = QString::asprintf(" %g ", double(elevation));
    painter.drawText(QRectF(at.x(), at.y(), metrics.horizontalAdvance(text) + 2, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, text);
  }

  // The learned traces: lines through the points that hold a value, round
  // the circle where both ends are known.
  const double traceWidth = std::max(1.5, radius / 120.0);
  auto drawTrace = [&](const TraceRadii& radii, int used, double step, const Rgb& colour) {
    const QColor pen = Paint(colour);
    painter.setPen(QPen(pen, traceWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    auto at = [&](int i) { return PositionOf(i * step, *radii[static_cast<std::size_t>(i)]); };
    int gap = -1;
    for (int i = 0; i < used && gap < 0; ++i)
      if (!radii[static_cast<std::size_t>(i)]) gap = i;
    QPolygonF run;
    if (gap < 0) {  // known all round: a closed line
      for (int i = 0; i < used; ++i) run << at(i);
      run << run.front();
      painter.drawPolyline(run);
      return;
    }
    auto flush = [&] {
      if (run.size() == 1) {
        // A point with no neighbour shows as a dot.
        painter.setBrush(pen);
        painter.drawEllipse(run.front(), traceWidth, traceWidth);
        painter.setBrush(Qt::NoBrush);
      } else if (run.size() > 1) {
        painter.drawPolyline(run);
      }
      run.clear();
    };
    // Once round from just after a gap, so that no run is cut at point 0.
    for (int n = 1; n <= used; ++n) {
      const int i = (gap + n) % used;
      if (radii[static_cast<std::size_t>(i)])
        run << at(i);
      else
        flush();
    }
    flush();
  };
  const CHorizonTraces& traces = plot_.Traces();
  drawTrace(traces.Horizon(), kTracePoints, kHorizonStepDegrees, kHorizonLineColour);
  drawTrace(traces.High(), kHighSectors, kHighStepDegrees, kHighTraceColour);

  // The satellites, labelled.
  const double unit = SymbolUnit();
  QFont labelFont = font;
  labelFont.setBold(true);
  labelFont.setPixelSize(SatelliteLabelPixelSize());
  painter.setFont(labelFont);
  const QFontMetricsF labelMetrics(labelFont);
  // A label goes where it covers no label drawn before it: right of its
  // symbol, else left, above or below.
  for (const SkyPoint& satellite : plot_.Satellites()) {
    const QPointF at = PositionOf(satellite.azimuth, satellite.radius);
    const QColor colour = Paint(satellite.Colour());
    const double size = unit * satellite.SymbolSize();
    if (satellite.Symbol() == SkySymbol::Star) {
      painter.setPen(QPen(colour.darker(DarkBackground() ? 100 : 130), 1.0));
      painter.setBrush(colour);
      painter.drawPath(StarPath(at, size));
    } else {
      painter.setPen(QPen(colour, std::max(1.5, unit / 2.5), Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(at + QPointF(-size, -size), at + QPointF(size, size));
      painter.drawLine(at + QPointF(-size, size), at + QPointF(size, -size));
    }
    const QString label = FromStd(satellite.Label());
    painter.setPen(colour);
    const QSizeF box(labelMetrics.horizontalAdvance(label), labelMetrics.height());
    const QPointF places[] = {
        {at.x() + size + 2, at.y() - size / 2 - labelMetrics.ascent()},
        {at.x() + size + 2, at.y() + size / 2},
        {at.x() - size - 2 - box.width(), at.y() - size / 2 - labelMetrics.ascent()},
        {at.x() - size - 2 - box.width(), at.y() + size / 2},
        {at.x() - box.width() / 2, at.y() - size - 1 - box.height()},
        {at.x() - box.width() / 2, at.y() + size + 1},
    };
    QRectF where(places[0], box);
    for (const QPointF& place : places) {
      const QRectF candidate(place, box);
      if (std::none_of(labelsDrawn.begin(), labelsDrawn.end(),
                       [&](const QRectF& drawn) { return drawn.intersects(candidate); })) {
        where = candidate;
        break;
      }
    }
    labelsDrawn.push_back(where);
    painter.drawText(QPointF(where.left(), where.top() + labelMetrics.ascent()), label);
  }
}

// --- Hover -------------------------------------------------------------------------------

void CSatelliteViewChart::mouseMoveEvent(QMouseEvent* event) {
  hoverTimer_.stop();
  const QPoint at = event->position().toPoint();
  if (at != lastMouse_) {
    if (QToolTip::isVisible()) QToolTip::hideText();
    lastMouse_ = at;
    hoverTimer_.start();
  }
  QWidget::mouseMoveEvent(event);
}

void CSatelliteViewChart::leaveEvent(QEvent* event) {
  hoverTimer_.stop();
  QWidget::leaveEvent(event);
}

void CSatelliteViewChart::ShowHoverTip() {
  const QString text = HoverText(lastMouse_);
  if (!text.isEmpty()) QToolTip::showText(mapToGlobal(lastMouse_), text, this);
}

// --- The dialog ------------------------------------------------------------------------

namespace {

QString Swatch(const Rgb& colour, const QString& mark, const QString& words) {
  return QStringLiteral("<span style=\"color:%1\"><b>%2</b></span>&nbsp;%3")
      .arg(QColor(colour.r, colour.g, colour.b).name(), mark, words);
}

}  // namespace

QString ChartLegendText() {
  const QString star = QStringLiteral("\u2605"), cross = QStringLiteral("\u2715"), line = QStringLiteral("\u2014");
  return Swatch(kSkyBlue, star, QStringLiteral("rising")) + QStringLiteral(" &nbsp;") +
         Swatch(kSkyRed, star, QStringLiteral("setting")) + QStringLiteral(" &nbsp;") +
         Swatch(kSkyTeal, star, QStringLiteral("direction not known")) + QStringLiteral("<br>") +
         star + QStringLiteral("&nbsp;tracked &nbsp;") + cross + QStringLiteral("&nbsp;not tracked &nbsp; ") +
         QStringLiteral("label: satellite,signal<br>") +
         Swatch(kHorizonLineColour, line, QStringLiteral("horizon learnt")) + QStringLiteral(" &nbsp;") +
         Swatch(kHighTraceColour, line, QStringLiteral("highest seen"));
}

CSatelliteViewChartDialog::CSatelliteViewChartDialog(IProfile& profile, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent),
      chart_(new CSatelliteViewChart(this)),
      resetButton_(new QPushButton(QStringLiteral("X"), this)) {
  setWindowTitle(QStringLiteral("Satellite Az-El Chart"));
  setObjectName(QStringLiteral("SatelliteViewChartDialog"));
  setModal(false);
  setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  layout->addWidget(chart_, 1);
  auto* resetRow = new QHBoxLayout;
  // What the colours and symbols say, drawn from the chart's own colours.
  auto* legend = new QLabel(this);
  legend->setObjectName(QStringLiteral("legend"));
  legend->setTextFormat(Qt::RichText);
  legend->setWordWrap(true);
  legend->setText(ChartLegendText());
  resetRow->addWidget(legend, 1);
  resetRow->addWidget(new QLabel(QStringLiteral("Reset the Horizon Line"), this));
  resetButton_->setObjectName(QStringLiteral("control%1").arg(kResetButtonControl));
  resetButton_->setAutoDefault(false);
  const int side = resetButton_->fontMetrics().height() + 8;
  resetButton_->setFixedSize(side, side);
  resetButton_->setToolTip(QStringLiteral("Restart the horizon line"));
  resetRow->addWidget(resetButton_);
  layout->addLayout(resetRow);
  connect(resetButton_, &QPushButton::clicked, this, &CSatelliteViewChartDialog::OnResetButton);
  resize(480, 520);

  confirm_ = [this](const QString& text) {
    return QMessageBox::warning(this, QString::fromLatin1(kAppKey), text,
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
  };
}

DocObject CSatelliteViewChartDialog::Store() const {
  return DocObject{kClassTag, chart_->Plot().Traces().Store()};
}

void CSatelliteViewChartDialog::Load(const std::optional<DocObject>& object) {
  if (object && object->classTag == kClassTag)
    chart_->Plot().Traces() = CHorizonTraces::Load(object->payload);
  else
    chart_->Plot().Traces().Reset();
  chart_->update();
}

void CSatelliteViewChartDialog::ShowRestored() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  ShowPlaced(true);
}

void CSatelliteViewChartDialog::OnResetButton() {
  QString text = QString::fromLatin1(kResetWarning);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (confirm_ && confirm_(text)) ResetTraces();
}

// The satellite points are of the moment; a closed chart keeps only its
// traces.
void CSatelliteViewChartDialog::closeEvent(QCloseEvent* event) {
  ClearSatellites();
  CPersistentDialog::closeEvent(event);
}

void CSatelliteViewChartDialog::reject() {
  ClearSatellites();
  CPersistentDialog::reject();
}

}  // namespace qor32
