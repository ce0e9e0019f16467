// level-preview's picture: the histogram's bins, and the SVG: well-formed, inside its frame,
// showing the plot's text, bars and marks, and byte for byte the known pictures.
#include "tools/level_preview/picture/plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "sim/tokens/tokens.h"
#include "tools/level_preview/picture/text_metrics.h"
#include "tools/level_preview/preview/distribution.h"
#include "tools/level_preview/preview/histogram.h"

namespace level_preview {
namespace {

Distribution DistributionOf(const std::vector<std::string_view>& tokens,
                            const Quillomarvence::LevelParameterSet& params) {
  return ComputeDistribution(sim::ParseEntryTokens(tokens), params);
}

TEST(level_preview_plot_test, histogram_bins_start_at_min_level_and_keep_every_count) {
  const Distribution d = DistributionOf({"30"}, {0.5f, 30, 150});
  const Histogram h = MakeHistogram(d, 80, 30);
  EXPECT_EQ(h.width, 2);
  ASSERT_FALSE(h.bins.empty());
  EXPECT_EQ(h.bins.front().first, 0);
  EXPECT_EQ(h.bins.front().covered, 1);  // level 0 lies outside the levels' range
  EXPECT_EQ(h.bins.back().last, 151);
  EXPECT_EQ(h.bins.back().covered, 1);
  EXPECT_LE(h.bins.size(), 80u);
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  bool starts_at_min = false;
  for (std::size_t i = 0; i < h.bins.size(); ++i) {
    EXPECT_EQ(h.bins[i].last - h.bins[i].first + 1, h.width);
    if (i > 0) {
      EXPECT_EQ(h.bins[i].first, h.bins[i - 1].last + 1);
    }
    starts_at_min |= h.bins[i].first == 30;
    before += h.bins[i].before;
    after += h.bins[i].after;
  }
  EXPECT_TRUE(starts_at_min);
  EXPECT_EQ(before, kCombinations);
  EXPECT_EQ(after, kCombinations);

  EXPECT_EQ(MakeHistogram(d, 200).width, 1);
  // A range as wide as int32 still fits the bins asked for.
  const Histogram w = MakeHistogram(DistributionOf({"1:-2e9:2e9"}, {0.0f, 1, 30}), 80, 1);
  EXPECT_LE(w.bins.size(), 80u);
  EXPECT_EQ(w.width, 100'000'000);
  EXPECT_THROW(MakeHistogram(d, 0), std::invalid_argument);
  // No levels: no bins, each of the width 1 a bar's label reads.
  const Histogram none = MakeHistogram(Distribution{}, 80, 30);
  EXPECT_TRUE(none.bins.empty());
  EXPECT_EQ(none.width, 1);
}

// Where the bins start and how wide they are, for a MinLevel that lies a whole number of bins
// above the lowest level, one that does not, and no alignment at all.
TEST(level_preview_plot_test, histogram_bins_start_as_low_as_alignment_needs_and_no_lower) {
  const struct {
    const char* what;
    std::vector<std::string_view> entries;
    std::optional<std::int32_t> align_to;
    std::int64_t width;
    std::int64_t first;
  } cases[] = {
      // 159 levels: bins of 2 fill 80 bins exactly, so with room kept for alignment they are 5.
      {"offset of four whole bins", {"1:10:168"}, 30, 5, 10},
      {"offset of 3.6 bins", {"1:12:170"}, 30, 5, 10},
      {"aligned to the lowest level", {"1:10:168"}, 10, 5, 10},
      {"not aligned", {"1:10:168"}, std::nullopt, 2, 10},
      {"80 levels, not aligned", {"1:10:89"}, std::nullopt, 1, 10},
  };
  for (const auto& c : cases) {
    const Histogram h = MakeHistogram(DistributionOf(c.entries, {0.0f, 30, 150}), 80, c.align_to);
    EXPECT_EQ(h.width, c.width) << c.what;
    ASSERT_FALSE(h.bins.empty()) << c.what;
    EXPECT_EQ(h.bins.front().first, c.first) << c.what;
    EXPECT_GE(h.bins.front().covered, 1) << c.what;
  }
}

PlotContent Content(std::string subtitle = "subtitle", std::int32_t min_level = 30,
                    std::int32_t max_level = 150) {
  PlotContent content;
  content.text = {"title", std::move(subtitle)};
  content.markers = {{min_level, fmt::format("MinLevel {}", min_level), false},
                     {max_level, fmt::format("MaxLevel {}", max_level), true}};
  content.align_bins_to = min_level;
  return content;
}

// One element of an XML document: its name, attributes and character data, entities resolved.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  int depth = 0;
};

// Reads `xml` as a well-formed XML document must be: the XML declaration, one root element,
// elements closed in order, each attribute once and quoted, no raw '<' or '&' in text or values,
// references only to the predefined entities or to characters. Throws std::runtime_error naming
// the byte offset of the first fault. Enough XML for an SVG written by a program: no comments,
// CDATA or doctype.
class XmlReader {
 public:
  explicit XmlReader(std::string_view xml) : xml_(xml) {}

  std::vector<Element> Read() {
    if (!xml_.starts_with("<?xml ")) Fail("no XML declaration");
    at_ = xml_.find("?>");
    if (at_ == std::string_view::npos) Fail("the XML declaration is not closed");
    at_ += 2;
    while (at_ < xml_.size()) {
      if (xml_[at_] == '<') {
        Tag();
      } else {
        const std::size_t end = std::min(xml_.find('<', at_), xml_.size());
        const std::string text = Unescape(xml_.substr(at_, end - at_));
        if (open_.empty()) {
          if (text.find_first_not_of(" \t\r\n") != std::string::npos) Fail("text outside the root");
        } else {
          elements_[open_.back()].text += text;
        }
        at_ = end;
      }
    }
    if (!open_.empty()) Fail("<" + elements_[open_.back()].name + "> is not closed");
    if (roots_ != 1) Fail(fmt::format("{} root elements", roots_));
    return std::move(elements_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(fmt::format("not well-formed at byte {}: {}", at_, what));
  }

  static bool NameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' ||
           c == '.';
  }

  std::string Name() {
    const std::size_t start = at_;
    if (at_ >= xml_.size() ||
        !(std::isalpha(static_cast<unsigned char>(xml_[at_])) || xml_[at_] == '_'))
      Fail("a name expected");
    while (at_ < xml_.size() && NameChar(xml_[at_])) ++at_;
    return std::string(xml_.substr(start, at_ - start));
  }

  bool SkipSpace() {
    const std::size_t start = at_;
    while (at_ < xml_.size() &&
           std::string_view(" \t\r\n").find(xml_[at_]) != std::string_view::npos)
      ++at_;
    return at_ > start;
  }

  void Expect(char c) {
    if (at_ >= xml_.size() || xml_[at_] != c) Fail(fmt::format("'{}' expected", c));
    ++at_;
  }

  void Tag() {
    ++at_;  // '<'
    if (at_ < xml_.size() && xml_[at_] == '/') {
      ++at_;
      const std::string name = Name();
      SkipSpace();
      Expect('>');
      if (open_.empty() || elements_[open_.back()].name != name)
        Fail("</" + name + "> closes nothing open");
      open_.pop_back();
      return;
    }
    Element element;
    element.name = Name();
    element.depth = static_cast<int>(open_.size());
    if (open_.empty()) ++roots_;
    while (true) {
      const bool spaced = SkipSpace();
      if (at_ < xml_.size() && (xml_[at_] == '/' || xml_[at_] == '>')) break;
      if (!spaced) Fail("attributes must be separated by white space");
      const std::string name = Name();
      SkipSpace();
      Expect('=');
      SkipSpace();
      if (at_ >= xml_.size() || (xml_[at_] != '"' && xml_[at_] != '\'')) Fail("an unquoted value");
      const char quote = xml_[at_++];
      const std::size_t end = xml_.find(quote, at_);
      if (end == std::string_view::npos) Fail("a value is not closed");
      const std::string_view raw = xml_.substr(at_, end - at_);
      if (raw.find('<') != std::string_view::npos) Fail("'<' in the value of " + name);
      std::string value = Unescape(raw);
      at_ = end + 1;
      if (!element.attributes.emplace(name, std::move(value)).second) Fail(name + " given twice");
    }
    const bool empty = xml_[at_] == '/';
    if (empty) ++at_;
    Expect('>');
    elements_.push_back(std::move(element));
    if (!empty) open_.push_back(elements_.size() - 1);
  }

  std::string Unescape(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '<') Fail("a raw '<' in text");
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const std::size_t end = raw.find(';', i);
      if (end == std::string_view::npos) Fail("a raw '&'");
      const std::string_view entity = raw.substr(i + 1, end - i - 1);
      static const std::map<std::string_view, char> kPredefined{
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      if (const auto found = kPredefined.find(entity); found != kPredefined.end()) {
        out += found->second;
      } else if (entity.starts_with('#') && entity.size() > 1) {
        out += '?';  // a character reference; the tests compare no such text
      } else {
        Fail(fmt::format("an unknown entity &{};", entity));
      }
      i = end;
    }
    return out;
  }

  std::string_view xml_;
  std::size_t at_ = 0;
  std::vector<Element> elements_;
  std::vector<std::size_t> open_;
  int roots_ = 0;
};

double Number(const Element& element, const std::string& attribute) {
  const auto found = element.attributes.find(attribute);
  if (found == element.attributes.end())
    throw std::runtime_error("<" + element.name + "> has no " + attribute);
  double value = 0;
  const std::string& text = found->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw std::runtime_error("<" + element.name + "> " + attribute + "=\"" + text + "\"");
  return value;
}

std::string Attribute(const Element& element, const std::string& attribute) {
  const auto found = element.attributes.find(attribute);
  return found == element.attributes.end() ? "" : found->second;
}

TEST(level_preview_plot_test, the_xml_reader_refuses_what_is_not_well_formed) {
  const std::string_view bad[] = {
      "<svg/>",                                                   // no declaration
      "<?xml version=\"1.0\"?>\n<svg><rect></svg>",               // not closed in order
      "<?xml version=\"1.0\"?>\n<svg x=\"1\" x=\"2\"/>",          // an attribute twice
      "<?xml version=\"1.0\"?>\n<svg x=1/>",                      // unquoted
      "<?xml version=\"1.0\"?>\n<svg><text>a & b</text></svg>",   // a raw '&'
      "<?xml version=\"1.0\"?>\n<svg><text>&nbsp;</text></svg>",  // not a predefined entity
      "<?xml version=\"1.0\"?>\n<svg x=\"<\"/>",                  // '<' in a value
      "<?xml version=\"1.0\"?>\n<svg/><svg/>",                    // two roots
      "<?xml version=\"1.0\"?>\n<svg>",                           // not closed
      "<?xml version=\"1.0\"?>\n<svg x=\"1\"y=\"2\"/>",           // no space between
  };
  for (const std::string_view xml : bad) {
    EXPECT_THROW(XmlReader(xml).Read(), std::runtime_error) << xml;
  }
  const auto good =
      XmlReader(
          "<?xml version=\"1.0\"?>\n<svg a='1'>\n<text x=\"2\">a &amp; &lt;b&gt;</text>\n</svg>\n")
          .Read();
  ASSERT_EQ(good.size(), 2u);
  EXPECT_EQ(good[1].text, "a & <b>");
  EXPECT_EQ(good[1].depth, 1);
}

constexpr double kWidth = kPlotWidth;
constexpr double kHeight = kPlotHeight;
constexpr const char* kBeforeFill = "#4c72b0";
constexpr const char* kAfterFill = "#dd8452";

// The horizontal extent of a text element, from its anchor and the font's advance widths.
std::pair<double, double> TextExtent(const Element& text) {
  const double x = Number(text, "x");
  const double width =
      TextAdvance(text.text, Number(text, "font-size"), Attribute(text, "font-weight") == "bold");
  const std::string anchor = Attribute(text, "text-anchor");
  if (anchor == "middle") return {x - width / 2, x + width / 2};
  if (anchor == "end") return {x - width, x};
  return {x, x + width};
}

struct SvgCase {
  const char* name;
  std::vector<std::string_view> entries;
  Quillomarvence::LevelParameterSet params;
  // The marker labels the axis shows: those of levels inside its range.
  std::vector<std::string> markers_shown;
  friend void PrintTo(const SvgCase& c, std::ostream* os) { *os << c.name; }
};

class SvgPicture : public testing::TestWithParam<SvgCase> {};

// Whatever the distribution: a well-formed SVG of the plot's size, only rectangles, lines and
// text directly in it, everything inside the frame (text measured with the font's widths), the
// titles and the legend, bars of both colours and the marked levels that lie on the axis.
TEST_P(SvgPicture, is_well_formed_and_shows_the_plot_inside_its_frame) {
  const SvgCase& c = GetParam();
  const std::string subtitle = fmt::format("{} <&> · \"subtitle\" → {}", c.name, c.params.MinLevel);
  const std::string svg = RenderPlotSvg(DistributionOf(c.entries, c.params),
                                        Content(subtitle, c.params.MinLevel, c.params.MaxLevel));
  std::vector<Element> elements;
  ASSERT_NO_THROW(elements = XmlReader(svg).Read()) << svg.substr(0, 400);
  ASSERT_FALSE(elements.empty());
  const Element& root = elements.front();
  EXPECT_EQ(root.name, "svg");
  EXPECT_EQ(Attribute(root, "xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(Attribute(root, "width"), std::to_string(kPlotWidth));
  EXPECT_EQ(Attribute(root, "height"), std::to_string(kPlotHeight));
  EXPECT_EQ(Attribute(root, "viewBox"), fmt::format("0 0 {} {}", kPlotWidth, kPlotHeight));

  std::vector<std::string> texts;
  int before_bars = 0;
  int after_bars = 0;
  int dashed = 0;
  const auto inside = [](double x, double y) {
    return x >= 0 && x <= kWidth && y >= 0 && y <= kHeight;
  };
  for (std::size_t i = 1; i < elements.size(); ++i) {
    const Element& e = elements[i];
    EXPECT_EQ(e.depth, 1) << e.name;
    if (e.name == "rect") {
      const double x = Number(e, "x"), y = Number(e, "y");
      const double w = Number(e, "width"), h = Number(e, "height");
      EXPECT_TRUE(w >= 0 && h >= 0 && inside(x, y) && inside(x + w, y + h))
          << fmt::format("rect {} {} {} {}", x, y, w, h);
      // The legend's swatches are 16 pixels square at the top; the bars stand on the x axis.
      const bool swatch = w == 16 && h == 16;
      if (!swatch && Attribute(e, "fill") == kBeforeFill) ++before_bars;
      if (!swatch && Attribute(e, "fill") == kAfterFill) ++after_bars;
    } else if (e.name == "line") {
      EXPECT_TRUE(inside(Number(e, "x1"), Number(e, "y1")) &&
                  inside(Number(e, "x2"), Number(e, "y2")))
          << fmt::format("line {} {} {} {}", Number(e, "x1"), Number(e, "y1"), Number(e, "x2"),
                         Number(e, "y2"));
      if (!Attribute(e, "stroke-dasharray").empty()) ++dashed;
    } else if (e.name == "text") {
      texts.push_back(e.text);
      if (Attribute(e, "transform").empty()) {
        const auto [left, right] = TextExtent(e);
        EXPECT_TRUE(left >= 0 && right <= kWidth && inside(Number(e, "x"), Number(e, "y")))
            << "\"" << e.text << "\" from " << left << " to " << right;
      }
    } else {
      ADD_FAILURE() << "unexpected <" << e.name << ">";
    }
  }
  const auto shown = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  for (const std::string& text : {std::string("title"), subtitle, std::string(kBeforeIs),
                                  std::string("after: with the plugin")}) {
    EXPECT_TRUE(shown(text)) << text;
  }
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.starts_with("base level"); }));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.starts_with("share of creatures");
  }));
  EXPECT_GE(before_bars, 1);
  EXPECT_GE(after_bars, 1);
  for (const std::string& marker : c.markers_shown) EXPECT_TRUE(shown(marker)) << marker;
  EXPECT_EQ(dashed, static_cast<int>(c.markers_shown.size()));
}

INSTANTIATE_TEST_SUITE_P(
    level_preview_plot_test, SvgPicture,
    testing::Values(
        SvgCase{"sample",
                {"6:1:5", "4:6:12", "2:13:20", "1:21:30"},
                {0.5f, 30, 150},
                {"MinLevel 30", "MaxLevel 150"}},
        SvgCase{"one_entry", {"30"}, {0.5f, 30, 150}, {"MinLevel 30", "MaxLevel 150"}},
        SvgCase{"no_entries", {}, {0.5f, 30, 150}, {"MinLevel 30", "MaxLevel 150"}},
        // A few levels, widened to cells of at most 60 pixels; the marks lie beyond them.
        SvgCase{"few_levels_never_raised", {"1:5:7"}, {0.0f, 30, 150}, {}},
        SvgCase{"min_above_max", {"10"}, {1.0f, 40, 20}, {"MinLevel 40", "MaxLevel 20"}},
        SvgCase{"int32_wide", {"1:-2e9:2e9"}, {0.0f, 1, 30}, {"MinLevel 1", "MaxLevel 30"}}),
    [](const testing::TestParamInfo<SvgCase>& param_info) {
      return std::string(param_info.param.name);
    });

// The SVG keeps its text as text elements, escaped, so what the picture says can be read here.
TEST(level_preview_plot_test, svg_keeps_text_and_marks_min_and_max_level) {
  // Bins of two levels aligned to MinLevel 30 start at 0; no level below 1 is labelled.
  const std::string svg =
      RenderPlotSvg(DistributionOf({"30"}, {0.5f, 30, 150}), Content("a & b <c> \"d\""));
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(svg.find("<path"), std::string::npos) << "text drawn as outlines";
  const std::vector<std::string> shown_texts{
      ">title</text>",
      ">a &amp; b &lt;c&gt; &quot;d&quot;</text>",
      std::string(">") + kBeforeIs + "</text>",
      ">MinLevel 30</text>",
      ">MaxLevel 150</text>",
  };
  for (const std::string& shown : shown_texts) {
    EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  }
  // Level labels are the centred ones (the share labels are right-aligned).
  const auto level_label = [&](const std::string& level) {
    return std::regex_search(svg, std::regex("text-anchor=\"middle\"[^>]*>" + level + "</text>"));
  };
  EXPECT_TRUE(level_label("1")) << "the first level";
  EXPECT_TRUE(level_label("140"));
  EXPECT_FALSE(level_label("0")) << "a label below level 1";
}

// A bin the levels fill only in part gets bars as wide as a whole bin's: bins of two levels
// aligned to MinLevel 30 put level 1 alone into the bin of levels 0 and 1, at the axis's left end,
// and level 150 alone into the last one. Every bar of both series is 5.29 or 5.30 pixels wide
// (the whole bin, 13.93 pixels, less its padding, halved), and no level 0 is labelled.
TEST(level_preview_plot_test, a_bin_filled_in_part_has_bars_as_wide_as_the_others) {
  const std::string svg = RenderPlotSvg(DistributionOf({"1:1:150"}, {0.5f, 30, 150}), Content());
  std::vector<double> before_x;
  std::vector<double> after_x;
  for (const Element& e : XmlReader(svg).Read()) {
    if (e.name != "rect" || Number(e, "width") == 16) continue;  // not the legend's swatches
    const std::string fill = Attribute(e, "fill");
    if (fill != kBeforeFill && fill != kAfterFill) continue;
    EXPECT_NEAR(Number(e, "width"), 5.295, 0.006) << fill << " bar at x " << Number(e, "x");
    (fill == kBeforeFill ? before_x : after_x).push_back(Number(e, "x"));
  }
  ASSERT_EQ(before_x.size(), 76u);  // levels 0 .. 151, two a bar
  ASSERT_EQ(after_x.size(), 76u);
  // The first pair starts one padding (1.67 pixels) right of the axis's start at x 103.
  EXPECT_NEAR(before_x.front(), 104.67, 0.006);
  EXPECT_NEAR(after_x.front(), 109.97, 0.006);
  EXPECT_NEAR(before_x.back(), 1149.74, 0.006);
  EXPECT_EQ(svg.find(">0</text>"), std::string::npos) << "a label below level 1";
  EXPECT_NE(svg.find("text-anchor=\"middle\" fill=\"#262626\">1</text>"), std::string::npos)
      << "level 1 is labelled";
}

// The axis's first level is labelled unless a round level lies less than 0.6 steps above it: the
// levels 4 .. 100 (MaxLevel 100; bins of two from level 4, ticks every 10 levels) put level 10 six
// levels above level 4, which is labelled; from level 7 it is three levels, and 7 is not.
TEST(level_preview_plot_test, the_first_level_is_labelled_unless_a_round_one_is_near) {
  const struct {
    std::string_view entry;
    std::string first;
    bool labelled;
  } cases[] = {{"1:4:100", "4", true}, {"1:7:100", "7", false}};
  for (const auto& c : cases) {
    const std::string svg =
        RenderPlotSvg(DistributionOf({c.entry}, {0.5f, 30, 100}), Content("subtitle", 30, 100));
    const auto level_label = [&](const std::string& level) {
      return svg.find("text-anchor=\"middle\" fill=\"#262626\">" + level + "</text>") !=
             std::string::npos;
    };
    EXPECT_EQ(level_label(c.first), c.labelled) << c.entry;
    EXPECT_TRUE(level_label("10")) << c.entry;
    EXPECT_TRUE(level_label("100")) << c.entry;
  }
}

// A subtitle too wide for the plot is set smaller, to the width the font's advances give it.
TEST(level_preview_plot_test, a_long_subtitle_is_set_smaller_to_fit) {
  const std::string subtitle(200, 'W');
  const std::string svg = RenderPlotSvg(DistributionOf({"30"}, {0.5f, 30, 150}), Content(subtitle));
  const auto elements = XmlReader(svg).Read();
  const auto found = std::find_if(elements.begin(), elements.end(),
                                  [&](const Element& e) { return e.text == subtitle; });
  ASSERT_NE(found, elements.end());
  const double size = Number(*found, "font-size");
  EXPECT_LT(size, 14);
  // As wide as the plot's frame, but for the size written to two decimals.
  const auto [left, right] = TextExtent(*found);
  EXPECT_NEAR(right - left, kWidth - 30 - 95, (right - left) / size * 0.005);
}

// Known pictures: the SVG of each case below, byte for byte as tests/data/pictures/<name>.svg
// holds it, on every system. The files were checked by eye (drawn to PNG) when they were made.
// A change that moves anything in the picture makes these fail; when the change is meant,
// regenerate the files by running this program with QM_REGENERATE_PICTURES set to the reason,
//   QM_REGENERATE_PICTURES="why the pictures change" build/default/tests/level_preview_plot_test
// then look at every rewritten picture before committing it. Nothing else writes them.
struct PictureCase {
  const char* name;
  std::vector<std::string_view> entries;
  Quillomarvence::LevelParameterSet params;
  bool aligned = true;  // bins aligned to MinLevel, as the tool draws them
  friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

std::filesystem::path PicturePath(const char* name) {
  return std::filesystem::path(QM_SOURCE_DIR) / "tests" / "data" / "pictures" /
         (std::string(name) + ".svg");
}

// The file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Replaces `path` by a whole new file holding `bytes`: written beside it, then renamed over it.
void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path part = path;
  part += ".new";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + part.string());
  }
  std::filesystem::rename(part, path);
}

// Where `actual` first differs from `expected`: the line number and both lines.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const std::size_t line_start = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;
  const auto line_of = [&](const std::string& text) {
    if (line_start > text.size()) return std::string();
    return text.substr(line_start, text.find('\n', line_start) - line_start);
  };
  const auto line_number =
      std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(line_start),
                 '\n') +
      1;
  return fmt::format("line {}:\n  known: {}\n  drawn: {}", line_number, line_of(expected),
                     line_of(actual));
}

class KnownPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(KnownPicture, svg_is_byte_for_byte_the_known_picture) {
  const PictureCase& c = GetParam();
  PlotContent content = Content(c.name, c.params.MinLevel, c.params.MaxLevel);
  if (!c.aligned) content.align_bins_to.reset();
  const std::string svg = RenderPlotSvg(DistributionOf(c.entries, c.params), content);
  const std::filesystem::path path = PicturePath(c.name);
  if (const char* reason = std::getenv("QM_REGENERATE_PICTURES");
      reason != nullptr && *reason != '\0') {
    WriteWhole(path, svg);
    std::cout << "rewrote " << path.string() << " (" << reason << ")\n";
    return;
  }
  const std::optional<std::string> known = ReadWhole(path);
  ASSERT_TRUE(known.has_value()) << "cannot read " << path.string();
  EXPECT_TRUE(svg == *known) << c.name << " differs from " << path.string() << " at "
                             << FirstDifference(*known, svg);
}

// Few pictures, each laying the plot out in its own way.
INSTANTIATE_TEST_SUITE_P(
    level_preview_plot_test, KnownPicture,
    testing::Values(
        // Three levels away from level 1, widened to cells of 60 pixels around their centre; the
        // shares are tens of percent (whole-number labels), every level labelled.
        PictureCase{"narrow_range", {"1:50:52"}, {0.5f, 30, 150}},
        // A range as wide as int32 in bins of 100 million, long labels at the right end.
        PictureCase{"wide_range", {"1:-2e9:2e9"}, {0.0f, 1, 30}},
        // MinLevel's label, a few pixels too long for the room right of its line, reads to the
        // left of it; MaxLevel's, too near the left edge, to the right.
        PictureCase{"labels_pushed_in_from_the_edges", {"1:1:150"}, {0.5f, 142, 3}},
        // MinLevel and MaxLevel one level apart: the labels read away from each other's lines
        // and the second, which would overlap the first, moves a row lower.
        PictureCase{"labels_left_and_right", {"2:1:100", "1:20:40"}, {0.5f, 50, 50}},
        // Bins of five levels aligned to MinLevel, four whole bins above the lowest level.
        PictureCase{"aligned_bins", {"1:10:169"}, {0.5f, 30, 150}},
        // No alignment asked for: bins of two levels from the lowest level on, the widest that
        // 80 bins allow for 159 levels.
        PictureCase{"unaligned_bins", {"3:40:119", "1:120:198"}, {0.5f, 30, 150}, false}),
    [](const testing::TestParamInfo<PictureCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace level_preview
