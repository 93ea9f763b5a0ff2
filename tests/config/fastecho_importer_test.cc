/*
 * Builds small FastEcho configuration files in a temporary directory, imports them and checks the
 * areas gathered, the console text and the handling of the busy flag. FastEchoFileBuilder
 * assembles the bytes; the fixture writes them out, runs ImportFastEchoConfig against one group
 * and turns that group's areas into short strings. Some tests drive FastEchoConfig step by step
 * instead, because flag names, offsets and the moment the flag appears don't show in a whole
 * import. Imports append to the fixture's group, so a test that imports areas repeatedly has to
 * clear the list between runs.
 */
#include "config/fastecho_importer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "config/fastecho_format.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "util/coding.h"

namespace zendra {
namespace {

namespace fe = fastecho_format;

// Builds a FastEcho configuration file.
class FastEchoFileBuilder {
 public:
  FastEchoFileBuilder() : header_(fe::kHeaderSize, '\0') {}

  FastEchoFileBuilder& SetBusyDirectory(const std::string& directory) {
    // Clearing the field first keeps the tail of a longer earlier name from surviving.
    // BusyFlagHeldWhileReading sets the directory twice on one builder.
    std::fill(header_.begin() + fe::kBusyDirOffset, header_.begin() + fe::kBusyDirOffset + 256,
              '\0');
    // Replaces as many bytes as it inserts, so the header keeps its size and the later fields keep
    // their offsets. The name has to fit the field.
    header_.replace(fe::kBusyDirOffset, directory.size(), directory);
    return *this;
  }
  // Node records of `size` bytes, filled with junk the importer must skip.
  FastEchoFileBuilder& SetNodes(uint16_t count, uint16_t size) {
    EncodeLE16(&header_[fe::kNodeCountOffset], count);
    EncodeLE16(&header_[fe::kNodeRecordSizeOffset], size);
    // The count is widened before multiplying: two uint16_t values would be multiplied as int,
    // which 65535 * 65535 overflows.
    nodes_.assign(size_t{count} * size, '\x12');
    return *this;
  }
  FastEchoFileBuilder& SetExtension(uint32_t size) {
    // The header value and the block are set together, so that the nodes and areas behind the
    // extension lie where the header says.
    EncodeLE32(&header_[fe::kExtensionSizeOffset], size);
    extension_.assign(size, '\x02');
    return *this;
  }
  // Sets the header fields only, for damaged headers.
  FastEchoFileBuilder& SetHeaderNumbers(uint16_t node_count, uint16_t node_size,
                                        uint32_t extension_size) {
    // Leaves extension_ and nodes_ alone, so the offsets worked out from the header can point away
    // from the real records.
    EncodeLE16(&header_[fe::kNodeCountOffset], node_count);
    EncodeLE16(&header_[fe::kNodeRecordSizeOffset], node_size);
    EncodeLE32(&header_[fe::kExtensionSizeOffset], extension_size);
    return *this;
  }
  FastEchoFileBuilder& AddArea(const std::string& tag, uint8_t storage, const std::string& path) {
    // The record starts as zeros, so a tag or path shorter than its field is zero-terminated,
    // while one that fills the field has no terminator. Callers pass values that fit, which keeps
    // the record at its fixed size.
    std::string record(fe::kAreaRecordSize, '\0');
    record.replace(fe::kAreaTagOffset, std::min(tag.size(), fe::kAreaTagSize), tag);
    record[fe::kAreaStorageOffset] = static_cast<char>(storage);
    record.replace(fe::kAreaPathOffset, std::min(path.size(), fe::kAreaPathSize), path);
    record.replace(fe::kAreaDescriptionOffset, 11, "Description");
    areas_ += record;
    return *this;
  }
  // The order is the file layout: the node offset is the header plus the extension, and the areas
  // start after the last node.
  std::string Bytes() const { return header_ + extension_ + nodes_ + areas_; }

 private:
  std::string header_;
  std::string extension_;
  std::string nodes_;
  std::string areas_;
};

class FastEchoImporterTest : public ::testing::Test {
 protected:
  FastEchoImporterTest() {
    lang_.Add(30046, "done");
    lang_.Add(30061, "Loading FastEcho config... ");
    // "~A" selects by group letter and not by tag, so areas with any tag, even an empty one, can
    // join this group.
    groups_.push_back(std::make_unique<StatGroup>("~A"));
  }

  std::string ConfigPath() const { return dir_.PathOf("fastecho.cfg"); }
  std::string BusyDirectory() const { return dir_.PathOf("sem"); }
  std::string BusyFlag() const { return dir_.PathOf("sem/febusy.0"); }

  // Writes the file and imports it; returns the console output.
  std::string Import(const FastEchoFileBuilder& file) {
    EXPECT_TRUE(test::WriteTestFile(ConfigPath(), file.Bytes()));
    return Import();
  }
  std::string Import() {
    test::ConsoleCapture capture;
    ImportFastEchoConfig(ConfigPath(), groups_, lang_);
    return capture.Take();
  }

  // The areas of the group as "tag=base_id" items.
  std::vector<std::string> Areas() const {
    std::vector<std::string> result;
    // The base_id begins with a letter for the message base type, so a Squish area reads
    // "R50=S/sq/r50".
    for (const EchoArea& area : groups_[0]->areas) result.push_back(area.tag + "=" + area.base_id);
    return result;
  }

  const std::string kDone = "Loading FastEcho config... done\r\n";
  test::TempDir dir_;
  LangTable lang_;
  StatGroups groups_;
};

TEST_F(FastEchoImporterTest, StorageCodes) {
  FastEchoFileBuilder file;
  file.SetBusyDirectory(BusyDirectory()).SetExtension(100).SetNodes(3, 50);
  const struct {
    uint8_t storage;
    const char* tag;
  } rows[] = {
      {0x00, "HUDSON"},  {0x01, "MSG"},       {0x02, "SQUISH"}, {0x12, "SQUISH.FLAGS"},
      {0x03, "JAM"},     {0x83, "JAM.FLAGS"}, {0x08, "PASS"},   {0x05, "FIVE"},
      {0x0F, "FIFTEEN"}, {0xF1, "msg.lower"},
  };
  // Ten areas go in and six come out: Hudson, pass-through and the codes 5 and 15 are left out
  // without a message.
  for (const auto& row : rows) file.AddArea(row.tag, row.storage, std::string("/fe/") + row.tag);
  EXPECT_EQ(Import(file), kDone);
  EXPECT_EQ(Areas(), (std::vector<std::string>{
                         "MSG=M/fe/MSG", "SQUISH=S/fe/SQUISH", "SQUISH.FLAGS=S/fe/SQUISH.FLAGS",
                         "JAM=J/fe/JAM", "JAM.FLAGS=J/fe/JAM.FLAGS", "msg.lower=M/fe/msg.lower"}));
  EXPECT_FALSE(test::TestFileExists(BusyFlag()));
}

TEST_F(FastEchoImporterTest, StorageByteDecoding) {
  EXPECT_EQ(FastEchoStorageOf(0x00), FastEchoStorage::kHudson);
  EXPECT_EQ(FastEchoStorageOf(0x21), FastEchoStorage::kMsg);
  EXPECT_EQ(FastEchoStorageOf(0x12), FastEchoStorage::kSquish);
  // The low four bits choose the storage and the high four are ignored: 0xF3 gives 3, which is
  // JAM.
  EXPECT_EQ(FastEchoStorageOf(0xF3), FastEchoStorage::kJam);
  EXPECT_EQ(FastEchoStorageOf(0x48), FastEchoStorage::kPassThrough);
  for (uint8_t low : {4, 5, 6, 7, 9, 10, 15}) {
    // Low values without a meaning of their own count as Hudson. The int{} makes a failure print a
    // number instead of a character.
    EXPECT_EQ(FastEchoStorageOf(low), FastEchoStorage::kHudson) << int{low};
  }
}

TEST_F(FastEchoImporterTest, FieldsAndTruncatedLastRecord) {
  FastEchoFileBuilder file;
  file.SetBusyDirectory(BusyDirectory());
  const std::string long_tag(fe::kAreaTagSize, 'T');    // fills its field, no zero
  const std::string long_path(fe::kAreaPathSize, 'p');  // the same
  file.AddArea(long_tag, 2, long_path).AddArea("", 3, "").AddArea("R50", 1, "/msg/r50");
  std::string bytes = file.Bytes();
  // Cut the file at every length inside the last record: the first two stay.
  const size_t full = bytes.size();
  // The cuts drop one byte, then 100 bytes, then all but the first byte of the third record. A
  // partial record is skipped without an error.
  for (size_t cut : {full - 1, full - 100, full - fe::kAreaRecordSize + 1}) {
    groups_[0]->areas.clear();
    ASSERT_TRUE(test::WriteTestFile(ConfigPath(), bytes.substr(0, cut)));
    EXPECT_EQ(Import(), kDone) << cut;
    // A field without a terminator must end at its own width, or the tag would run on into the
    // bytes behind it. The second record shows that an empty tag and path still make an area,
    // "=J".
    EXPECT_EQ(Areas(), (std::vector<std::string>{long_tag + "=S" + long_path, "=J"})) << cut;
  }
  groups_[0]->areas.clear();
  ASSERT_TRUE(test::WriteTestFile(ConfigPath(), bytes));
  EXPECT_EQ(Import(), kDone);
  EXPECT_EQ(Areas().size(), 3u);
}

TEST_F(FastEchoImporterTest, FileThatCannotBeRead) {
  const std::string refused =
      "Loading FastEcho config... fault.\r\nUnable to open file " + ConfigPath() + "\r\n";
  EXPECT_EQ(Import(), refused);  // missing
  // A file shorter than the header.
  std::string bytes = FastEchoFileBuilder().AddArea("R50", 2, "/sq/r50").Bytes();
  // One byte short of a full header is already too little, and the message is the same as for a
  // missing file.
  ASSERT_TRUE(test::WriteTestFile(ConfigPath(), bytes.substr(0, fe::kHeaderSize - 1)));
  EXPECT_EQ(Import(), refused);
  ASSERT_TRUE(test::WriteTestFile(ConfigPath(), ""));
  EXPECT_EQ(Import(), refused);
  // A directory of that name.
  ASSERT_EQ(mkdir(dir_.PathOf("dir.cfg").c_str(), 0755), 0);
  // Import() reads the fixed ConfigPath(), so the directory case needs its own capture and call.
  test::ConsoleCapture capture;
  ImportFastEchoConfig(dir_.PathOf("dir.cfg"), groups_, lang_);
  EXPECT_EQ(capture.Take(), "Loading FastEcho config... fault.\r\nUnable to open file " +
                                dir_.PathOf("dir.cfg") + "\r\n");
  EXPECT_TRUE(Areas().empty());
  EXPECT_FALSE(test::TestFileExists(BusyFlag()));
}

// Runs `import` and returns its console output; as root, in a child process
// that has given up root's right to write read-only files. Empty when the
// child could not be run.
std::string ImportWithoutRoot(const std::function<std::string()>& import) {
  // Permission bits don't stop root, so a read-only file would open for writing and the test would
  // prove nothing. Other users can run the import directly.
  if (geteuid() != 0) return import();
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::string();
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return std::string();
  if (child == 0) {
    close(pipe_fds[0]);
    // The group has to be changed first, because after setuid the process no longer has the right
    // to change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    const std::string output = import();
    const bool written =
        write(pipe_fds[1], output.data(), output.size()) == static_cast<ssize_t>(output.size());
    // _exit skips destructors and exit handlers, so the child doesn't clean up objects that the
    // parent still uses, such as the temporary directory.
    _exit(written ? 0 : 1);
  }
  // The parent's own write end must be closed, or the read loop would never see the end of the
  // pipe.
  close(pipe_fds[1]);
  std::string output;
  char buffer[512];
  ssize_t count;
  while ((count = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, count);
  close(pipe_fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained; a child blocked on a full pipe would otherwise never
  // exit.
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
  return output;
}

TEST_F(FastEchoImporterTest, ReadOnlyFileIsRefused) {
  FastEchoFileBuilder file;
  file.SetBusyDirectory(BusyDirectory()).AddArea("R50", 2, "/sq/r50");
  ASSERT_TRUE(test::WriteTestFile(ConfigPath(), file.Bytes()));
  ASSERT_EQ(chmod(ConfigPath().c_str(), 0444), 0);
  // Everyone may read it, and create the flag beside it.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  // Calls the Import() without arguments, since the other one would first rewrite the file that
  // was just made read-only.
  const std::string output = ImportWithoutRoot([this] {
    const std::string console = Import();
    // The child has its own copy of the groups: report them in the output.
    return console + (Areas().empty() ? "" : "areas imported\r\n");
  });
  // A child that failed yields an empty string, which doesn't equal this text, so the test can't
  // pass by accident.
  EXPECT_EQ(output,
            "Loading FastEcho config... fault.\r\nUnable to open file " + ConfigPath() + "\r\n");
  EXPECT_FALSE(test::TestFileExists(BusyFlag()));
}

TEST_F(FastEchoImporterTest, BusyFlagPresent) {
  FastEchoFileBuilder file;
  file.SetBusyDirectory(BusyDirectory() + "/").AddArea("R50", 2, "/sq/r50");
  ASSERT_TRUE(test::WriteTestFile(BusyFlag(), "held by FastEcho"));
  EXPECT_EQ(Import(file),
            "Loading FastEcho config... fault.\r\nAnother copy of fastecho/feutil is working!\r\n");
  EXPECT_TRUE(Areas().empty());
  // Unchanged contents show that the import neither rewrote nor removed a flag held by another
  // program.
  EXPECT_EQ(test::ReadTestFile(BusyFlag()), "held by FastEcho");
}

TEST_F(FastEchoImporterTest, BusyFlagHeldWhileReading) {
  FastEchoFileBuilder file;
  const std::string directory = dir_.PathOf("fe/sem");  // does not exist yet
  file.SetBusyDirectory(directory).AddArea("R50", 2, "/sq/r50");
  ASSERT_TRUE(test::WriteTestFile(ConfigPath(), file.Bytes()));

  FastEchoConfig config(ConfigPath());
  ASSERT_EQ(config.error(), FastEchoError::kNone);
  EXPECT_EQ(config.busy_flag_name(), directory + "/febusy.0");
  EXPECT_FALSE(config.IsBusy());
  // Removal before creation has to be harmless.
  config.RemoveBusyFlag();  // none created yet: nothing to do
  EXPECT_TRUE(config.CreateBusyFlag());
  EXPECT_TRUE(test::TestFileExists(directory + "/febusy.0"));
  EXPECT_TRUE(config.IsBusy());
  // IsBusy() is also true for the object's own flag, so it must be asked before CreateBusyFlag();
  // ReadAreas() works with the flag in place.
  config.ReadAreas();
  EXPECT_EQ(config.error(), FastEchoError::kNone);
  ASSERT_EQ(config.areas().size(), 1u);
  config.RemoveBusyFlag();
  EXPECT_FALSE(test::TestFileExists(directory + "/febusy.0"));

  // The whole import leaves the directory it made but not the flag.
  ASSERT_TRUE(test::WriteTestFile(ConfigPath(), file.SetBusyDirectory(dir_.PathOf("x/y")).Bytes()));
  EXPECT_EQ(Import(), kDone);
  EXPECT_EQ(Areas(), (std::vector<std::string>{"R50=S/sq/r50"}));
  struct stat st;
  EXPECT_EQ(stat(dir_.PathOf("x/y").c_str(), &st), 0);
  EXPECT_FALSE(test::TestFileExists(dir_.PathOf("x/y/febusy.0")));
}

TEST_F(FastEchoImporterTest, FlagOfThisImportIsRemovedWithTheObject) {
  FastEchoFileBuilder file;
  ASSERT_TRUE(test::WriteTestFile(ConfigPath(), file.SetBusyDirectory(BusyDirectory()).Bytes()));
  {
    FastEchoConfig config(ConfigPath());
    // There is no RemoveBusyFlag() call here: the destructor at the end of the block has to delete
    // the flag.
    ASSERT_TRUE(config.CreateBusyFlag());
  }
  EXPECT_FALSE(test::TestFileExists(BusyFlag()));
  // A flag that this object did not create stays.
  ASSERT_TRUE(test::WriteTestFile(BusyFlag(), ""));
  {
    FastEchoConfig config(ConfigPath());
    EXPECT_TRUE(config.IsBusy());
    // Neither this call nor the destructor may delete the flag, because the object didn't create
    // it.
    config.RemoveBusyFlag();
  }
  EXPECT_TRUE(test::TestFileExists(BusyFlag()));
}

TEST_F(FastEchoImporterTest, BusyFlagNames) {
  const struct {
    std::string directory;
    std::string flag;
  } rows[] = {
      {"", "/febusy.0"},
      {"C:\\FE\\SEM", "C:\\FE\\SEM/febusy.0"},
      {"C:\\FE\\SEM\\", "C:\\FE\\SEM\\febusy.0"},
      {"/var/run/fe/", "/var/run/fe/febusy.0"},
      {"sem", "sem/febusy.0"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(test::WriteTestFile(ConfigPath(),
                                    FastEchoFileBuilder().SetBusyDirectory(row.directory).Bytes()));
    FastEchoConfig config(ConfigPath());
    // A slash is added unless the name already ends in a slash or backslash, so an empty directory
    // gives "/febusy.0". Constructing the object creates no flag, so these paths aren't touched.
    EXPECT_EQ(config.busy_flag_name(), row.flag) << row.directory;
  }
}

TEST_F(FastEchoImporterTest, OffsetsFromTheHeader) {
  FastEchoFileBuilder file;
  file.SetBusyDirectory(BusyDirectory()).SetExtension(7).SetNodes(2, 300).AddArea("A", 1, "/a");
  ASSERT_TRUE(test::WriteTestFile(ConfigPath(), file.Bytes()));
  {
    FastEchoConfig config(ConfigPath());
    // The header takes 4644 bytes and the extension 7, so the nodes start at 4651; two nodes of
    // 300 bytes put the areas at 5251.
    EXPECT_EQ(config.node_offset(), 4651u);
    EXPECT_EQ(config.area_offset(), 5251u);
  }
  EXPECT_EQ(Import(), kDone);
  EXPECT_EQ(Areas(), (std::vector<std::string>{"A=M/a"}));

  // Offsets of a damaged header that lie beyond the file, also where a sum
  // would overflow 32 bits, give no areas and read nothing outside the file.
  const struct {
    uint16_t node_count;
    uint16_t node_size;
    uint32_t extension;
  } damaged[] = {
      {0, 0, 0xFFFFFFFF},
      {0xFFFF, 0xFFFF, 0},
      {1, 1, 0xFFFFFFFF},
      {0, 0, 10 * 190},
  };
  for (const auto& row : damaged) {
    groups_[0]->areas.clear();
    FastEchoFileBuilder broken;
    // The file really holds one area right after the header. With 32-bit sums the row {1, 1,
    // 0xFFFFFFFF} would wrap to 4644, exactly where that area starts, and it would be imported by
    // mistake.
    broken.SetBusyDirectory(BusyDirectory())
        .AddArea("A", 1, "/a")
        .SetHeaderNumbers(row.node_count, row.node_size, row.extension);
    EXPECT_EQ(Import(broken), kDone) << row.extension;
    EXPECT_TRUE(Areas().empty()) << row.extension;
  }
}

}  // namespace
}  // namespace zendra
