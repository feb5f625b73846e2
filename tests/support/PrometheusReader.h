#pragma once
// A strict reader of the Prometheus text exposition format (version 0.0.4),
// as node_exporter's textfile collector takes it, with one rule more of our
// own: every metric family has its # HELP and its # TYPE line, before its
// samples. Anything the format does not allow is an error naming the line.

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor32::test {

struct PrometheusFamily {
  std::string help;
  std::string type;
};

struct PrometheusExposition {
  std::map<std::string, PrometheusFamily> families;
  // "name{label="value",...}" (labels sorted, as written) -> value.
  std::map<std::string, double> samples;
  std::optional<double> Value(const std::string& series) const {
    const auto it = samples.find(series);
    if (it == samples.end()) return std::nullopt;
    return it->second;
  }
};

namespace prometheus_detail {

inline bool NameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
inline bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }
inline bool LabelStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool LabelChar(char c) { return LabelStart(c) || (c >= '0' && c <= '9'); }

inline bool ValidMetricName(std::string_view s) {
  if (s.empty() || !NameStart(s[0])) return false;
  for (char c : s)
    if (!NameChar(c)) return false;
  return true;
}

inline std::optional<double> ParseValue(std::string_view s) {
  if (s == "NaN" || s == "Nan") return std::nan("");
  if (s == "+Inf") return HUGE_VAL;
  if (s == "-Inf") return -HUGE_VAL;
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  const std::string text(s);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

// The family a sample name belongs to, given the families declared so far.
inline std::string FamilyOf(const std::string& name, const std::map<std::string, PrometheusFamily>& families) {
  for (const char* suffix : {"_sum", "_count", "_bucket"}) {
    const std::string_view n = name, s = suffix;
    if (n.size() > s.size() && n.substr(n.size() - s.size()) == s) {
      const std::string base(n.substr(0, n.size() - s.size()));
      const auto it = families.find(base);
      if (it != families.end() && (it->second.type == "summary" || it->second.type == "histogram")) return base;
    }
  }
  return name;
}

}  // namespace prometheus_detail

// Reads the text; false with the first fault in error.
inline bool ReadPrometheusText(std::string_view text, PrometheusExposition& out, std::string* error) {
  using namespace prometheus_detail;
  out = {};
  if (!text.empty() && text.back() != '\n') {
    *error = "the last line has no line end";
    return false;
  }
  std::set<std::string> closed;  // families whose samples have ended
  std::string current;           // the family of the samples being read
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = text.substr(end + 1);
    ++lineNumber;
    if (line.empty()) continue;
    if (line[0] == '#') {
      // "# HELP name text" / "# TYPE name type"; other comments are free.
      const std::string_view rest = line.substr(1);
      if (!(rest.starts_with(" HELP ") || rest.starts_with(" TYPE "))) continue;
      const bool help = rest.starts_with(" HELP ");
      const std::string_view body = rest.substr(6);
      const auto space = body.find(' ');
      const std::string name(body.substr(0, space));
      if (!ValidMetricName(name)) return fail("bad metric name \"" + name + "\"");
      if (closed.count(name)) return fail("a # line for " + name + " after its samples");
      if (current == name) return fail("a # line for " + name + " among its samples");
      PrometheusFamily& family = out.families[name];
      if (help) {
        if (!family.help.empty()) return fail("a second # HELP for " + name);
        if (space == std::string_view::npos || body.size() == space + 1) return fail("an empty # HELP for " + name);
        const std::string_view doc = body.substr(space + 1);
        for (std::size_t i = 0; i < doc.size(); ++i)
          if (doc[i] == '\\' && (i + 1 >= doc.size() || (doc[i + 1] != '\\' && doc[i + 1] != 'n')))
            return fail("a bad escape in the # HELP of " + name);
          else if (doc[i] == '\\')
            ++i;
        family.help = std::string(doc);
      } else {
        if (!family.type.empty()) return fail("a second # TYPE for " + name);
        if (space == std::string_view::npos) return fail("# TYPE without a type for " + name);
        const std::string type(body.substr(space + 1));
        if (type != "counter" && type != "gauge" && type != "histogram" && type != "summary" && type != "untyped")
          return fail("unknown type \"" + type + "\"");
        family.type = type;
      }
      continue;
    }
    // A sample: name, labels, value, optional timestamp.
    std::size_t i = 0;
    while (i < line.size() && NameChar(line[i])) ++i;
    const std::string name(line.substr(0, i));
    if (!ValidMetricName(name)) return fail("bad metric name");
    std::map<std::string, std::string> labels;
    if (i < line.size() && line[i] == '{') {
      ++i;
      while (i < line.size() && line[i] != '}') {
        const std::size_t start = i;
        if (!LabelStart(line[i])) return fail("bad label name");
        while (i < line.size() && LabelChar(line[i])) ++i;
        const std::string label(line.substr(start, i - start));
        if (label.starts_with("__")) return fail("reserved label name " + label);
        if (i + 1 >= line.size() || line[i] != '=' || line[i + 1] != '"') return fail("label without =\"value\"");
        i += 2;
        std::string value;
        for (;; ++i) {
          if (i >= line.size()) return fail("unterminated label value");
          if (line[i] == '"') break;
          if (line[i] == '\\') {
            if (i + 1 >= line.size()) return fail("unterminated escape");
            const char e = line[++i];
            if (e == 'n') value += '\n';
            else if (e == '\\' || e == '"') value += e;
            else return fail("bad escape in a label value");
          } else {
            value += line[i];
          }
        }
        ++i;  // the closing quote
        if (!labels.emplace(label, value).second) return fail("label " + label + " twice");
        if (i < line.size() && line[i] == ',') ++i;
        else if (i < line.size() && line[i] != '}') return fail("labels not separated by a comma");
      }
      if (i >= line.size()) return fail("unterminated label set");
      ++i;  // '}'
    }
    if (i >= line.size() || line[i] != ' ') return fail("no blank before the value");
    const std::string_view rest = line.substr(i + 1);
    const auto blank = rest.find(' ');
    const std::optional<double> value = ParseValue(rest.substr(0, blank));
    if (!value) return fail("bad value \"" + std::string(rest.substr(0, blank)) + "\"");
    if (blank != std::string_view::npos) {
      const std::string_view stamp = rest.substr(blank + 1);
      if (stamp.empty() || stamp.find_first_not_of("-0123456789") != std::string_view::npos)
        return fail("bad timestamp");
    }

    const std::string family = FamilyOf(name, out.families);
    if (family != current) {
      if (!current.empty()) closed.insert(current);
      if (closed.count(family)) return fail("the samples of " + family + " are not together");
      current = family;
    }
    const auto declared = out.families.find(family);
    if (declared == out.families.end() || declared->second.help.empty() || declared->second.type.empty())
      return fail(family + " has no # HELP and # TYPE before its samples");
    const std::string& type = declared->second.type;
    if (type == "summary" && name == family && !labels.count("quantile"))
      return fail("a summary sample without a quantile");
    if (labels.count("quantile") && !(type == "summary" && name == family))
      return fail("a quantile label outside a summary");
    if (type == "counter" && (!(*value >= 0)))
      return fail("a counter below zero or not a number");
    std::string series = name;
    if (!labels.empty()) {
      series += '{';
      bool first = true;
      for (const auto& [k, v] : labels) {
        if (!first) series += ',';
        first = false;
        series += k + "=\"" + v + "\"";
      }
      series += '}';
    }
    if (!out.samples.emplace(series, *value).second) return fail("the series " + series + " twice");
  }
  for (const auto& [name, family] : out.families)
    if (family.help.empty() || family.type.empty()) {
      *error = name + " lacks its # HELP or # TYPE";
      return false;
    }
  return true;
}

}  // namespace qor32::test
