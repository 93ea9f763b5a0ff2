#include "report/template_evaluator.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "report/template_functions.h"
#include "util/clock.h"
#include "util/text.h"

namespace zendra {
namespace {

// Fixes the clock before a test body constructs its evaluator, so the clock variables have known
// values. The time uses single digits on purpose of the check: hour 7 must come out as "07" and
// month 2 as "02".
class TemplateEvaluatorTest : public ::testing::Test {
 protected:
  TemplateEvaluatorTest() {
    LocalTime fixed;
    fixed.year = 2003;
    fixed.month = 2;
    fixed.day = 3;
    fixed.hour = 7;
    fixed.minute = 5;
    fixed.second = 9;
    SetClockForTest(fixed);
  }
  // The test clock is set outside the fixture object and would outlast it, so passing nullopt here
  // keeps the fixed time from reaching later tests.
  ~TemplateEvaluatorTest() override { SetClockForTest(std::nullopt); }

  std::vector<std::string> Names(const TemplateEvaluator& e) {
    std::vector<std::string> names;
    for (size_t i = 0; i < e.SymbolCount(); ++i) names.push_back(e.SymbolAt(i).name);
    return names;
  }
};

TEST_F(TemplateEvaluatorTest, CreatesNothingThenFunctionsThenClockVariables) {
  TemplateEvaluator e;
  EXPECT_EQ(Names(e),
            (std::vector<std::string>{
                "@NOTHING", "@RIGHTPAD",  "@RIGHTPADCH", "@LEFTPAD", "@LEFTPADCH", "@ASSIGN",
                "@DESTROY", "@ADDB",      "@ADDF",       "@COPY",    "@CENTERCH",  "@CENTER",
                "@SCALE",   "@NUMFORMAT", "@CONVSIZE",   "@LENGTH",  "@CURHOUR",   "@CURMIN",
                "@CURSEC",  "@CURDAY",    "@CURMONTH",   "@CURYEAR"}));
  // Index 0 is the variable @NOTHING, 1 to 15 are the functions, and the six clock variables
  // follow from 16. A new built-in function shifts this range as well as the name list above.
  for (size_t i = 1; i <= 15; ++i) {
    EXPECT_EQ(e.SymbolAt(i).kind, SymbolKind::kFunction) << i;
    EXPECT_NE(e.SymbolAt(i).handler, nullptr) << i;
  }
  EXPECT_EQ(e.SymbolAt(0).kind, SymbolKind::kVariable);
  EXPECT_EQ(e.ExpandLine("@curday.@curmonth.@curyear @curhour:@curmin:@cursec"),
            "03.02.2003 07:05:09");
}

TEST_F(TemplateEvaluatorTest, DefineFindSetRemove) {
  auto e = TemplateEvaluator::CreateEmptyForTest();
  e->DefineVariable("  @Alpha ", "1");
  e->DefineVariable("@beta", "2");
  // Names are stored trimmed and in capitals, and lookups are normalized the same way. The check
  // is fatal because the next line dereferences the result of such a lookup.
  ASSERT_NE(e->FindSymbol("@ALPHA"), nullptr);
  EXPECT_EQ(e->FindSymbol(" @alpha  ")->name, "@ALPHA");
  EXPECT_EQ(e->FindSymbolOfKind("@alpha", SymbolKind::kFunction), nullptr);

  // Changing a value keeps the place; defining again moves to the end.
  e->SetSymbolValue(e->FindSymbol("@alpha"), "one");
  EXPECT_EQ(Names(*e), (std::vector<std::string>{"@ALPHA", "@BETA"}));
  e->DefineVariable("@ALPHA", "uno");
  EXPECT_EQ(Names(*e), (std::vector<std::string>{"@BETA", "@ALPHA"}));
  EXPECT_EQ(e->FindSymbol("@alpha")->value, "uno");

  // Variables and functions share one set of names, so this definition takes the place of the
  // variable @BETA and the count stays 2.
  e->DefineFunction("@beta", [](std::string_view, TemplateEvaluator&) {});
  EXPECT_EQ(e->FindSymbolOfKind("@beta", SymbolKind::kVariable), nullptr);
  EXPECT_NE(e->FindSymbolOfKind("@beta", SymbolKind::kFunction), nullptr);
  EXPECT_EQ(e->SymbolCount(), 2u);
  EXPECT_EQ(e->ExpandLine("[@beta]"), "[@beta]");  // a function is no variable
  EXPECT_EQ(e->ExpandLine("[@alpha]"), "[uno]");

  // Removing an unknown name and setting a value through a null symbol must both leave the table
  // alone, so @ALPHA is all that remains.
  e->RemoveSymbol("@Beta");
  e->RemoveSymbol("@missing");
  e->SetSymbolValue(nullptr, "x");
  EXPECT_EQ(Names(*e), (std::vector<std::string>{"@ALPHA"}));

  // A name of spaces only names nothing.
  e->DefineVariable("   ", "v");
  EXPECT_EQ(e->SymbolCount(), 1u);
  EXPECT_EQ(e->ExpandLine("a b"), "a b");
}

TEST_F(TemplateEvaluatorTest, SubstitutesVariables) {
  auto e = TemplateEvaluator::CreateEmptyForTest();
  e->DefineVariable("@nothing", "");
  e->DefineVariable("@username", "Bob");
  e->DefineVariable("@echo", "R50.SYSOP");
  e->DefineVariable("@a", "A");
  e->DefineVariable("@ab", "never");
  // @echo stands before @tag in the table, so the text "@echo" appears after that variable has had
  // its turn. "[@tag]" becomes "[@echo]" and needs another pass to reach "[R50.SYSOP]".
  e->DefineVariable("@tag", "@echo");  // names a variable defined earlier
  e->DefineVariable("total", "5");
  e->DefineVariable("\xA8\xAC\xEF", "Name");  // a code page 866 name, small letters
  struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"@UserName and @USERNAME", "Bob and Bob"},
      {"@ab", "Ab"},  // the earlier @a is replaced first
      {"@nothing", ""},
      {"x@nothing", "x"},
      {"[@tag]", "[R50.SYSOP]"},
      {"Subtotal TOTAL", "Sub5 5"},
      {"@nosuch", "@nosuch"},
      {" ", " "},
      {"\t@username", "\tBob"},
      {"\x88\x8C\x9F:", "Name:"},  // found in capitals
  };
  for (const auto& c : cases) EXPECT_EQ(e->ExpandLine(c.line), c.expected) << c.line;
}

TEST_F(TemplateEvaluatorTest, LaterVariableSeesValueOfEarlierOneOnlyInNextPass) {
  auto e = TemplateEvaluator::CreateEmptyForTest();
  e->DefineVariable("@first", "<@second>");
  e->DefineVariable("@second", "<@first>");
  // Each pass replaces; the repetition stops after a fixed number of passes
  // and the line is written as it then stands.
  std::string expanded = e->ExpandLine("@first");
  // The text grows with the passes, so the length limit is checked along with the start. Four
  // opening brackets prove that replacement went on past one round through both variables:
  // "<@second>", "<<@first>>", and so on.
  EXPECT_LE(expanded.size(), 255u);
  EXPECT_EQ(expanded.substr(0, 4), "<<<<");
}

TEST_F(TemplateEvaluatorTest, SelfReferencingValueEnds) {
  auto e = TemplateEvaluator::CreateEmptyForTest();
  e->DefineVariable("@username", "Joe @UserName");
  std::string expanded = e->ExpandLine("@username");
  std::string expected;
  // Each pass swaps the one name in the line for "Joe @UserName", so three passes would give "Joe
  // Joe Joe @UserName". The last name keeps the spelling of the value. The result has 4 *
  // kMaxPasses + 9 characters, so a limit above 61 passes would run into the cut at 255.
  for (int i = 0; i < TemplateEvaluator::kMaxPasses; ++i) expected += "Joe ";
  expected += "@UserName";
  EXPECT_EQ(expanded, expected);

  e->DefineVariable("@x", "@y");
  e->DefineVariable("@y", "@x");
  EXPECT_EQ(e->ExpandLine("@x"), "@x");
}

TEST_F(TemplateEvaluatorTest, CutsAt255) {
  auto e = TemplateEvaluator::CreateEmptyForTest();
  e->DefineVariable("@long", std::string(300, 'v'));
  EXPECT_EQ(e->FindSymbol("@long")->value.size(), 255u);
  e->DefineVariable("@v", std::string(200, 'v'));
  // The cut applies to the expanded line: 200 characters, the space and 54 of the second value
  // make 255.
  EXPECT_EQ(e->ExpandLine("@v @v"), std::string(200, 'v') + " " + std::string(54, 'v'));
  EXPECT_EQ(e->ExpandLine(std::string(300, 'x')), std::string(255, 'x'));
}

TEST_F(TemplateEvaluatorTest, FunctionLinesRunAndExpandToNothing) {
  TemplateEvaluator e;
  EXPECT_EQ(e.ExpandLine("  @Assign @x 5"), "");
  EXPECT_EQ(e.ExpandLine("[@x]"), "[5]");
  // A function name that is not the first word, or touches a tab, is text.
  EXPECT_EQ(e.ExpandLine("x @assign @y 1"), "x @assign @y 1");
  EXPECT_EQ(e.ExpandLine("\t@assign @y 1"), "\t@assign @y 1");
  // Both lines above name @assign without running it, so @y must not exist.
  EXPECT_EQ(e.FindSymbol("@y"), nullptr);
  // A variable whose name is a word that begins with "@" is no function.
  EXPECT_EQ(e.ExpandLine("@x @x"), "5 5");
}

TEST_F(TemplateEvaluatorTest, FunctionCallingItselfThroughItsTargetEnds) {
  TemplateEvaluator e;
  // To pad @x, the function first expands its value, which is the same call again. The nesting has
  // to end, and since a function line yields no text, the padding leaves five spaces.
  e.DefineVariable("@x", "@rightpad @x 5");
  EXPECT_EQ(e.ExpandLine("@rightpad @x 5"), "");
  EXPECT_EQ(e.FindSymbol("@x")->value, "     ");
  // A value that destroys its own variable while being read.
  e.DefineVariable("@y", "@destroy @y");
  // Expanding the value removes the target in the middle of the call, so a symbol pointer taken
  // before the expansion may no longer be valid afterwards. The padding must not bring @y back
  // either.
  EXPECT_EQ(e.ExpandLine("@leftpad @y 3"), "");
  EXPECT_EQ(e.FindSymbol("@y"), nullptr);
}

// Values the report sets (names, subjects...) are inserted as they are,
// however the line is expanded and whatever function copies or shapes
// them; the template's own texts still name variables.
TEST_F(TemplateEvaluatorTest, ValuesAreInsertedAsTheyAre) {
  TemplateEvaluator e;
  e.DefineVariable("@version", "0.3.4a", ByteOrigin::kValue);
  e.DefineVariable("@echo", "R50", ByteOrigin::kValue);
  e.DefineVariable("@username", "", ByteOrigin::kValue);
  e.DefineVariable("@x", "@echo");
  e.DefineVariable("@n", "");
  for (const std::string value :
       {"Ann @version", "@echo off", "@@", "@username", "@USERNAME", "@assign @y 1", "@nothing",
        "@x", "@rightpad @username 2", "x@"}) {
    e.SetSymbolValue(e.FindSymbol("@username"), value, ByteOrigin::kValue);
    EXPECT_EQ(e.ExpandLine("[@username]"), "[" + value + "]") << value;
    e.ExpandLine("@assign @z @username");
    e.ExpandLine("@rightpad @z 24");
    EXPECT_EQ(e.ExpandLine("@z|"), PadRight(value, 24) + "|") << value;
    e.ExpandLine("@addf @z @x");
    EXPECT_EQ(e.ExpandLine("@z"), PadRight(value, 24) + "R50") << value;
    e.ExpandLine("@assign @z @username");
    e.ExpandLine("@copy @z 1 5");
    EXPECT_EQ(e.ExpandLine("@z"), value.substr(0, 5)) << value;
    e.ExpandLine("@length @n @username");
    EXPECT_EQ(e.ExpandLine("@n"), IntText(static_cast<int64_t>(value.size()))) << value;
    // A value is never a function line.
    e.DefineVariable("@line", value, ByteOrigin::kValue);
    EXPECT_EQ(e.ExpandLine("@line"), value);
  }
  EXPECT_EQ(e.FindSymbol("@y"), nullptr);
  EXPECT_EQ(e.ExpandLine("@x @version"), "R50 0.3.4a");
}

// An escaped value counts its characters: a reference is one, so the limit
// of 255 characters never shortens it, and a line is cut between whole
// references.
TEST_F(TemplateEvaluatorTest, EscapedValuesCountTheirCharacters) {
  TemplateEvaluator e;
  DefineMarkupFunctions(e);
  e.DefineVariable("@n", "");
  std::string pairs;
  for (int i = 0; i < 36; ++i) pairs += "<>";
  e.DefineVariable("@subjectline", pairs + " end", ByteOrigin::kValue);
  e.ExpandLine("@assign @zsubj @subjectline");
  e.ExpandLine("@htmlescape @zsubj");
  std::string escaped;
  for (int i = 0; i < 36; ++i) escaped += "&lt;&gt;";
  EXPECT_EQ(e.ExpandLine("@zsubj"), escaped + " end");

  e.DefineVariable("@subjectline", std::string(255, '&'), ByteOrigin::kValue);
  e.ExpandLine("@assign @zsubj @subjectline");
  e.ExpandLine("@htmlescape @zsubj");
  std::string all;
  for (int i = 0; i < 255; ++i) all += "&amp;";
  EXPECT_EQ(e.ExpandLine("@zsubj"), all);
  EXPECT_EQ(e.ExpandLine("ab@zsubj"), "ab" + all.substr(0, 253 * 5));
  e.ExpandLine("@length @n @zsubj");
  EXPECT_EQ(e.ExpandLine("@n"), "255");
  e.ExpandLine("@rightpad @zsubj 3");
  EXPECT_EQ(e.ExpandLine("[@zsubj]"), "[&amp;&amp;&amp;]");
  e.ExpandLine("@leftpad @zsubj 5");
  EXPECT_EQ(e.ExpandLine("[@zsubj]"), "[  &amp;&amp;&amp;]");
}

}  // namespace
}  // namespace zendra
