/*
 * Feeds message lines to MessageProgram one at a time and checks which program it names as the
 * writer of the mail. Start opens a message, Line takes its lines in order, and the result is read
 * afterwards through Program, Text, Number and ProgramHash. A PID kludge outranks a tearline;
 * among several, the first PID and the last tearline decide, and a message with neither gives an
 * empty name.
 */
#include "stats/message_program.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zendra {
namespace {

struct ProgramCase {
  const char* name;
  // Passed in this order and without line ends; the order decides between repeated PIDs or
  // tearlines.
  std::vector<std::string> lines;
  const char* program;           // without versions
  const char* program_versions;  // with versions
};

TEST(MessageProgramTest, PidThenTearline) {
  const ProgramCase cases[] = {
      {"pid beats tearline",
       {"\x01PID: GED+LNX 1.1.5", "Hello", "--- GoldED+/LNX 1.1.5-b2013", " * Origin: x (2:1/1)"},
       "GED+LNX",
       "GED+LNX 1.1.5"},
      {"tearline alone", {"Hi", "--- FIPS/32 v1.5", " * Origin: x"}, "FIPS/32", "FIPS/32 v1.5"},
      {"tearline without version", {"--- MsgEd"}, "MsgEd", "MsgEd"},
      {"first pid counts", {"\x01PID: A 1", "\x01PID: B 2"}, "A", "A 1"},
      {"pid without space after colon", {"\x01PID:Timed 1.11"}, "Timed", "Timed 1.11"},
      {"empty pid falls back to tearline",
       {"\x01PID: ", "--- SqEd32 1.15"},
       "SqEd32",
       "SqEd32 1.15"},
      {"last tearline is the message's own", {"--- Quoted 1", "text", "--- Own 2"}, "Own", "Own 2"},
      {"bare last tearline names none", {"--- Quoted 1", "---"}, "", ""},
      {"rule is no tearline", {"-----", "----- x y"}, "", ""},
      {"tearline needs a blank", {"---x 1"}, "", ""},
      {"other kludges ignored", {"\x01MSGID: 2:1/1 1234", "\x01PIDX: no"}, "", ""},
      {"neither", {"Hello", ""}, "", ""},
      {"blanks and tabs between words", {"---   Golded\t3.0"}, "Golded", "Golded 3.0"},
  };
  for (const ProgramCase& c : cases) {
    for (bool versions : {false, true}) {
      MessageProgram program(versions);
      program.Start();
      for (const std::string& line : c.lines) program.Line(line);
      EXPECT_EQ(program.Program(), versions ? c.program_versions : c.program)
          << c.name << (versions ? " (versions)" : "");
    }
  }
}

TEST(MessageProgramTest, StartForgetsThePreviousMessage) {
  MessageProgram program(false);
  program.Start();
  program.Line("\x01PID: One");
  program.Line("--- Two");
  program.Start();
  EXPECT_EQ(program.Program(), "");
  program.Line("--- Three");
  EXPECT_EQ(program.Program(), "Three");
}

// Each distinct text's words are kept; mail that names a new program in
// every message starts the kept texts over, and their numbers with them.
TEST(MessageProgramTest, KeptTextsStartOverWhenTooMany) {
  MessageProgram program(true);
  auto count = [&](const std::string& line) {
    program.Start();
    program.Line(line);
    // Number identifies the kept text, so a text seen before gets its old number back: "First 1"
    // is 0 both times, with "Second 2" as 1 in between.
    return program.Program() + "#" + std::to_string(program.Number());
  };
  EXPECT_EQ(count("\x01PID: First 1"), "First 1#0");
  EXPECT_EQ(count("--- Second 2"), "Second 2#1");
  EXPECT_EQ(count("\x01PID: First 1"), "First 1#0");
  const uint32_t generation = program.generation();
  // Every name is new, so the kept texts start over somewhere in this loop. The name must be right
  // on that very message too, hence the check in each round.
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "P" + std::to_string(i);
    program.Start();
    program.Line("\x01PID: " + name + " 1.0");
    ASSERT_EQ(program.Program(), name + " 1.0");
  }
  EXPECT_NE(program.generation(), generation);
  // Compares the nine characters of "Second 2#" only, since the number depends on where the last
  // restart fell.
  EXPECT_EQ(count("--- Second 2").substr(0, 9), "Second 2#");
  program.Start();
  // A started message without lines already has a usable number, that of the empty text.
  EXPECT_EQ(program.Text(), "");
  EXPECT_EQ(program.ProgramHash(program.Number()), TextHash(""));
}

}  // namespace
}  // namespace zendra
