// Text in the JUnit document: attribute values, CDATA runs, and characters
// that XML does not allow. Parsed back with xmllint where well-formedness and
// the surviving text are the point.
#include "text/xml_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace check_harness {
namespace {

using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(XmlCharacters, ReplacesWhatXmlForbidsAndInvalidUtf8) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"a\0b"s, "a" + kReplacement + "b"},
      {"\x01\x08\x0b\x0c\x1b\x1f",
       kReplacement + kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
      {"\x7f \xc2\x85", "\x7f \xc2\x85"},  // allowed, if discouraged
      {"\xef\xbf\xbe|\xef\xbf\xbf|\xef\xbf\xbd", kReplacement + "|" + kReplacement + "|" + kReplacement},
      {"\xef\xbf\xbc \xf0\x9f\x98\x80", "\xef\xbf\xbc \xf0\x9f\x98\x80"},
      {"bad \xff end \xe2\x82", "bad " + kReplacement + " end " + kReplacement},
  };
  for (const Case& c : cases)
    EXPECT_EQ(xml_characters(c.input), c.output) << c.input;
}

TEST(XmlAttribute, EscapesMarkupAndKeepsLineEndsAsReferences) {
  EXPECT_EQ(xml_attribute("plain::name_1"), "plain::name_1");
  EXPECT_EQ(xml_attribute("a & b < c > d \"e\" 'f'"), "a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;");
  EXPECT_EQ(xml_attribute("x\ty\nz\r"), "x&#x9;y&#xA;z&#xD;");
  EXPECT_EQ(xml_attribute("\x02\xff"), kReplacement + kReplacement);
}

TEST(XmlCdata, FollowsTheSectionRewriteOrder) {
  struct Case {
    std::string input;
    std::string cdata;
  };
  const Case cases[] = {
      {"", "<![CDATA[]]>"},
      {"abc", "<![CDATA[abc]]>"},
      {"a\nb", "<![CDATA[a]]>&#xA;<![CDATA[b]]>"},
      {"a\n", "<![CDATA[a]]>&#xA;<![CDATA[]]>"},
      {"\n\n", "<![CDATA[]]>&#xA;&#xA;<![CDATA[]]>"},
      {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
      {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
      {"]]>\n<?", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?]]>"},
      {"\x1b[31m", "<![CDATA[" + kReplacement + "[31m]]>"},
      {"a\r\nb\r", "<![CDATA[a]]>&#xD;&#xA;<![CDATA[b]]>&#xD;<![CDATA[]]>"},
      // Text that looks like a section start is text: only sections opened
      // here are dropped when empty.
      {"a<![CDATA[\r\nb", "<![CDATA[a<![CDATA[]]>&#xD;&#xA;<![CDATA[b]]>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xml_cdata(c.input), c.cdata) << c.input;
    // Appended after markup that ends like a section start, the form is the
    // same: the sections it drops are found by position in the whole string.
    std::string element = "<system-out><![CDATA[";
    append_xml_cdata(element, c.input);
    EXPECT_EQ(element, "<system-out><![CDATA[" + c.cdata) << c.input;
  }
}

// The value a parser reads back from `document` at `xpath`, or the parse failure.
std::string read_back(const std::string& document, const std::string& xpath) {
  test_support::ProcessOptions options;
  options.stdin_text = document;
  const auto result = test_support::run_process({VORN_XMLLINT_PATH, "--xpath", xpath, "-"}, options);
  EXPECT_EQ(result.status, 0) << result.err << "\ndocument: " << document;
  // xmllint ends the printed value with a line end of its own.
  std::string value = result.out;
  if (!value.empty() && value.back() == '\n')
    value.pop_back();
  return value;
}

TEST(XmlText, HostileTextStaysWellFormedAndReadsBack) {
  const std::string texts[] = {
      "line one\nline two\n",
      "ends ]]> and <?pi?> and <![CDATA[ and ]]]]> \"quoted\" 'single' & <tag> \\back\\slash",
      "\n\n]]>\n\n<?\n",
      "tab\there",
      "progress 10%\rprogress 20%\r\ndone\r",
      "caf\xc3\xa9 \xf0\x9f\x98\x80",
      "before <![CDATA[\r\n<![CDATA[\n]]> after",
  };
  for (const std::string& text : texts) {
    const std::string document = "<r v=\"" + xml_attribute(text) + "\"><t>" + xml_cdata(text) + "</t></r>";
    EXPECT_EQ(document.find('\n'), std::string::npos);
    EXPECT_EQ(read_back(document, "string(/r/@v)"), text);
    EXPECT_EQ(read_back(document, "string(/r/t)"), text);
  }
  // Forbidden characters and invalid bytes come back as replacement characters.
  const std::string hostile = "nul\0 esc\x1b bell\x07 bad\xc3 end\xef\xbf\xbf"s;
  const std::string document =
      "<r v=\"" + xml_attribute(hostile) + "\"><t>" + xml_cdata(hostile) + "</t></r>";
  const std::string expected = "nul" + kReplacement + " esc" + kReplacement + " bell" + kReplacement +
                               " bad" + kReplacement + " end" + kReplacement;
  EXPECT_EQ(read_back(document, "string(/r/@v)"), expected);
  EXPECT_EQ(read_back(document, "string(/r/t)"), expected);
}

}  // namespace
}  // namespace check_harness
