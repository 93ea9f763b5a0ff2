// The FastEcho importer: reads the echo areas from FastEcho's binary
// configuration file (layout in config/fastecho_format.h) and hands every
// *.MSG, Squish and JAM area to every statistics group.
//
// While FastEcho or its utility works on the configuration, the busy flag
// "febusy.0" exists in the flag directory named in the header; the importer
// then reads nothing. While it reads, it holds a flag of its own, so FastEcho
// sees the configuration as busy.
#ifndef ZENDRA_CONFIG_FASTECHO_IMPORTER_H_
#define ZENDRA_CONFIG_FASTECHO_IMPORTER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/area_importer.h"
#include "util/file_system.h"
#include "util/lang_table.h"

namespace zendra {

enum class FastEchoStorage : uint8_t { kHudson, kMsg, kSquish, kJam, kPassThrough };

// The storage kind of an area record's storage byte: its low 4 bits, an
// unknown value counting as Hudson.
FastEchoStorage FastEchoStorageOf(uint8_t storage_byte);

struct FastEchoArea {
  std::string name;  // the echo tag as stored
  std::string path;  // the message base path
  FastEchoStorage storage = FastEchoStorage::kHudson;
};

enum class FastEchoError : uint8_t {
  kNone,
  kOpen,  // the file did not open for reading and writing
  kRead,  // the header or an area record could not be read whole
};

// One FastEcho configuration file, open for the duration of one import.
class FastEchoConfig {
 public:
  // Opens the file for reading and writing (other programs may use it
  // meanwhile) and reads its header; error() tells whether that worked.
  explicit FastEchoConfig(std::string_view file_name);
  // Closes the file and removes a busy flag that this object created.
  ~FastEchoConfig();
  FastEchoConfig(const FastEchoConfig&) = delete;
  FastEchoConfig& operator=(const FastEchoConfig&) = delete;

  FastEchoError error() const { return error_; }

  // The busy flag: the header's flag directory followed by "febusy.0".
  const std::string& busy_flag_name() const { return busy_flag_name_; }
  // Whether another program holds the busy flag (a file of that name).
  bool IsBusy() const;
  // Creates the flag directory where it is missing and the flag as an empty
  // file that must not exist yet. False only when the flag exists already
  // (another program made it since IsBusy); other failures are ignored.
  bool CreateBusyFlag();
  // Removes the flag, but only one that CreateBusyFlag created.
  void RemoveBusyFlag();

  // Reads every whole area record behind the nodes, up to the end of the
  // file. A failed read ends the list (error() is then kRead); the records
  // read before it stay.
  void ReadAreas();
  const std::vector<FastEchoArea>& areas() const { return areas_; }

  uint64_t node_offset() const { return node_offset_; }
  uint64_t area_offset() const { return area_offset_; }

 private:
  std::unique_ptr<File> file_;
  std::vector<FastEchoArea> areas_;
  FastEchoError error_ = FastEchoError::kNone;
  std::string busy_directory_;
  std::string busy_flag_name_;
  bool created_busy_flag_ = false;
  uint64_t node_offset_ = 0;
  uint64_t area_offset_ = 0;
};

// The FastEcho import with its console texts: the language text
// kLangFastEchoLoading, then either a fault message or, after the areas were
// handed over, kLangStepDone and a line end. False when the configuration
// could not be read or FastEcho was busy.
bool ImportFastEchoConfig(std::string_view path, AreaTargets targets, const LangTable& lang);

}  // namespace zendra

#endif  // ZENDRA_CONFIG_FASTECHO_IMPORTER_H_
