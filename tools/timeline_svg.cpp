// The timeline's layout: scales, axes, the two plots of every band, the
// header and the footer.
#include "tools/timeline_svg.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "tools/svg_writer.h"
#include "tools/text.h"

namespace {

constexpr double kWidth = 1000;
constexpr double kLeft = 90;  // room for the scale's labels
constexpr double kRight = 20;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kHeaderHeight = 78;
constexpr double kLabelHeight = 22;
constexpr double kRateHeight = 80;
constexpr double kTimestampHeight = 120;
constexpr double kAxisGap = 34;  // below a plot: the axis labels and the caption
constexpr double kBandHeight = kLabelHeight + kRateHeight + kAxisGap + kTimestampHeight + kAxisGap + 10;
constexpr double kFooterHeight = 78;
const char* const kCorrectedColour = "#e08000";
const char* const kJumpColour = "#d00000";

// A linear map of [low, high] onto [from, to] pixels.
struct Scale {
  double low, high, from, to;
  double operator()(double v) const { return high > low ? from + (v - low) / (high - low) * (to - from) : from; }
};

// Ticks at 1, 2 or 5 times a power of ten, about `count` of them, covering
// [low, high]: the first at or below low, the last at or above high.
std::vector<double> Ticks(double low, double high, int count) {
  if (!(high > low)) return {low, low + 1};
  const double raw = (high - low) / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double step = power * (raw / power < 1.5 ? 1 : raw / power < 3.5 ? 2 : raw / power < 7.5 ? 5 : 10);
  std::vector<double> ticks;
  const double first = std::floor(low / step + 1e-9);
  for (double n = first; ticks.empty() || ticks.back() < high - step * 1e-9; n += 1) ticks.push_back(n * step);
  return ticks;
}

// The ticks of an axis that lie on the plot.
std::vector<double> InRange(std::vector<double> ticks, const Scale& scale) {
  std::vector<double> kept;
  for (double t : ticks)
    if (t >= scale.low - 1e-9 && t <= scale.high + 1e-9) kept.push_back(t);
  return kept;
}

std::string Number(double value) {
  char text[64];
  if (std::fabs(value - std::round(value)) < 1e-9)
    std::snprintf(text, sizeof text, "%.0f", value);
  else
    std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string BitRateText(double bitsPerSecond) {
  if (bitsPerSecond >= 1e6) return Number(bitsPerSecond / 1e6) + " Mbit/s";
  if (bitsPerSecond >= 1e3) return Number(bitsPerSecond / 1e3) + " kbit/s";
  return Number(bitsPerSecond) + " bit/s";
}

void Axes(Svg& svg, const Scale& x, const Scale& y, const std::vector<double>& xTicks,
          const std::vector<double>& yTicks, std::string (*xLabel)(double), std::string (*yLabel)(double),
          const std::string& caption) {
  svg.Add("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fafafa\" stroke=\"#999\"/>\n", x.from,
          y.to, x.to - x.from, y.from - y.to);
  for (double t : yTicks) {
    svg.Add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", x.from, y(t), x.to, y(t));
    svg.Text(x.from - 4, y(t) + 4, yLabel(t), " text-anchor=\"end\"");
  }
  for (double t : xTicks) {
    svg.Add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#999\"/>\n", x(t), y.from, x(t),
            y.from + 4);
    svg.Text(x(t), y.from + 16, xLabel(t), " text-anchor=\"middle\"");
  }
  svg.Text(x.to, y.from + 29, caption, " text-anchor=\"end\" fill=\"#555\"");
}

std::string SecondsLabel(double s) { return Number(s) + " s"; }
std::string IndexLabel(double i) { return Number(i); }
std::string RateLabel(double r) { return BitRateText(r); }

// The bit rate as a step line: bits per second of each bin.
void RatePlot(Svg& svg, const RateSeries& series, double top, const std::string& caption) {
  const double firstSecond = static_cast<double>(series.firstSecond);
  const double lastSecond = firstSecond + static_cast<double>(series.bytes.size() * series.secondsPerBin);
  double highest = 0;
  for (int64_t bytes : series.bytes)
    highest = std::max(highest, static_cast<double>(bytes) * 8 / static_cast<double>(series.secondsPerBin));
  const std::vector<double> yTicks = Ticks(0, std::max(highest, 1.0), 3);
  const Scale x{firstSecond, lastSecond, kLeft, kLeft + kPlotWidth};
  const Scale y{0, yTicks.back(), top + kRateHeight, top};
  Axes(svg, x, y, InRange(Ticks(firstSecond, lastSecond, 10), x), yTicks, SecondsLabel, RateLabel, caption);
  svg.Add("<path class=\"bitrate\" data-bytes=\"%" PRId64 "\" data-seconds-per-bin=\"%" PRId64
          "\" fill=\"none\" stroke=\"#2060c0\" stroke-width=\"1.2\" d=\"M%.1f %.1f",
          series.TotalBytes(), series.secondsPerBin, x(firstSecond), y(0));
  double second = firstSecond;
  for (int64_t bytes : series.bytes) {
    const double rate = static_cast<double>(bytes) * 8 / static_cast<double>(series.secondsPerBin);
    second += static_cast<double>(series.secondsPerBin);
    svg.Add("V%.1fH%.1f", y(rate), x(second));
  }
  svg.Add("V%.1f\"/>\n", y(0));
}

std::string MarkTitle(const StreamTimeline& stream, const TimelinePoint& point, const TimelinePoint* previous) {
  std::string title = "packet " + std::to_string(point.index) + ", PID " + std::to_string(stream.Pid()) +
                      ": delivered " + SecondsText(point.delivered) + " s";
  if (point.raw) title += ", in the file " + SecondsText(*point.raw) + " s";
  if (point.corrected) title += "; the read path corrected a jump here";
  if (point.bigStep && previous)
    title += "; a step of " + SecondsText(point.delivered - previous->delivered) + " s as delivered";
  return title;
}

// The delivered timestamps against the packet index, with the marks.
void TimestampPlot(Svg& svg, const StreamTimeline& stream, int64_t packetsInFile, double top) {
  const std::vector<TimelinePoint>& points = stream.Points();
  Scale x{0, static_cast<double>(std::max<int64_t>(packetsInFile, 1)), kLeft, kLeft + kPlotWidth};
  double low = 0, high = 1;
  if (!points.empty()) {
    auto [lowest, highest] =
        std::minmax_element(points.begin(), points.end(),
                            [](const TimelinePoint& a, const TimelinePoint& b) { return a.delivered < b.delivered; });
    low = static_cast<double>(lowest->delivered) / kUnitsPerSecond;
    high = static_cast<double>(highest->delivered) / kUnitsPerSecond;
  }
  const std::vector<double> yTicks = Ticks(low, high, 4);
  const Scale y{yTicks.front(), yTicks.back(), top + kTimestampHeight, top};
  Axes(svg, x, y, InRange(Ticks(x.low, x.high, 10), x), yTicks, IndexLabel, SecondsLabel,
       stream.HasTimestamps() ? "packet index; delivered DTS (PTS where none)" : "packet index; no timestamps");
  if (points.empty()) return;

  auto px = [&](const TimelinePoint& p) { return x(static_cast<double>(p.index)); };
  auto py = [&](const TimelinePoint& p) { return y(static_cast<double>(p.delivered) / kUnitsPerSecond); };
  const std::vector<size_t> drawn =
      PointsToDraw(points, 0, std::max<int64_t>(packetsInFile, 1), kMaxPointsPerSeries / 4);
  svg.Add(
      "<polyline class=\"timestamps\" data-points=\"%d\" fill=\"none\" stroke=\"#333\" stroke-width=\"1\" points=\"",
      static_cast<int>(drawn.size()));
  for (size_t i : drawn) svg.Add("%s%.1f,%.1f", i == drawn.front() ? "" : " ", px(points[i]), py(points[i]));
  svg.Add("\"/>\n");
  for (size_t i = 0; i < points.size(); ++i) {
    const TimelinePoint& p = points[i];
    const TimelinePoint* previous = i > 0 ? &points[i - 1] : nullptr;
    if (p.bigStep && previous) {
      svg.Add(
          "<line class=\"jump-step\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\"/>\n",
          px(*previous), py(*previous), px(p), py(p), kJumpColour);
      svg.Add("<circle class=\"jump\" data-packet=\"%" PRId64
              "\" cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"><title>",
              p.index, px(p), py(p), kJumpColour);
      svg.text += XmlEscape(MarkTitle(stream, p, previous)) + "</title></circle>\n";
    }
    if (p.corrected) {
      svg.Add("<circle class=\"corrected\" data-packet=\"%" PRId64
              "\" cx=\"%.1f\" cy=\"%.1f\" r=\"6\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\"><title>",
              p.index, px(p), py(p), kCorrectedColour);
      svg.text += XmlEscape(MarkTitle(stream, p, previous)) + "</title></circle>\n";
    }
  }
}

}  // namespace

std::string TimelineSvg(const TimelineFacts& facts, const std::vector<StreamTimeline>& streams) {
  // The bit-rate axis of the streams with timestamps is shared, so that their bands line up.
  int64_t from = INT64_MAX, to = INT64_MIN;
  for (const StreamTimeline& stream : streams) {
    if (!stream.HasTimestamps() || stream.BytesBySecond().empty()) continue;
    from = std::min(from, stream.BytesBySecond().begin()->first);
    to = std::max(to, stream.BytesBySecond().rbegin()->first + 1);
  }
  if (from > to) from = to = 0;  // no stream with timestamps carries a byte
  const double height = kHeaderHeight + kBandHeight * static_cast<double>(streams.size()) + kFooterHeight;
  Svg svg;
  svg.Add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.Add(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
      "font-family=\"sans-serif\" font-size=\"11\">\n",
      kWidth, height, kWidth, height);
  svg.Add("<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
  svg.Text(kLeft, 24, facts.fileName, " font-size=\"16\" font-weight=\"bold\"");
  char line[512];
  std::snprintf(line, sizeof line,
                "%" PRId64 " bytes, %d-byte packets, duration %.3f s, %d program%s, %d video and audio stream%s",
                facts.fileSize, facts.packetSize, facts.duration, facts.programs, facts.programs == 1 ? "" : "s",
                static_cast<int>(streams.size()), streams.size() == 1 ? "" : "s");
  svg.Text(kLeft, 44, line, " class=\"header\"");
  svg.Add("<circle cx=\"%.1f\" cy=\"62\" r=\"5\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\"/>\n", kLeft + 5,
          kCorrectedColour);
  svg.Text(kLeft + 15, 66,
           "a jump that the read path corrected (its delivered step differs from the step in the file)");
  svg.Add("<circle cx=\"%.1f\" cy=\"62\" r=\"3.5\" fill=\"%s\"/>\n", kLeft + 535, kJumpColour);
  svg.Text(kLeft + 545, 66, "a delivered step of more than 2.9 s");

  double top = kHeaderHeight;
  for (const StreamTimeline& stream : streams) {
    const bool timed = stream.HasTimestamps();
    const RateSeries series =
        timed ? DecimateBins(stream.BytesBySecond(), from, to, kMaxPointsPerSeries / 2)
              : DecimateBins(stream.BytesBySecond(), 0, static_cast<int64_t>(std::ceil(facts.duration)),
                             kMaxPointsPerSeries / 2);
    const std::string kind = MediaKindName(stream.MediaKind());
    const std::string codec = FourCcText(stream.CodecCode());
    svg.Add("<g class=\"band\" data-pid=\"%d\" data-kind=\"%s\" data-codec=\"%s\" data-payload-bytes=\"%" PRId64
            "\" data-packets=\"%" PRId64 "\">\n",
            stream.Pid(), kind.c_str(), XmlEscape(codec).c_str(), series.TotalBytes(), stream.Packets());
    std::snprintf(line, sizeof line,
                  "PID %s %s \"%s\": %" PRId64 " payload bytes in %" PRId64 " packets, %d timestamps",
                  PidText(stream.Pid()).c_str(), kind.c_str(), codec.c_str(), series.TotalBytes(), stream.Packets(),
                  static_cast<int>(stream.Points().size()));
    svg.Text(kLeft, top + 15, line, " font-size=\"13\" font-weight=\"bold\"");
    const std::string secondsCaption =
        series.secondsPerBin == 1 ? "one-second bins" : std::to_string(series.secondsPerBin) + "-second bins";
    RatePlot(svg, series, top + kLabelHeight,
             timed ? "bit rate in " + secondsCaption + " of the delivered timestamps, seconds"
                   : "bit rate in " + secondsCaption + " of the file position (no timestamps), seconds into the file");
    TimestampPlot(svg, stream, facts.packetsInFile, top + kLabelHeight + kRateHeight + kAxisGap);
    svg.Add("</g>\n");
    top += kBandHeight;
  }

  std::snprintf(line, sizeof line,
                "Made by tsdemux timeline from the %" PRId64
                " packets that the plug-in's ReadPacket delivered in mode 0.",
                facts.packetsDelivered);
  svg.Text(kLeft, top + 16, line, " class=\"footer\" fill=\"#555\"");
  const char* const how[] = {
      "The timestamps in the file come from a read of each stream's packets through the plug-in's own PES parser,",
      "without the read path's correction, each packet counted as the plug-in's reader counts it. A corrected jump",
      "is a packet where delivered minus file timestamp changes. Bit rates: payloadEnd minus payloadStart per packet.",
  };
  for (int i = 0; i < 3; ++i) svg.Text(kLeft, top + 32 + 14 * i, how[i], " class=\"footer\" fill=\"#555\"");
  svg.Add("</svg>\n");
  return svg.text;
}
