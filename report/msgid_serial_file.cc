/*
 * Hands out blocks of serial numbers, keeping the last one used in a file opened for exclusive
 * access. The file stays open from reading the old number to syncing the new one, so no other run
 * can reserve from the same number in between.
 */
#include "report/msgid_serial_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "util/file_system.h"

namespace zendra {
namespace {

// How long another run's lock on the file is waited for.
constexpr auto kLockWait = std::chrono::seconds(10);

}  // namespace

std::string MsgidSerialFilePath(std::string_view data_file) {
  const size_t separator = data_file.find_last_of("/\\");
  const std::string directory =
      separator == std::string_view::npos ? std::string() : std::string(data_file.substr(0, separator + 1));
  return directory + std::string(kMsgidSerialFileName);
}

bool ReserveMsgidSerials(std::string_view file, uint32_t count, int64_t unix_time, uint32_t& first) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  std::unique_ptr<File> serials;
  for (;;) {
    FileStatus status = FileStatus::kOk;
    serials = File::Open(file, FileAccess::kReadWrite, FileSharing::kExclusive, &status);
    if (serials == nullptr && status == FileStatus::kNotFound) {
      serials = File::Open(file, FileAccess::kCreateNew, FileSharing::kExclusive, &status);
      if (serials == nullptr && status == FileStatus::kExists) continue;  // another run made it
    }
    if (serials != nullptr) break;
    // Only a lock is waited for; any other failure returns at once.
    if (status != FileStatus::kLocked || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  char text[16] = {};
  const size_t got = serials->Read(text, 8);
  uint32_t last = 0;
  // A new or shorter file leaves last at 0, so the clock alone decides.
  if (got == 8) {
    unsigned value = 0;
    if (std::sscanf(text, "%8x", &value) == 1) last = value;
  }
  const uint64_t now = unix_time > 0 ? static_cast<uint64_t>(unix_time) : 0;
  // With the clock at 1000, 1005 stored and a count of 3, start is 1006 and 1008 is written back.
  const uint64_t start = std::max<uint64_t>(now, uint64_t{last} + 1);
  if (start + count > UINT32_MAX) return false;
  // Set before the write, so the caller must go by the result, not by first.
  first = static_cast<uint32_t>(start);
  std::snprintf(text, sizeof text, "%08x\n", static_cast<unsigned>(start + count - 1));
  return serials->Seek(0) && serials->Write(text, 9) == 9 && serials->Truncate() &&
         serials->Sync();
}

}  // namespace zendra
