#include "report/msgid_serial_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "util/lang_table.h"
#include "util/lang_texts.h"

namespace zendra {
namespace {

// Serials follow the clock, never go back, and never repeat what the file
// (or the old file of earlier versions) gave out.
TEST(MsgidSerialFileTest, SerialsFollowTheClockAndNeverGoBack) {
  test::TempDir dir;
  const std::string file = dir.PathOf("zendra.msgid");
  uint32_t first = 0;
  SerialFailure error;
  ASSERT_TRUE(ReserveMsgidSerials(file, 3, 0x60000000, first, error)) << error.system_error;
  EXPECT_EQ(first, 0x60000000u);
  EXPECT_EQ(test::ReadTestFile(file), "60000002\n");
  // The same second, and a clock set back: the serials go on.
  ASSERT_TRUE(ReserveMsgidSerials(file, 1, 0x60000000, first, error)) << error.system_error;
  EXPECT_EQ(first, 0x60000003u);
  ASSERT_TRUE(ReserveMsgidSerials(file, 2, 0x50000000, first, error)) << error.system_error;
  EXPECT_EQ(first, 0x60000004u);
  // The clock moved on: the serials take it up again.
  ASSERT_TRUE(ReserveMsgidSerials(file, 1, 0x60001000, first, error)) << error.system_error;
  EXPECT_EQ(first, 0x60001000u);
  // The old file beside a data file is a floor, a damaged file is not.
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("Zendra.Msgid"), "60002000\n"));
  ASSERT_TRUE(ReserveMsgidSerials(file, 1, 0x60001001, first, error, dir.PathOf("Zendra.Msgid")))
      << error.system_error;
  EXPECT_EQ(first, 0x60002001u);
  ASSERT_TRUE(test::WriteTestFile(file, "zz\n"));
  ASSERT_TRUE(ReserveMsgidSerials(file, 1, 0x60003000, first, error)) << error.system_error;
  EXPECT_EQ(first, 0x60003000u);
  EXPECT_EQ(test::ReadTestFile(file), "60003000\n");
}

// A name that is not a plain file is refused at once with the reason; what a
// link points to is never written.
TEST(MsgidSerialFileTest, NamesThatAreNoPlainFileAreRefused) {
  test::TempDir dir;
  ASSERT_TRUE(test::WriteTestFile(dir.PathOf("victim"), "keep me"));
  ASSERT_EQ(symlink(dir.PathOf("missing").c_str(), dir.PathOf("dangling").c_str()), 0);
  ASSERT_EQ(symlink(dir.PathOf("victim").c_str(), dir.PathOf("link").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.PathOf("fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.PathOf("directory"));
  struct Case {
    const char* name;
    int32_t text;
    int system_error;
  };
  const Case cases[] = {
      {"dangling", kLangSerialFileSymbolicLink, 0}, {"link", kLangSerialFileSymbolicLink, 0},
      {"fifo", kLangSerialFileNotRegular, 0},       {"directory", 0, EISDIR},
      {"no/such/dir/zendra.msgid", 0, ENOENT},
  };
  for (const Case& row : cases) {
    uint32_t first = 0;
    SerialFailure failure;
    EXPECT_FALSE(ReserveMsgidSerials(dir.PathOf(row.name), 1, 0x60000000, first, failure))
        << row.name;
    EXPECT_EQ(failure.text, row.text) << row.name;
    EXPECT_EQ(failure.system_error, row.system_error) << row.name;
  }
  LangTable lang;
  lang.Add(kLangSerialFileSymbolicLink, "it is a symbolic link");
  EXPECT_EQ(SerialFailureReason({kLangSerialFileSymbolicLink, 0}, lang), "it is a symbolic link");
  EXPECT_EQ(SerialFailureReason({0, ENOENT}, lang), "No such file or directory");
  EXPECT_EQ(test::ReadTestFile(dir.PathOf("victim")), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dir.PathOf("missing")));
}

// Another run's lock is waited for, then given up with the reason.
TEST(MsgidSerialFileTest, ALockHeldElsewhereIsWaitedForThenGivenUp) {
  test::TempDir dir;
  const std::string file = dir.PathOf("zendra.msgid");
  ASSERT_TRUE(test::WriteTestFile(file, "60000000\n"));
  // Locks of separate opens conflict within one process too.
  const int held = open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  uint32_t first = 0;
  SerialFailure failure;
  EXPECT_FALSE(ReserveMsgidSerials(file, 1, 0x60000000, first, failure, {}, 200));
  EXPECT_EQ(failure.text, kLangSerialFileLocked);
  close(held);
  EXPECT_TRUE(ReserveMsgidSerials(file, 1, 0x60000000, first, failure, {}, 200));
  EXPECT_EQ(first, 0x60000001u);
}

// One file per system: the configured one, else the system's where it may
// be written, else the one in the home directory, else the old one.
TEST(MsgidSerialFileTest, TheFileOfTheSystem) {
  test::TempDir dir;
  const std::string system_file = dir.PathOf("state/zendra.msgid");
  const std::string data_file = dir.PathOf("daily/Zendra.Dat");
  const char* home = getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  setenv("HOME", dir.PathOf("home").c_str(), 1);
  EXPECT_EQ(MsgidSerialFilePath(std::string("/x/y.msgid"), data_file, system_file), "/x/y.msgid");
  // A home that is not there keeps no file.
  EXPECT_EQ(MsgidSerialFilePath(std::nullopt, data_file, system_file),
            dir.PathOf("daily/Zendra.Msgid"));
  std::filesystem::create_directory(dir.PathOf("home"));
  EXPECT_EQ(MsgidSerialFilePath(std::nullopt, data_file, system_file),
            dir.PathOf("home/.zendra.msgid"));
  std::filesystem::create_directory(dir.PathOf("state"));
  EXPECT_EQ(MsgidSerialFilePath(std::nullopt, data_file, system_file), system_file);
  unsetenv("HOME");
  EXPECT_EQ(MsgidSerialFilePath(std::nullopt, data_file, dir.PathOf("none/zendra.msgid")),
            dir.PathOf("daily/Zendra.Msgid"));
  if (home != nullptr) setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace zendra
