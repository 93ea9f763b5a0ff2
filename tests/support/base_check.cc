/*
 * Walks the files of a message base as they lie on disk and answers with the first broken rule
 * found, or with an empty text. The Squish check follows the frame chain from the base header,
 * then holds the index against the chain it gathered; the JAM check starts from the index and
 * follows each record to its header and text. Sums of offsets are made in 64 bits, so that a
 * damaged 32-bit value cannot wrap round to a small one. The *.MSG check looks at names and sizes,
 * and CheckKnownLineEnds at a text already loaded.
 */
#include "tests/support/base_check.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "msgbase/fido_msg_format.h"
#include "msgbase/jam_format.h"
#include "msgbase/squish_format.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"

namespace zendra::test {
namespace {

// The file `base` + "." + extension in either letter case.
std::string ReadBaseFile(const std::string& base, std::string_view extension, bool& found) {
  for (bool lower : {true, false}) {
    std::string ext(extension);
    for (char& c : ext) c = static_cast<char>(lower ? tolower(c) : toupper(c));
    const std::string name = base + "." + ext;
    if (TestFileExists(name)) {
      found = true;
      return ReadTestFile(name);
    }
  }
  // The flag tells a missing file from an empty one: an empty index is what a base without
  // messages has.
  found = false;
  return std::string();
}

}  // namespace

std::string CheckSquishBase(const std::string& path, bool stopped_store) {
  bool found_data = false;
  bool found_index = false;
  const std::string data = ReadBaseFile(path, squish::kDataExtension, found_data);
  const std::string index = ReadBaseFile(path, squish::kIndexExtension, found_index);
  if (!found_data || !found_index) return "files missing";
  if (data.size() < squish::kBaseHeaderSize) return "data file shorter than its header";
  if (index.size() % squish::kIndexRecordSize != 0) return "partial index record";
  squish::BaseHeader header;
  squish::DecodeBaseHeader(data.data(), header);
  if (header.end_frame > data.size()) return "end frame beyond the file";
  const size_t count = index.size() / squish::kIndexRecordSize;
  // Checked against the chain below.
  const bool record_missing = stopped_store && header.num_msg == count + 1;
  // With stopped_store a header that counts 5 against 4 index records gets past here, but then the
  // chain must hold 5 frames too.
  if (header.num_msg != count && !record_missing) {
    return "header counts " + std::to_string(header.num_msg) + " messages, index " +
           std::to_string(count);
  }
  if (header.high_msg != header.num_msg) return "high message differs from the count";
  std::vector<uint32_t> chain;
  uint32_t previous = 0;
  std::set<uint32_t> seen;
  // A store stopped between the link and the base header: the header's last
  // frame links to one more, whole in the file but behind the header's end.
  bool frame_behind = false;
  for (uint32_t offset = header.begin_frame; offset != 0;) {
    // Each offset may come once. A damaged next that points back would otherwise keep the walk
    // going for ever.
    if (!seen.insert(offset).second) return "frame chain loops";
    uint64_t end = header.end_frame;
    // Only the frame after the header's last one may lie beyond end_frame, up to the size of the
    // file. This state and a missing index record exclude each other, so a base that shows both at
    // once fails.
    if (stopped_store && previous != 0 && previous == header.last_frame && !record_missing) {
      frame_behind = true;
      end = data.size();
    }
    if (uint64_t{offset} + squish::kFrameHeaderSize > end) {
      return "frame beyond the end of the data";
    }
    squish::FrameHeader frame;
    squish::DecodeFrameHeader(data.data() + offset, frame);
    if (frame.id != squish::kFrameSignature || frame.type != squish::kFrameTypeMessage) {
      return "frame at " + std::to_string(offset) + " is no message frame";
    }
    if (frame.prev != previous) return "frame at " + std::to_string(offset) + " has a wrong prev";
    if (frame.msg_length > frame.frame_length ||
        uint64_t{offset} + squish::kFrameHeaderSize + frame.frame_length > end) {
      return "frame at " + std::to_string(offset) + " runs past the data";
    }
    if (frame_behind && frame.next != 0) return "more than one frame behind the last";
    chain.push_back(offset);
    previous = offset;
    offset = frame.next;
  }
  if (!frame_behind && previous != header.last_frame) return "last frame is not the chain's end";
  // The chain may be one longer than the index only in the two stopped states; from here on
  // chain[i] exists for every index record.
  if (chain.size() != count + (record_missing || frame_behind ? 1 : 0)) {
    return "frame chain and index differ in length";
  }
  uint32_t last_umsgid = 0;
  for (size_t i = 0; i < count; ++i) {
    squish::IndexRecord record;
    squish::DecodeIndexRecord(index.data() + i * squish::kIndexRecordSize, record);
    if (record.frame_offset != chain[i]) return "index record " + std::to_string(i) + " is off the chain";
    // UMSGIDs start above 0, rise strictly and stay below the header's next one, so that the next
    // one is still free.
    if (record.umsgid <= last_umsgid || record.umsgid >= header.next_umsgid) {
      return "index record " + std::to_string(i) + " has a wrong UMSGID";
    }
    squish::MsgHeader message;
    squish::DecodeMsgHeader(data.data() + chain[i] + squish::kFrameHeaderSize, message);
    if (message.umsgid != record.umsgid) return "message and index UMSGID differ";
    last_umsgid = record.umsgid;
  }
  return std::string();
}

std::string CheckJamBase(const std::string& path, bool stopped_store) {
  bool found[3];
  const std::string header = ReadBaseFile(path, jam::kHeaderExtension, found[0]);
  const std::string index = ReadBaseFile(path, jam::kIndexExtension, found[1]);
  const std::string text = ReadBaseFile(path, jam::kTextExtension, found[2]);
  if (!found[0] || !found[1] || !found[2]) return "files missing";
  // The signature is built with its length, as it holds a zero byte that would end a plain C
  // string.
  if (header.size() < jam::kBlockSize || header.compare(0, 4, std::string("JAM\0", 4)) != 0) {
    return "no header block";
  }
  if (index.size() % jam::kIndexRecordSize != 0) return "partial index record";
  const uint32_t base_number = DecodeLE32(&header[jam::kBlockBaseMsgNum]);
  uint32_t active = 0;
  for (size_t i = 0; i * jam::kIndexRecordSize < index.size(); ++i) {
    const uint32_t offset = DecodeLE32(&index[i * jam::kIndexRecordSize + jam::kIndexHdrOffset]);
    // A deleted record has no header to check but keeps its place, so the numbers of later records
    // stay base number plus position: with base number 1, record 4 holds message 5.
    if (offset == jam::kDeletedOffset) continue;
    const std::string where = "message record " + std::to_string(i);
    if (uint64_t{offset} + jam::kMsgHeaderSize > header.size() || offset < jam::kBlockSize) {
      return where + ": header beyond the file";
    }
    const char* message = header.data() + offset;
    if (std::string(message, 4) != std::string("JAM\0", 4)) return where + ": no header signature";
    if (DecodeLE32(message + jam::kMsgNumber) != base_number + i) return where + ": wrong number";
    if (uint64_t{offset} + jam::kMsgHeaderSize + DecodeLE32(message + jam::kMsgSubfieldLen) >
        header.size()) {
      return where + ": subfields beyond the file";
    }
    if (uint64_t{DecodeLE32(message + jam::kMsgTextOffset)} + DecodeLE32(message + jam::kMsgTextLen) >
        text.size()) {
      return where + ": text beyond the file";
    }
    if ((DecodeLE32(message + jam::kMsgAttribute) & jam::kAttrDeleted) == 0) ++active;
  }
  // After a stopped store 3 stored against 4 active passes, while 5 against 4 fails in either
  // mode.
  const uint32_t stored_active = DecodeLE32(&header[jam::kBlockActiveMsgs]);
  // Readers go by the index; a header block that lags behind it is what a
  // stopped store leaves, and the next store counts it again.
  if (stored_active != active && !(stopped_store && stored_active < active)) {
    return "active count is wrong: " + std::to_string(stored_active) + " stored, " +
           std::to_string(active) + " in the index";
  }
  return std::string();
}

std::string CheckFidoArea(const std::string& directory, bool allow_temporary) {
  if (!std::filesystem::is_directory(directory)) return "no directory";
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".zendra") && !allow_temporary) return "temporary file " + name + " left";
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(tolower(c));
    if (lower.ends_with(".msg") && entry.file_size() < fido_msg::kHeaderSize) {
      return name + " is shorter than a header";
    }
  }
  return std::string();
}

std::string CheckKnownLineEnds(const TextLines& text) {
  for (size_t i = 0; i < TextLines::kMaxPieces; ++i) {
    const std::span<const uint32_t> known = text.known_line_ends(i);
    // No line ends told for this piece leaves nothing to hold against it.
    if (known.empty()) continue;
    const std::string_view piece = text.pieces()[i];
    std::vector<uint32_t> found;
    for (size_t start = 0; start < piece.size();) {
      const size_t end = static_cast<size_t>(
          FindTextLineEnd(piece.data() + start, piece.data() + piece.size()) - piece.data());
      // A CR at the very end of the piece counts as lone; a CR before an LF, or a last line with
      // no end, does not and fails the piece. For the bytes a, b, CR, c, CR the ends found are 2
      // and 4.
      const bool lone_cr = end < piece.size() && piece[end] == '\r' &&
                           (end + 1 == piece.size() || piece[end + 1] != '\n');
      if (!lone_cr) return "piece " + std::to_string(i) + " holds a line not ended by a lone CR";
      found.push_back(static_cast<uint32_t>(end));
      start = end + 1;
    }
    // The form with both ends compares the lengths too, so a line end left out at the tail is
    // noticed.
    if (!std::equal(known.begin(), known.end(), found.begin(), found.end())) {
      return "piece " + std::to_string(i) + ": the line ends told are not those found";
    }
  }
  return "";
}

}  // namespace zendra::test
