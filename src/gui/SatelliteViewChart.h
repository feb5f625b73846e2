#pragma once
// The "Satellite Az-El Chart" window: a polar sky chart with north up and
// azimuth growing clockwise, elevation rings every 30 degrees, the current
// satellites (a star for a tracked satellite that is heard, a cross
// otherwise; teal, blue rising, red setting) with their labels, and the two
// traces learned over the hours: the horizon line (green) and the high trace
// (blue). Hovering over a satellite for half a second shows its values.

#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "gui/PersistentDialog.h"
#include "sats/SkyPlot.h"

QT_BEGIN_NAMESPACE
class QPushButton;
QT_END_NAMESPACE

namespace qor32 {

struct DocObject;

class CSatelliteViewChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHoverDelayMs = 500;

  explicit CSatelliteViewChart(QWidget* parent = nullptr);

  CSkyPlot& Plot() { return plot_; }
  const CSkyPlot& Plot() const { return plot_; }

  void ClearSatellites();
  void AddSatellite(int svid, int azimuth, int elevation, int signal, int direction, bool tracked);
  void ShowSatellites(const std::vector<SkySatellite>& satellites);
  void ResetTraces();

  // --- Geometry: where things are painted, in widget pixels -------------------
  SkyGeometry Geometry() const;
  QPointF PositionOf(double azimuthDegrees, double chartRadius) const;
  // The painted centre of a satellite's symbol (by its slot, SatelliteKey:
  // a GPS satellite's svid); nothing for an empty slot.
  std::optional<QPointF> SatellitePosition(int key) const;
  // The slot of the satellite whose symbol is under the point, or -1.
  int SatelliteAt(const QPointF& point) const;
  // The tooltip text for the point, empty when no satellite is there.
  QString HoverText(const QPointF& point) const;
  // The pixel size of the labels and the symbols at the present size.
  int LabelPixelSize() const;
  // The satellites' labels: the same size, smaller on a small chart.
  int SatelliteLabelPixelSize() const;
  double SymbolUnit() const;

  // The colour a chart colour is painted in: as given on a light
  // background, lighter on a dark one so that it stands out.
  QColor Paint(const Rgb& colour) const;
  bool DarkBackground() const;

  QSize sizeHint() const override { return {420, 420}; }
  QSize minimumSizeHint() const override { return {120, 120}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ShowHoverTip();

  CSkyPlot plot_;
  QTimer hoverTimer_;
  QPoint lastMouse_{-1, -1};
};

// The legend under the chart: the colours of rising and setting satellites,
// the symbols of tracked and untracked ones, the two traces, the label.
QString ChartLegendText();

class CSatelliteViewChartDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 138;
  static constexpr int kResetButtonControl = 1175;
  static constexpr const char* kClassTag = "CSatelliteViewChartDialog";
  static constexpr const char* kResetWarning =
      "WARNING: This will restart the horizon \r\nline generation.  It will take at least  \r\n"
      "12 hours to generate a complete new trace.\r\n\r\nDo you really want to do this?";

  explicit CSatelliteViewChartDialog(IProfile& profile, QWidget* parent = nullptr);

  CSatelliteViewChart& Chart() { return *chart_; }
  QPushButton& ResetButton() { return *resetButton_; }

  void ClearSatellites() { chart_->ClearSatellites(); }
  void AddSatellite(int svid, int azimuth, int elevation, int signal, int direction, bool tracked) {
    chart_->AddSatellite(svid, azimuth, elevation, signal, direction, tracked);
  }
  void ShowSatellites(const std::vector<SkySatellite>& satellites) {
    chart_->ShowSatellites(satellites);
  }
  void ResetTraces() { chart_->ResetTraces(); }

  // The traces to and from the document's slot. A slot that holds anything
  // else (or nothing) gives empty traces.
  DocObject Store() const;
  void Load(const std::optional<DocObject>& object);

  // Shows the window where it was left, restored when minimised.
  void ShowRestored();
  // The "X" button: asks, and restarts the traces on Yes.
  void OnResetButton();
  // Who answers the warning; a message box unless a test says otherwise.
  void SetConfirmation(std::function<bool(const QString&)> ask) { confirm_ = std::move(ask); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the window as its close box does.
  void reject() override;

 private:
  CSatelliteViewChart* chart_;
  QPushButton* resetButton_;
  std::function<bool(const QString&)> confirm_;
};

}  // namespace qor32
