#include "app/history_window/history_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/settings.h>

#include "app/cli/translated_text.h"
#include "platform/gui/accessibility.h"

namespace app {
namespace {


wxColour Blend(const wxColour& a, const wxColour& b, double share) {
    const auto mix = [&](int x, int y) { return static_cast<unsigned char>(std::lround(x + (y - x) * share)); };
    return wxColour(mix(a.Red(), b.Red()), mix(a.Green(), b.Green()), mix(a.Blue(), b.Blue()));
}

// Room kept inside the plot around the values' extremes: a dot's radius and its pen.
constexpr int kInset = 4;

// Where everything goes: the plot's rectangle and its two scales.
struct Geometry {
    wxRect plot;
    TimeScale time;
    ValueAxis values;
    bool onlyFailures = false;
    bool compact = false;  // no title line
    std::vector<Tick> timeTicks;
    double Y(long long value) const { return values.Y(value, plot.GetTop() + kInset, plot.GetBottom() - kInset); }
};

Geometry Measure(wxDC& dc, const wxSize& size, const ChartSeries& series) {
    Geometry g;
    long long from = std::numeric_limits<long long>::max(), to = std::numeric_limits<long long>::min();
    long long low = std::numeric_limits<long long>::max(), high = std::numeric_limits<long long>::min();
    for (const ChartPoint& p : series.points) {
        from = std::min(from, p.atMs);
        to = std::max(to, p.atMs);
        low = std::min(low, p.value);
        high = std::max(high, p.value);
    }
    for (long long at : series.failuresAtMs) {
        from = std::min(from, at);
        to = std::max(to, at);
    }
    if (from > to) from = to = 0;
    if (from == to) {  // one moment: an hour either side
        from -= 3'600'000;
        to += 3'600'000;
    }
    g.onlyFailures = series.points.empty() && !series.failuresAtMs.empty();

    // A label's height as the font draws it, which may exceed what the font says of itself.
    const int lineHeight = std::max({1, dc.GetCharHeight(), dc.GetTextExtent("-0123456789").y});
    // A chart a few lines high (a small screen's) has no line for its title:
    // the plot needs it more, and the list and the value chosen above say as much.
    g.compact = size.y < 7 * lineHeight;
    const int top = g.compact ? lineHeight / 2 + 4 : lineHeight + 10, bottom = lineHeight + 12, right = 16;
    const int height = std::max(1, size.y - top - bottom);
    int labelWidth = 0;
    if (!g.onlyFailures) {
        // Ticks a label's height and a quarter apart at the least: a label never runs into the next.
        const double apart = lineHeight + std::max(3, lineHeight / 4);
        const int most = 1 + static_cast<int>(std::max(0, height - 1 - 2 * kInset) / apart);  // 1: one label, midway
        g.values = series.points.empty() ? ValueAxisOf(0, 0, most) : ValueAxisOf(low, high, most);
        for (const Tick& t : g.values.ticks)
            labelWidth = std::max(labelWidth, dc.GetTextExtent(wxString::FromUTF8(t.label)).x);
    }
    const int left = labelWidth + 10;
    g.plot = wxRect(left, top, std::max(1, size.x - left - right), height);
    const double width = std::max(1, g.plot.GetWidth() - 1 - 2 * kInset);
    g.time = TimeScale{from, to, static_cast<double>(g.plot.GetLeft() + kInset), width};
    g.timeTicks = TimeTicks(from, to, width, dc.GetTextExtent("00-00 00:00").x + 24.0);
    return g;
}

// Every text of the chart goes through here: what is drawn into an SVG file
// must be characters XML allows (a stored number may hold any).
void DrawShown(wxDC& dc, const wxString& text, int x, int y) { dc.DrawText(XmlAllowed(text), x, y); }

const ChartPoint* Nearest(const std::vector<ChartPoint>& points, long long atMs) {
    auto it = std::lower_bound(points.begin(), points.end(), atMs,
                               [](const ChartPoint& p, long long t) { return p.atMs < t; });
    if (it == points.end()) return points.empty() ? nullptr : &points.back();
    if (it != points.begin() && atMs - std::prev(it)->atMs < it->atMs - atMs) --it;
    return &*it;
}

}  // namespace

ChartColours ChartColours::FromTheme() {
    ChartColours c;
    // The list's colours, which the skin decides: the chart reads as the list above it does.
    c.background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    c.text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    const bool dark = c.background.GetLuminance() < 0.5;
    // Far enough from the background, whichever it is, to read at a glance.
    if (std::abs(c.background.GetLuminance() - c.text.GetLuminance()) < 0.4) c.text = dark ? *wxWHITE : *wxBLACK;
    c.grid = Blend(c.background, c.text, 0.18);
    c.line = dark ? wxColour(0x6C, 0xB4, 0xFF) : wxColour(0x1A, 0x56, 0xB8);
    c.failure = dark ? wxColour(0xFF, 0x7A, 0x6E) : wxColour(0xC0, 0x1C, 0x10);
    return c;
}

namespace {

// The grid with the value and time labels, and the caption of a chart of failures only.
void DrawAxes(wxDC& dc, const wxSize& size, const Geometry& g, const ChartColours& colours, ChartDrawn& drawn) {
    dc.SetPen(wxPen(colours.grid, 1));
    for (const Tick& t : g.values.ticks) {
        const int y = static_cast<int>(std::lround(g.Y(t.at)));
        dc.DrawLine(g.plot.GetLeft(), y, g.plot.GetRight() + 1, y);
        const wxString label = wxString::FromUTF8(t.label);
        const wxSize extent = dc.GetTextExtent(label);
        const wxRect place(g.plot.GetLeft() - 6 - extent.x, y - extent.y / 2, extent.x, extent.y);
        DrawShown(dc, label, place.GetX(), place.GetY());
        drawn.valueLabels.push_back(place);
    }
    for (const Tick& t : g.timeTicks) {
        const int x = static_cast<int>(std::lround(g.time.X(t.at)));
        dc.DrawLine(x, g.plot.GetTop(), x, g.plot.GetBottom() + 4);
        const wxString label = wxString::FromUTF8(t.label);
        const wxSize extent = dc.GetTextExtent(label);
        const wxRect place(std::clamp(x - extent.x / 2, 0, std::max(0, size.x - extent.x)), g.plot.GetBottom() + 6,
                           extent.x, extent.y);
        DrawShown(dc, label, place.GetX(), place.GetY());
        drawn.timeLabels.push_back(place);
    }
    if (g.onlyFailures) {
        // No value to draw an axis of: the plot says why it is empty.
        dc.DrawLine(g.plot.GetLeft(), g.plot.GetBottom(), g.plot.GetRight() + 1, g.plot.GetBottom());
        const wxString only = _("Only failed lookups");
        const wxSize extent = dc.GetTextExtent(only);
        DrawShown(dc, only, g.plot.GetLeft() + (g.plot.GetWidth() - extent.x) / 2,
                  g.plot.GetTop() + (g.plot.GetHeight() - extent.y) / 2);
    }
}

// The line, a few points a pixel column however many lookups there are.
void DrawLine(wxDC& dc, const Geometry& g, const ChartSeries& series, const ChartColours& colours, ChartDrawn& drawn) {
    const std::vector<ChartPoint> kept = ThinToColumns(series.points, g.time);
    drawn.linePoints = kept.size();
    std::vector<wxPoint> line;
    line.reserve(kept.size());
    for (const ChartPoint& p : kept)
        line.emplace_back(static_cast<int>(std::lround(g.time.X(p.atMs))), static_cast<int>(std::lround(g.Y(p.value))));
    dc.SetPen(wxPen(colours.line, 2));
    dc.SetBrush(wxBrush(colours.line));
    if (line.size() > 1) dc.DrawLines(static_cast<int>(line.size()), line.data());
    // Few enough lookups to tell apart: each one a dot.
    if (series.points.size() <= static_cast<std::size_t>(g.plot.GetWidth() / 8))
        for (const wxPoint& p : line) dc.DrawCircle(p, 3);
}

// Failed lookups: a mark at the bottom of the plot at each one's time, one a pixel column.
void DrawFailures(wxDC& dc, const Geometry& g, const ChartSeries& series, const ChartColours& colours) {
    if (series.failuresAtMs.empty()) return;
    dc.SetPen(wxPen(colours.failure, 1));
    dc.SetBrush(wxBrush(colours.failure));
    const int y = g.plot.GetBottom();
    std::optional<int> lastX;
    for (long long at : series.failuresAtMs) {
        const int x = static_cast<int>(std::lround(g.time.X(at)));
        if (x == lastX) continue;
        lastX = x;
        const wxPoint mark[] = {{x, y - 7}, {x - 4, y}, {x + 4, y}};
        dc.DrawPolygon(3, mark);
    }
}

// The point read out: a line down to it, a ring around it, and what it says.
void DrawReadout(wxDC& dc, const Geometry& g, const ChartSeries& series, const ChartColours& colours,
                 long long markedAtMs) {
    const int x = static_cast<int>(std::lround(g.time.X(markedAtMs)));
    dc.SetPen(wxPen(colours.text, 1, wxPENSTYLE_SHORT_DASH));
    dc.DrawLine(x, g.plot.GetTop(), x, g.plot.GetBottom());
    if (const ChartPoint* p = Nearest(series.points, markedAtMs); p && p->atMs == markedAtMs) {
        dc.SetPen(wxPen(colours.text, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(x, static_cast<int>(std::lround(g.Y(p->value))), 5);
    }
    const wxString readout = ReadoutOf(series, markedAtMs);
    const int width = dc.GetTextExtent(readout).x;
    DrawShown(dc, readout, std::clamp(x + 8, g.plot.GetLeft(), std::max(g.plot.GetLeft(), g.plot.GetRight() - width)),
              g.plot.GetTop() + 2);
}

}  // namespace

ChartDrawn DrawChart(wxDC& dc, const wxSize& size, const ChartSeries& series, const wxString& title,
                     const ChartColours& colours, long long markedAtMs) {
    dc.SetBackground(wxBrush(colours.background));
    dc.Clear();
    dc.SetTextForeground(colours.text);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const Geometry g = Measure(dc, size, series);
    ChartDrawn drawn;
    drawn.plot = g.plot;
    drawn.onlyFailures = g.onlyFailures;
    if (!g.compact) DrawShown(dc, title, g.plot.GetLeft(), 4);

    if (series.points.empty() && series.failuresAtMs.empty()) {
        const wxString none = _("No values to draw");
        const wxSize extent = dc.GetTextExtent(none);
        DrawShown(dc, none, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
        return drawn;
    }
    DrawAxes(dc, size, g, colours, drawn);
    // Whatever the values, nothing of theirs leaves the plot.
    dc.SetClippingRegion(g.plot);
    DrawLine(dc, g, series, colours, drawn);
    DrawFailures(dc, g, series, colours);
    if (markedAtMs >= 0) DrawReadout(dc, g, series, colours, markedAtMs);
    dc.DestroyClippingRegion();

    if (!series.failuresAtMs.empty() && !g.compact) {
        const wxString legend = _("▲ lookup failed");
        dc.SetTextForeground(colours.failure);
        DrawShown(dc, legend, size.x - 16 - dc.GetTextExtent(legend).x, 4);
        dc.SetTextForeground(colours.text);
    }
    return drawn;
}

wxString XmlAllowed(const wxString& text) {
    wxString allowed;
    allowed.reserve(text.length());
    for (const wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        const bool control = v < 0x20 && v != '\t' && v != '\n' && v != '\r';
        const bool notACharacter = v == 0xFFFE || v == 0xFFFF || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF;
        allowed += control || notACharacter ? wxUniChar(0xFFFD) : c;
    }
    return allowed;
}

wxString XmlEscaped(const wxString& text) {
    wxString escaped;
    for (const wxUniChar c : XmlAllowed(text)) {
        switch (c.GetValue()) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            case '\r': escaped += "&#13;"; break;  // a parser would read a CR as it is as LF
            default: escaped += c;
        }
    }
    return escaped;
}

wxString ReadoutOf(const ChartSeries& series, long long atMs) {
    const wxString when = wxString::FromUTF8(LocalTime(atMs));
    if (const ChartPoint* p = Nearest(series.points, atMs); p && p->atMs == atMs)
        return when + wxString::FromUTF8("\u3000") + wxString::Format("%lld", p->value);
    return when + wxString::FromUTF8("\u3000") + _("lookup failed");
}

HistoryChart::HistoryChart(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(480, 240), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(200, 100));  // a small screen's history window still has room for it
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { MarkNearest(event.GetX()); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        SetFocus();
        MarkNearest(event.GetX());
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        if (!HasFocus()) Mark(-1);
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        switch (event.GetKeyCode()) {
            case WXK_LEFT: Step(-1); break;
            case WXK_RIGHT: Step(1); break;
            case WXK_HOME: MarkEnd(false); break;
            case WXK_END: MarkEnd(true); break;
            default: event.Skip();
        }
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        Refresh();
        event.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        Refresh();
        event.Skip();
    });
}

void HistoryChart::SetSeries(ChartSeries series, const wxString& title, bool keepMark) {
    m_series = std::move(series);
    m_title = title;
    platform::NameAsChart(this, title);
    long long marked = -1;
    if (keepMark && m_marked >= 0) {
        const ChartPoint* p = Nearest(m_series.points, m_marked);
        const auto& failures = m_series.failuresAtMs;
        if ((p && p->atMs == m_marked) || std::find(failures.begin(), failures.end(), m_marked) != failures.end())
            marked = m_marked;
    }
    Mark(marked, true);  // what is read out is told again: its value may have come with the new series
    Refresh();
}

void HistoryChart::Mark(long long atMs, bool force) {
    if (atMs == m_marked && !force) return;
    m_marked = atMs;
    if (m_readoutSink) m_readoutSink(atMs >= 0 ? ReadoutOf(m_series, atMs) : wxString());
    Refresh();
}

void HistoryChart::MarkNearest(int x) {
    wxClientDC dc(this);
    const Geometry g = Measure(dc, GetClientSize(), m_series);
    if (m_series.points.empty() && m_series.failuresAtMs.empty()) return;
    long long best = -1;
    double distance = std::numeric_limits<double>::max();
    const double span = static_cast<double>(g.time.toMs - g.time.fromMs);
    const long long at = g.time.fromMs + static_cast<long long>((x - g.time.left) / g.time.width * span);
    if (const ChartPoint* p = Nearest(m_series.points, at)) {
        best = p->atMs;
        distance = std::abs(g.time.X(p->atMs) - x);
    }
    for (long long f : m_series.failuresAtMs)
        if (std::abs(g.time.X(f) - x) < distance) {
            distance = std::abs(g.time.X(f) - x);
            best = f;
        }
    Mark(best);
}

std::vector<long long> HistoryChart::Times() const {
    std::vector<long long> times;
    times.reserve(m_series.points.size() + m_series.failuresAtMs.size());
    for (const ChartPoint& p : m_series.points) times.push_back(p.atMs);
    times.insert(times.end(), m_series.failuresAtMs.begin(), m_series.failuresAtMs.end());
    std::sort(times.begin(), times.end());
    return times;
}

void HistoryChart::Step(int by) {
    const std::vector<long long> times = Times();
    if (times.empty()) return;
    const long long last = static_cast<long long>(times.size()) - 1;
    // From the lookup read out; with none, from the first (right) or the last (left).
    long long index = by < 0 ? last : 0;
    if (m_marked >= 0)
        index = std::clamp<long long>(std::lower_bound(times.begin(), times.end(), m_marked) - times.begin() + by, 0, last);
    Mark(times[static_cast<std::size_t>(index)]);
}

void HistoryChart::MarkEnd(bool last) {
    const std::vector<long long> times = Times();
    if (!times.empty()) Mark(last ? times.back() : times.front());
}

void HistoryChart::OnPaint() {
    wxAutoBufferedPaintDC paint(this);
    wxGCDC dc(paint);  // smooth lines
    dc.SetFont(GetFont());
    const ChartColours colours = ChartColours::FromTheme();
    DrawChart(dc, GetClientSize(), m_series, m_title, colours, m_marked);
    if (HasFocus()) {
        dc.SetPen(wxPen(colours.text, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(GetClientSize()).Deflate(1));
    }
}

}  // namespace app
