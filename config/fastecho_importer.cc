#include "config/fastecho_importer.h"

#include <algorithm>

#include "config/fastecho_format.h"
#include "util/coding.h"
#include "util/console.h"
#include "util/lang_texts.h"
#include "util/text.h"

namespace zendra {

namespace fe = fastecho_format;

namespace {

// Records read at a time.
constexpr size_t kAreasPerBlock = 43;  // 8170 bytes

// A zero-terminated text in a field of `size` bytes; a field without a zero
// ends at its last byte.
std::string FieldText(const unsigned char* field, size_t size) {
  const unsigned char* end = std::find(field, field + size, 0);
  return CutText(std::string(reinterpret_cast<const char*>(field), end - field));
}

FastEchoArea DecodeArea(const unsigned char* record) {
  FastEchoArea area;
  area.name = FieldText(record + fe::kAreaTagOffset, fe::kAreaTagSize);
  area.path = FieldText(record + fe::kAreaPathOffset, fe::kAreaPathSize);
  area.storage = FastEchoStorageOf(record[fe::kAreaStorageOffset]);
  return area;
}

// The base-type letter of an area that the statistics can read; '\0' for
// Hudson and pass-through areas.
char BaseTypeLetter(FastEchoStorage storage) {
  switch (storage) {
    case FastEchoStorage::kMsg:
      return kFastEchoMsgLetter;
    case FastEchoStorage::kSquish:
      return kSquishLetter;
    case FastEchoStorage::kJam:
      return kJamLetter;
    case FastEchoStorage::kHudson:
    case FastEchoStorage::kPassThrough:
      break;
  }
  return '\0';
}

}  // namespace

FastEchoStorage FastEchoStorageOf(uint8_t storage_byte) {
  switch (storage_byte & fe::kStorageMask) {
    case fe::kStorageMsg:
      return FastEchoStorage::kMsg;
    case fe::kStorageSquish:
      return FastEchoStorage::kSquish;
    case fe::kStorageJam:
      return FastEchoStorage::kJam;
    case fe::kStoragePassThrough:
      return FastEchoStorage::kPassThrough;
    default:
      return FastEchoStorage::kHudson;
  }
}

FastEchoConfig::FastEchoConfig(std::string_view file_name) {
  file_ = DiskFileSystem().Open(file_name, FileAccess::kReadWrite);
  // A file that can only be read is refused like one that does not open:
  // FastEcho's own programs need to write it.
  if (file_ != nullptr && !file_->writable()) file_.reset();
  if (file_ == nullptr) {
    error_ = FastEchoError::kOpen;
    return;
  }
  unsigned char header[fe::kHeaderSize];
  if (!file_->ReadAt(0, header, sizeof header)) {
    error_ = FastEchoError::kRead;
    return;
  }
  const uint16_t node_count = DecodeLE16(header + fe::kNodeCountOffset);
  const uint16_t node_record_size = DecodeLE16(header + fe::kNodeRecordSizeOffset);
  const uint32_t extension_size = DecodeLE32(header + fe::kExtensionSizeOffset);
  // 64-bit sums: a damaged header gives an offset past the end of the file,
  // never one that wraps around into it.
  node_offset_ = fe::kHeaderSize + uint64_t{extension_size};
  area_offset_ = node_offset_ + uint64_t{node_count} * node_record_size;

  busy_directory_ = FieldText(header + fe::kBusyDirOffset, fe::kHeaderSize - fe::kBusyDirOffset);
  busy_flag_name_ = busy_directory_;
  if (busy_flag_name_.empty() ||
      (busy_flag_name_.back() != '/' && busy_flag_name_.back() != '\\')) {
    busy_flag_name_ += '/';
  }
  busy_flag_name_ += fe::kBusyFlagName;
}

FastEchoConfig::~FastEchoConfig() { RemoveBusyFlag(); }

bool FastEchoConfig::IsBusy() const { return FileExists(busy_flag_name_); }

bool FastEchoConfig::CreateBusyFlag() {
  if (!busy_directory_.empty() && !DirectoryExists(busy_directory_)) {
    CreateDirectories(busy_directory_);
  }
  // Created only when it does not exist: another copy that created it
  // since IsBusy looked makes this fail.
  FileStatus status = FileStatus::kOk;
  created_busy_flag_ = DiskFileSystem().Open(busy_flag_name_, FileAccess::kCreateNew,
                                             FileSharing::kDefault, &status) != nullptr;
  return created_busy_flag_ || status != FileStatus::kExists;
}

void FastEchoConfig::RemoveBusyFlag() {
  if (!created_busy_flag_) return;
  DeleteFile(busy_flag_name_);
  created_busy_flag_ = false;
}

void FastEchoConfig::ReadAreas() {
  if (file_ == nullptr) return;
  const uint64_t size = file_->Size();
  std::vector<unsigned char> block(kAreasPerBlock * fe::kAreaRecordSize);
  uint64_t position = area_offset_;
  while (position < size) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(block.size(), size - position));
    const size_t got = file_->Seek(position) ? file_->Read(block.data(), wanted) : 0;
    const size_t whole = got / fe::kAreaRecordSize;
    for (size_t i = 0; i < whole; ++i) {
      areas_.push_back(DecodeArea(block.data() + i * fe::kAreaRecordSize));
    }
    position += whole * fe::kAreaRecordSize;
    if (whole * fe::kAreaRecordSize != wanted) {
      // A record cut short by the end of the file, or a failed read.
      error_ = FastEchoError::kRead;
      break;
    }
  }
}

bool ImportFastEchoConfig(std::string_view path, AreaTargets targets, const LangTable& lang) {
  ConsoleWriteProgress(lang.LangText(kLangFastEchoLoading));
  auto config = std::make_unique<FastEchoConfig>(path);
  if (config->error() != FastEchoError::kNone) {
    config.reset();
    ConsoleWrite("fault.\r\nUnable to open file ");
    ConsoleWrite(path);
    ConsoleWrite("\r\n");
    return false;
  }
  // A flag that appears between the test and the creation counts as busy
  // too; any other failure to create it is ignored.
  if (config->IsBusy() || !config->CreateBusyFlag()) {
    config.reset();
    ConsoleWrite("fault.\r\nAnother copy of fastecho/feutil is working!\r\n");
    return false;
  }
  config->ReadAreas();
  for (const FastEchoArea& area : config->areas()) {
    const char letter = BaseTypeLetter(area.storage);
    if (letter == '\0') continue;  // Hudson (not supported) or pass-through
    OfferArea(targets, area.name, letter + area.path, kDefaultGroupLetter);
  }
  config->RemoveBusyFlag();
  config.reset();
  ConsoleWriteProgress(lang.LangText(kLangStepDone));
  ConsoleWriteProgress("\r\n");
  return true;
}

}  // namespace zendra
