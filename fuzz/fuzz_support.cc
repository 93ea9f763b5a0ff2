/*
 * Gives the harnesses their common ground: one temporary directory on disk, a length-prefixed
 * packing of several files into one input, and a loop that drives the reading side of a message
 * base. The directory is made by the first call that needs its path, and its removal is registered
 * at that moment. Failures that would make a run meaningless end the process with abort, while
 * malformed input just yields fewer chunks or messages.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "msgbase/fido_address.h"
#include "msgbase/msg_date_time.h"
#include "msgbase/msg_reader.h"
#include "msgbase/msg_stream.h"
#include "stats/message_scan.h"
#include "util/coding.h"
#include "util/day_number.h"

namespace zendra::fuzz {

namespace {

// A walk that visits more messages than this does not end: no input of the
// fuzzer's sizes holds that many.
constexpr int kMaxWalkSteps = 200000;

// Runs as an exit handler, so it happens on a normal exit but not after abort, which leaves the
// directory behind.
void RemoveScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDir(), ignored);
}

std::string MakeScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/zendra-fuzz-XXXXXX";
  // mkdtemp replaces the six X characters inside the buffer itself, so pattern holds the real name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("zendra fuzz: mkdtemp");
    std::abort();
  }
  return pattern;
}

}  // namespace

const std::string& ScratchDir() {
  static const std::string* dir = [] {
    // Never freed, because RemoveScratchDir still reads this string while the process exits.
    auto* made = new std::string(MakeScratchDir());
    std::atexit(RemoveScratchDir);
    return made;
  }();
  return *dir;
}

std::string ScratchPath(std::string_view name) {
  return ScratchDir() + "/" + std::string(name);
}

void WriteScratchFile(const std::string& path, std::string_view bytes) {
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    std::error_code ignored;
    std::filesystem::create_directories(path.substr(0, slash), ignored);
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  // write may take fewer bytes than asked, so the loop goes on from done. Empty bytes skip it and
  // leave an empty file.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void EmptyDirectory(const std::string& path) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

void PrepareBaseHarness() {
  static const bool prepared = [] {
    DiscardStandardOutput();
    return true;
  }();
  (void)prepared;
}

void DiscardStandardOutput() {
  // Flushed first so that text already buffered goes to the old output before the descriptor is
  // replaced.
  std::fflush(stdout);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
}

// The views point into data and must not outlive it. A tail of one to three bytes is too short for
// a length and is dropped.
std::vector<std::string_view> SplitChunks(const uint8_t* data, size_t size, size_t max_chunks) {
  std::vector<std::string_view> chunks;
  const char* p = reinterpret_cast<const char*>(data);
  size_t left = size;
  while (left >= 4 && chunks.size() < max_chunks) {
    size_t length = DecodeLE32(p);
    p += 4;
    left -= 4;
    // With 05 00 00 00 'a' 'b' the length 5 is cut to the 2 bytes left.
    if (length > left) length = left;
    chunks.emplace_back(p, length);
    p += length;
    left -= length;
  }
  return chunks;
}

std::string JoinChunks(const std::vector<std::string>& chunks) {
  std::string joined;
  for (const std::string& chunk : chunks) {
    char length[4];
    EncodeLE32(length, static_cast<uint32_t>(chunk.size()));
    joined.append(length, 4);
    joined.append(chunk);
  }
  return joined;
}

// Counts a message once per pass: with a highest number of 10 the passes start at 0 and 5, so a
// message loaded in both adds two to the result.
int WalkMsgBase(std::string_view base_id, FileSystem& fs) {
  MsgError error = MsgError::kNone;
  std::unique_ptr<MsgReader> base = OpenMsgReader(base_id, error, fs);
  if (base == nullptr) return 0;
  const int32_t high = base->HighNumber();
  int opened = 0;
  TextFacts facts;
  facts.want_charset = true;
  // From the first message, then from the middle as a scan with a data
  // file number does.
  for (int32_t start : {0, high / 2}) {
    int steps = 0;
    for (base->Seek(start); base->Valid(); base->Next()) {
      if (++steps > kMaxWalkSteps) {
        std::fprintf(stderr, "zendra fuzz: the message walk does not end\n");
        std::abort();
      }
      if (!base->Load()) continue;
      ++opened;
      const MsgDateTime written = base->Written();
      const MsgDateTime arrived = base->Arrived();
      const int32_t day = JulianDay(written.day, written.month, written.year);
      DaysToDate(day);
      DayOfWeek(written.year, written.month, written.day);
      DeliveringTime(written, arrived);
      base->From();
      base->To();
      NormalizeSubject(base->Subject());
      base->TextSize();
      GatherTextFacts(*base, facts);
      AddressText(facts.FromAddress(*base));
      AddressText(facts.ToAddress(*base));
      FidoAddress from;
      FidoAddress to;
      base->Addresses(from, to);
    }
  }
  return opened;
}

}  // namespace zendra::fuzz
