/*
 * Turns the finished text of a report into messages ready to post. BuildReportMessages cuts the
 * text into lines, groups them into parts by the configured byte limit, and wraps each part in
 * control lines, a tear line and an origin line. Part i takes the serial first_serial + i, so the
 * caller needs as many consecutive serials reserved as there are parts. The limit covers the
 * report lines alone; the wrapping lines come on top of it.
 */
#include "report/report_message.h"

#include <cstdio>
#include <cstdlib>

#include "msgbase/msg_base.h"
#include "util/version.h"

namespace zendra {
namespace {

constexpr size_t kOriginLineLength = 79;
constexpr std::string_view kOriginPrefix = " * Origin: ";
// The longest subject a message header holds.
constexpr size_t kMaxSubject = 71;

// The extra byte is the carriage return that BuildReportMessages puts behind each line.
size_t LineCost(const std::string& line) { return line.size() + 1; }

}  // namespace

// CR, LF and CR LF each end one line, so "a\r\n\r\nb" gives "a", "" and "b". A line end at the
// very end adds no empty line, and an empty report gives no lines.
std::vector<std::string> ReportLines(std::string_view report) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(report.substr(start));
      break;
    }
    lines.emplace_back(report.substr(start, end - start));
    start = end + (report[end] == '\r' && end + 1 < report.size() && report[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::vector<std::vector<std::string>> SplitReportLines(const std::vector<std::string>& lines,
                                                       size_t limit) {
  // A piece of an overlong line takes limit - 1 characters; below 2 that would be none, and the
  // cutting loop would not advance.
  if (limit < 2) limit = 2;
  std::vector<std::vector<std::string>> parts;
  std::vector<std::string> part;
  size_t size = 0;
  // Needs a part that is not empty and moves at least one line out of it, so the loops that call
  // it come to an end. With limit 100 and line costs 40, 39, 1 (blank) and 15, the blank line ends
  // at 80, which is at least 75: the cut falls behind it and the last line is carried over.
  auto close_part = [&] {
    // Cut behind the last blank line that ends in the last quarter of the
    // part; its lines behind it start the next part.
    size_t cut = part.size();
    size_t end = size;
    for (size_t i = part.size(); i-- > 0;) {
      if (end * 4 < limit * 3) break;
      if (part[i].empty() && i + 1 < part.size()) {
        cut = i + 1;
        break;
      }
      end -= LineCost(part[i]);
    }
    std::vector<std::string> rest(part.begin() + static_cast<std::ptrdiff_t>(cut), part.end());
    part.resize(cut);
    parts.push_back(std::move(part));
    part = std::move(rest);
    size = 0;
    for (const std::string& line : part) size += LineCost(line);
  };
  for (const std::string& whole : lines) {
    std::string_view line = whole;
    // A line too long for any message goes in pieces.
    while (line.size() + 1 > limit) {
      while (!part.empty()) close_part();
      // With its line end the piece costs exactly the limit. The lines collected earlier were
      // closed first, which keeps the order.
      parts.push_back({std::string(line.substr(0, limit - 1))});
      line.remove_prefix(limit - 1);
    }
    const std::string piece(line);
    while (size + LineCost(piece) > limit && !part.empty()) close_part();
    size += LineCost(piece);
    part.push_back(piece);
  }
  // An empty report still gives one part without lines, and so one message.
  if (!part.empty() || parts.empty()) parts.push_back(std::move(part));
  return parts;
}

std::string OriginLine(std::string_view origin, const FidoAddress& address) {
  const std::string tail = " (" + AddrToStr(address) + ")";
  // Only the origin text is shortened, never the address: a 10-character address leaves 79 - 11 -
  // 13 = 55 characters. The comparison keeps the unsigned subtraction from wrapping.
  const size_t room = kOriginLineLength > kOriginPrefix.size() + tail.size()
                          ? kOriginLineLength - kOriginPrefix.size() - tail.size()
                          : 0;
  return std::string(kOriginPrefix) + std::string(origin.substr(0, room)) + tail;
}

// Only negative offsets carry a sign: 330 gives "0530", -210 gives "-0330".
std::string TzutcText(int32_t minutes_east) {
  char text[16];
  const int32_t magnitude = std::abs(minutes_east);
  std::snprintf(text, sizeof text, "%s%02d%02d", minutes_east < 0 ? "-" : "", magnitude / 60,
                magnitude % 60);
  return text;
}

std::string SerialText(uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", serial);
  return text;
}

std::vector<OutgoingMsg> BuildReportMessages(std::string_view report,
                                             const ReportMessageSettings& settings,
                                             const MsgDateTime& written, int32_t utc_offset_minutes,
                                             uint32_t first_serial) {
  const std::vector<std::vector<std::string>> parts =
      SplitReportLines(ReportLines(report), settings.split_bytes);
  std::vector<OutgoingMsg> messages;
  const std::string address = AddrToStr(settings.address);
  for (size_t i = 0; i < parts.size(); ++i) {
    OutgoingMsg message;
    message.area = settings.area;
    message.from = settings.from;
    message.to = settings.to;
    message.subject = settings.subject;
    if (parts.size() > 1) {
      const std::string suffix =
          " (" + std::to_string(i + 1) + "/" + std::to_string(parts.size()) + ")";
      // The subject gives way, not the part number: " (2/3)" leaves 65 characters of it.
      if (message.subject.size() + suffix.size() > kMaxSubject) {
        message.subject.resize(kMaxSubject > suffix.size() ? kMaxSubject - suffix.size() : 0);
      }
      message.subject += suffix;
    }
    message.orig = settings.address;
    message.written = written;
    message.arrived = written;
    message.attributes = kAttrLocal;
    std::string& text = message.text;
    // The CHRS literal is split after \x01 because "C" is a hexadecimal digit and would be read as
    // part of the escape.
    for (const std::string& line : {
             "\x01MSGID: " + address + " " + SerialText(first_serial + static_cast<uint32_t>(i)),
             "\x01PID: Zendra " + std::string(kProgramVersion),
             "\x01TZUTC: " + TzutcText(utc_offset_minutes),
             "\x01"
             "CHRS: " +
                 settings.charset + " " + std::to_string(settings.charset_level),
         }) {
      text.append(line).push_back('\r');
    }
    for (const std::string& line : parts[i]) text.append(line).push_back('\r');
    text.append("--- Zendra ").append(kProgramVersion).push_back('\r');
    text.append(OriginLine(settings.origin, settings.address)).push_back('\r');
    messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace zendra
