#include "report/template_functions.h"

#include <string>

#include "gtest/gtest.h"
#include "report/template_evaluator.h"

namespace zendra {
namespace {

// Runs `line` on a fresh table in which @v holds `value` (and @w holds 4),
// and returns @v's value afterwards ("<none>" when @v is gone).
std::string RunOn(const std::string& value, const std::string& line) {
  TemplateEvaluator e;
  e.DefineVariable("@v", value);
  e.DefineVariable("@w", "4");
  EXPECT_EQ(e.ExpandLine(line), "") << line;
  const TemplateSymbol* v = e.FindSymbol("@v");
  return v ? v->value : "<none>";
}

struct Case {
  const char* value;
  const char* line;
  std::string expected;
};

void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(RunOn(c.value, c.line), c.expected) << "value '" << c.value << "', " << c.line;
  }
}

TEST(TemplateFunctionsTest, WidthFunctions) {
  CheckCases({
      {"Bob", "@rightpad @v 6", "Bob   "},
      {"Alexander", "@rightpad @v 6", "Alexan"},
      {"Bob", "@RightPad @V 6", "Bob   "},
      {"123", "@leftpad @v 6", "   123"},
      {"1234567", "@leftpad @v 6", "123456"},
      {"ab", "@center @v 7", "  ab   "},
      {"abcdefgh", "@center @v 4", "abcd"},
      {"Bob", "@rightpadch @v 6 .", "Bob..."},
      {"Bob", "@leftpadch @v 6 -x", "---Bob"},
      {"ab", "@centerch @v 7 *", "**ab***"},
      {"Bob", "@rightpadch @v 5", std::string("Bob\0\0", 5)},
      {"Bob", "@rightpad @v @w", "Bob "},  // the width from a variable
      {"Bob", "@rightpad @v", ""},         // no width: 0
      {"Bob", "@rightpad @v x", ""},
      {"Bob", "@rightpad @v -3", ""},
      {"Bob", "@leftpad @v 300", std::string(252, ' ') + "Bob"},
      {"Bob", "@center @v 9999", std::string(126, ' ') + "Bob" + std::string(126, ' ')},
      {"@w@w", "@rightpad @v 3", "44 "},  // the current text is expanded
  });
}

TEST(TemplateFunctionsTest, AssignDestroyAndAdd) {
  TemplateEvaluator e;
  e.ExpandLine("@assign @x   some @nothing text  ");
  EXPECT_EQ(e.FindSymbol("@x")->value, "some @nothing text");  // stored unexpanded
  e.ExpandLine("@assign @y\tv");                               // a tab ends the name as well
  EXPECT_EQ(e.FindSymbol("@y")->value, "v");
  e.ExpandLine("@assign\t@z 1");  // the function name must end with a space
  EXPECT_EQ(e.FindSymbol("@z"), nullptr);
  e.ExpandLine("@assign total 5");
  EXPECT_EQ(e.ExpandLine("Subtotal"), "Sub5");
  // Assigning again moves the variable to the end of the table.
  e.ExpandLine("@assign @x 1");
  EXPECT_EQ(e.SymbolAt(e.SymbolCount() - 1).name, "@X");

  e.DefineVariable("@v", "x");
  e.ExpandLine("@addf @v abc");
  e.ExpandLine("@addf @v  abc");  // the rest keeps its leading space
  e.ExpandLine("@addb @v > ");
  EXPECT_EQ(e.FindSymbol("@v")->value, "> xabc abc");
  e.ExpandLine("@addf @v @nothing");  // the rest is not expanded
  EXPECT_EQ(e.FindSymbol("@v")->value, "> xabc abc@nothing");

  e.ExpandLine("@destroy @v");
  EXPECT_EQ(e.FindSymbol("@v"), nullptr);
  EXPECT_EQ(e.ExpandLine("[@v]"), "[@v]");
  e.ExpandLine("@addf @v abc");  // no target: nothing is created
  EXPECT_EQ(e.FindSymbol("@v"), nullptr);

  // Destroying a function makes its lines ordinary text.
  e.DefineVariable("@username", "Bob");
  e.ExpandLine("@destroy @rightpad");
  EXPECT_EQ(e.FindSymbol("@rightpad"), nullptr);
  EXPECT_EQ(e.ExpandLine("@rightpad @username 20"), "@rightpad Bob 20");
}

TEST(TemplateFunctionsTest, MissingTargetDoesNothing) {
  TemplateEvaluator e;
  size_t count = e.SymbolCount();
  for (const char* line :
       {"@rightpad @none 5", "@leftpadch @none 5 x", "@copy @none 1 2", "@scale @none 1 2 3",
        "@numformat @none", "@convsize @none 3", "@length @none abc", "@addb @none x",
        "@destroy @none", "@rightpad @nothingx 5"}) {
    EXPECT_EQ(e.ExpandLine(line), "") << line;
    EXPECT_EQ(e.SymbolCount(), count) << line;
  }
  EXPECT_EQ(e.FindSymbol("@nothing")->value, "");
}

TEST(TemplateFunctionsTest, Copy) {
  CheckCases({
      {"Alexander", "@copy @v 3 2", "ex"},
      {"Alexander", "@copy @v 20 5", ""},
      {"Alexander", "@copy @v 9 5", "r"},
      {"Alexander", "@copy @v 2 0", ""},
      {"Alexander", "@copy @v 2 -1", ""},
      {"Alexander", "@copy @v 0 3", "Ale"},
      {"Alexander", "@copy @v @w 100", "xander"},
  });
}

TEST(TemplateFunctionsTest, Scale) {
  CheckCases({
      {"old", "@scale @v 1 3 100", "33"},
      {"old", "@scale @v 1 8 4", "1"},  // 0.5 rounds away from zero
      {"old", "@scale @v -1 8 4", "-1"},
      {"old", "@scale @v 3 8 4", "2"},  // 1.5
      {"old", "@scale @v 2 3 1", "1"},
      {"old", "@scale @v 5 0 2", "10"},  // a divisor of 0 is taken as 1
      {"old", "@scale @v 2147483647 1 2", "4294967294"},
      {"old", "@scale @v @w 2", "0"},  // no third number: 0
  });
}

TEST(TemplateFunctionsTest, NumFormatAndConvSize) {
  CheckCases({
      {"1234567", "@numformat @v", "1,234,567"},
      {"-1234", "@numformat @v", "-1,234"},
      {"999", "@numformat @v", "999"},
      {"1,234", "@numformat @v", "0"},  // a formatted value is no number
      {"@w000", "@numformat @v", "4,000"},
      {"123456", "@convsize @v 6", "120K"},
      {"123", "@convsize @v 6", "123b"},
      {"123456", "@convsize @v 8", "123,456b"},  // exactly as long as allowed
      {"2000000", "@convsize @v 3", "1M"},
      {"2147483647", "@convsize @v 1", "1G"},  // too long, used all the same
      {"-5000", "@convsize @v 4", "-4K"},
      {"1K", "@convsize @v 6", "0b"},
  });
}

TEST(TemplateFunctionsTest, Length) {
  TemplateEvaluator e;
  e.DefineVariable("@username", "Bob");
  e.DefineVariable("@n", "");
  e.ExpandLine("@length @n @username");
  EXPECT_EQ(e.FindSymbol("@n")->value, "3");
  e.ExpandLine("@length @n  @username");  // the rest begins with a space
  EXPECT_EQ(e.FindSymbol("@n")->value, "4");
  e.ExpandLine("@length @n");
  EXPECT_EQ(e.FindSymbol("@n")->value, "0");
}

}  // namespace
}  // namespace zendra

namespace zendra {
namespace {

TEST(TemplateFunctionsTest, HtmlEscape) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"Plain \x8F\xE0 name", "Plain \x8F\xE0 name"},  // code page bytes stay
      {"A&B <x> \"q\" 'a'", "A&amp;B &lt;x&gt; &quot;q&quot; 'a'"},
      {"@username", "&#64;username"},
      {"", ""},
      // Never cut: a reference stands for one character of the text.
      {std::string(52, '&'),
       [] {
         std::string s;
         for (int i = 0; i < 52; ++i) s += "&amp;";
         return s;
       }()},
      {std::string(254, 'x') + "<", std::string(254, 'x') + "&lt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.escaped) << c.text;
}

TEST(TemplateFunctionsTest, HtmlEscapeFunctionEscapesTheExpandedValueOnce) {
  TemplateEvaluator e;
  DefineMarkupFunctions(e);
  e.DefineVariable("@username", "Bob <b>&@echo");
  e.DefineVariable("@echo", "<R50>");
  e.ExpandLine("@assign @zname @username");
  e.ExpandLine("@HtmlEscape @zname");
  // The name's own "@echo" was expanded before escaping; the escaped value
  // names no variable, so the line takes it as it is.
  EXPECT_EQ(e.ExpandLine("<td>@zname</td>"), "<td>Bob &lt;b&gt;&amp;&lt;R50&gt;</td>");
  // Escaping twice escapes the references: the copy is what a list escapes.
  e.ExpandLine("@htmlescape @zname");
  EXPECT_EQ(e.FindSymbol("@zname")->value, "Bob &amp;lt;b&amp;gt;&amp;amp;&amp;lt;R50&amp;gt;");
  e.ExpandLine("@htmlescape @missing");  // no target: nothing
  EXPECT_EQ(e.FindSymbol("@missing"), nullptr);
}

}  // namespace
}  // namespace zendra
