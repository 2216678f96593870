/*
 * Checks the layer that lets Windows-style wide text work on a POSIX host: text conversions, drive
 * paths translated both ways, %NAME% expansion, path splitting and registry values read from a
 * file. Tests mostly walk a table of inputs and expected results, so a new case is usually one
 * more row. The functions under test take no environment argument. A test that needs drives or
 * registry values therefore constructs a fimtest double first and keeps it alive until its last
 * call.
 */
#include "TestSupport.h"

#include "agent/Path.h"
#include "agent/TLConfig.h"
#include "base/HostText.h"
#include "base/Registry.h"
#include "win32/DriveTable.h"
#include "win32/Environment.h"

#include <boost/program_options/detail/convert.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

// A byte that is not part of valid UTF-8 becomes one wide character, 0xDC00 plus the byte, so 0xFF
// turns into 0xDCFF and can be turned back. A bad sequence is escaped byte by byte: the overlong
// C0 AF gives two characters, not one replacement mark, which would lose the original bytes of a
// file name.
TEST(HostText, KeepsEveryByteThroughTheRoundTrip) {
  const struct { std::string bytes; std::wstring text; } cases[] = {
      {"plain", L"plain"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"bad\xFF\xFE", std::wstring(L"bad") + wchar_t(0xDCFF) + wchar_t(0xDCFE)},
      {"\xC3", std::wstring(1, wchar_t(0xDCC3))},                               // broken off
      {"\xC0\xAF", std::wstring{wchar_t(0xDCC0), wchar_t(0xDCAF)}},              // overlong
      {"\xED\xA0\x80", std::wstring{wchar_t(0xDCED), wchar_t(0xDCA0), wchar_t(0xDC80)}},  // surrogate
      {"a\\b", L"a\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::fromHostBytes(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(base::toHostBytes(c.text), c.bytes) << c.bytes;
  }
}

// The store's conversions give what Boost's give, ASCII or not, and fail where they fail.
TEST(HostText, ConvertsUtf8AsBoostDoes) {
  // The explicit length 3 keeps the NUL inside the string; a plain literal would end at "a". ED A0
  // 80 converts without an exception here, while fromHostBytes escapes the same three bytes one by
  // one.
  const std::string bytes[] = {"", "plain C:\\x", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "\xED\xA0\x80", std::string("a\0b", 3),
                               "\x7F"};
  for (const std::string& b : bytes) EXPECT_EQ(base::fromUtf8(b), boost::from_utf8(b)) << b;
  // Malformed or broken-off input throws here instead of being escaped, so fromUtf8 cannot stand
  // in for fromHostBytes on file names.
  for (const std::string& b : {std::string("bad\xFF"), std::string("\xC3"), std::string("\x80")}) {
    EXPECT_THROW(base::fromUtf8(b), std::logic_error) << b;
  }
  // No expected bytes are written down: Boost's own answer is the expectation, even for a lone
  // surrogate and for wchar_t(-1), which is no Unicode character.
  const std::wstring texts[] = {L"", L"plain", L"caf\u00E9", L"\U0001F600", std::wstring(1, wchar_t(0xDC80)),
                                std::wstring(L"a\0b", 3), std::wstring(1, wchar_t(0x7F)), std::wstring(1, wchar_t(-1))};
  for (const std::wstring& t : texts) EXPECT_EQ(base::toUtf8(t), boost::to_utf8(t));
}

// UTF-16 as text and as little-endian bytes: a surrogate pair beyond U+FFFF, U+FFFD beyond
// U+10FFFF, a lone surrogate as it is.
TEST(HostText, WritesUtf16UnitsOfWideText) {
  // A wide character holds a whole code point here, so one element can become two units: 0x1F600
  // less 0x10000 is 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00. The lone 0xDC80
  // is added as a char16_t because a string literal cannot spell it.
  const struct { std::wstring text; std::u16string units; } cases[] = {
      {L"", u""},
      {L"a\u00E9\u20AC", u"a\u00E9\u20AC"},
      {std::wstring(1, wchar_t(0x1F600)), u"\U0001F600"},
      {std::wstring{wchar_t(0x10FFFF), wchar_t(0x110000), wchar_t(0xDC80)},
       std::u16string(u"\U0010FFFF\uFFFD") + char16_t(0xDC80)},
  };
  for (const auto& c : cases) {
    // The leading "<" shows that appendUtf16 adds to what the string already holds.
    std::u16string units = u"<";
    base::appendUtf16(units, c.text);
    EXPECT_TRUE(units == u"<" + c.units);
    std::string bytes;
    // The low byte goes first: U+20AC becomes AC 20.
    for (char16_t unit : c.units) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    EXPECT_EQ(base::toUtf16LE(c.text), bytes);
  }
}

TEST(DriveTable, TranslatesWindowsTextsToHostPaths) {
  fimtest::TestEnvironment environment;
  // The lower-case letter and the trailing slash are deliberate: lookups must still find D:, and
  // the joined path must not contain a double slash.
  environment.setDrives({{L'C', "/"}, {L'd', "/srv/data/"}});
  // Dot segments are resolved on the text and stop at the drive's root. In
  // D:\a\.\..\..\..\etc\passwd the first ".." removes "a" and the other two have nothing left to
  // remove, so the result stays under /srv/data.
  const struct { std::wstring windows; bool ok; std::string host; } cases[] = {
      {L"C:\\etc\\hosts", true, "/etc/hosts"},
      {L"c:/etc/hosts", true, "/etc/hosts"},
      {L"C:\\", true, "/"},
      {L"D:\\a\\b.txt", true, "/srv/data/a/b.txt"},
      {L"D:\\", true, "/srv/data"},
      {L"D:\\a\\.\\..\\..\\..\\etc\\passwd", true, "/srv/data/etc/passwd"},
      {L"\\\\?\\D:\\x", true, "/srv/data/x"},
      {L"D:\\caf\u00E9\\" + std::wstring(1, wchar_t(0xDCFF)), true, "/srv/data/caf\xC3\xA9/\xFF"},
      {L"E:\\x", false, ""},
      {L"relative\\x", false, ""},
      {L"", false, ""},
  };
  for (const auto& c : cases) {
    std::string host;
    EXPECT_EQ(win32::toHostPath(c.windows, host), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
    }
  }
}

TEST(DriveTable, TranslatesHostPathsToTheClosestDrive) {
  fimtest::TestEnvironment environment;
  // Both roots contain /srv/data/a/b, and the longer one must win. A root matches whole path
  // components only, so /srv/database belongs to C:.
  environment.setDrives({{L'C', "/"}, {L'D', "/srv/data"}});
  // A backslash is an ordinary character in a host name. It is escaped as 0xDC5C (0xDC00 plus
  // 0x5C), since a plain one would be read as a separator on the way back.
  const struct { std::string host; bool ok; std::wstring windows; } cases[] = {
      {"/etc/hosts", true, L"C:\\etc\\hosts"},
      {"/", true, L"C:\\"},
      {"/srv/data", true, L"D:\\"},
      {"/srv/data/a/b", true, L"D:\\a\\b"},
      {"/srv/database/x", true, L"C:\\srv\\database\\x"},
      {"/srv/data/bad\xFF", true, L"D:\\bad" + std::wstring(1, wchar_t(0xDCFF))},
      {"/srv/data/a\\b", true, L"D:\\a" + std::wstring(1, wchar_t(0xDC5C)) + L"b"},
      {"relative", false, L""},
  };
  for (const auto& c : cases) {
    std::wstring windows;
    EXPECT_EQ(win32::toWindowsPath(c.host, windows), c.ok) << c.host;
    if (!c.ok) continue;
    EXPECT_EQ(windows, c.windows) << c.host;
    std::string back;
    ASSERT_TRUE(win32::toHostPath(windows, back));
    EXPECT_EQ(back, c.host);
  }
  // Without a drive on "/", a host path outside /srv/data has no Windows form, and the call says
  // so by returning false.
  environment.setDrives({{L'D', "/srv/data"}});
  std::wstring windows;
  EXPECT_FALSE(win32::toWindowsPath("/etc/hosts", windows));
}

TEST(DriveTable, ParsesTheTableSettingAndNamesWhatIsWrong) {
  base::DriveMap table;
  std::string error;
  // Letters are stored in upper case, a trailing slash is dropped, and the closing semicolon adds
  // no entry.
  ASSERT_TRUE(base::parseDrives("C:=/srv/root;d:=/mnt/data/;", table, error));
  EXPECT_EQ(table, (base::DriveMap{{L'C', "/srv/root"}, {L'D', "/mnt/data"}}));
  // In turn: no colon, a host path that is not absolute, a digit as the letter, one drive given
  // twice in different case, and no host path.
  for (const char* bad : {"C=/x", "C:=relative", "1:=/x", "C:=/a;c:=/b", "C:="}) {
    // Cleared each time, so that a message left by the previous entry cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(base::parseDrives(bad, table, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(Environment, ExpandsDefinedReferencesAndKeepsTheOthers) {
  ::setenv("FIM_TEST_ROOT", "C:\\Windows", 1);
  // Names match in any case. An undefined reference keeps both its percent signs, and its closing
  // one must not be taken as the start of the reference that follows.
  const struct { std::wstring in; std::wstring out; } cases[] = {
      {L"%FIM_TEST_ROOT%\\system32", L"C:\\Windows\\system32"},
      {L"%fim_test_root%", L"C:\\Windows"},
      {L"%FIM_TEST_UNDEFINED%\\x", L"%FIM_TEST_UNDEFINED%\\x"},
      {L"%FIM_TEST_UNDEFINED%%FIM_TEST_ROOT%", L"%FIM_TEST_UNDEFINED%C:\\Windows"},
      {L"100%% done", L"100%% done"},
      {L"50% off", L"50% off"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    // The first call only measures: the count it returns includes the terminating null, hence
    // size() + 1.
    const DWORD needed = ExpandEnvironmentStringsW(c.in.c_str(), nullptr, 0);
    ASSERT_EQ(needed, c.out.size() + 1) << c.in;
    std::vector<wchar_t> buffer(needed, L'\0');
    EXPECT_EQ(ExpandEnvironmentStringsW(c.in.c_str(), buffer.data(), needed), needed);
    EXPECT_EQ(std::wstring(buffer.data()), c.out);
  }
  std::vector<wchar_t> small(3, L'x');
  // C:\Windows has 10 characters, so 11 are needed. With room for 3 the call returns the needed
  // count and leaves the buffer untouched.
  EXPECT_EQ(ExpandEnvironmentStringsW(L"%FIM_TEST_ROOT%", small.data(), 3), 11u);
  EXPECT_EQ(small, std::vector<wchar_t>(3, L'x'));
  EXPECT_EQ(ExpandEnvironmentStringsW(nullptr, nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Path, SplitsWindowsPaths) {
  // The split is at the last separator of either kind, so "N/A" comes apart too. One trailing
  // separator is ignored, a branch that is a drive root keeps its backslash, and a bare root is
  // returned whole as the leaf.
  const struct { std::wstring path; std::wstring branch; std::wstring leaf; } cases[] = {
      {L"C:\\data\\a.txt", L"C:\\data", L"a.txt"},
      {L"C:\\a.txt", L"C:\\", L"a.txt"},
      {L"C:/data/sub/a.txt", L"C:/data/sub", L"a.txt"},
      {L"C:\\data\\", L"C:\\", L"data"},
      {L"N/A", L"N", L"A"},
      {L"a.txt", L"", L"a.txt"},
      {L"C:\\", L"", L"C:\\"},
  };
  for (const auto& c : cases) {
    const AgentCommon::path p(c.path);
    EXPECT_EQ(p.branch_path().string(), c.branch) << c.path;
    EXPECT_EQ(p.leaf(), c.leaf) << c.path;
  }
  // Only this form turns slashes into backslashes; branch_path().string() above keeps them as
  // given.
  EXPECT_EQ(AgentCommon::path(L"C:/data/sub").native_directory_string(), L"C:\\data\\sub");
}

TEST(Path, ExistsLooksThroughTheDriveTable) {
  fimtest::TempDir dir;
  fimtest::ScopedDrive drive(L'Q', dir.path());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first lookup.
  std::ofstream(dir.path() + "/present.txt") << "x";
  EXPECT_TRUE(AgentCommon::filesystem::exists(AgentCommon::path(L"Q:\\present.txt")));
  EXPECT_TRUE(AgentCommon::filesystem::exists(AgentCommon::path(L"q:/")));
  EXPECT_FALSE(AgentCommon::filesystem::exists(AgentCommon::path(L"Q:\\absent.txt")));
  EXPECT_FALSE(AgentCommon::filesystem::exists(AgentCommon::path(L"R:\\present.txt")));
}

TEST(TLConfig, ReadsValuesOfTheRegistryFile) {
  fimtest::TempDir dir;
  const std::string file = dir.path() + "/registry.ini";
  // One line ends in CR LF and one value in a space; neither may show up in the key or the value
  // that is read.
  std::ofstream(file) << "; agent settings\n"
                         "[Software\\Wow6432Node\\Brannock\\Varolen\\Application Plugins\\TALLIS6000]\r\n"
                         "Install Path = /var/lib/fim \n"
                         "Version=6.1\n"
                         "\n[Other]\nVersion=9\n";
  std::string error;
  {
    fimtest::TestEnvironment environment;
    ASSERT_TRUE(environment.setRegistryFile(file, error)) << error;
    const std::wstring key = L"Software\\Wow6432Node\\Brannock\\Varolen\\Application Plugins\\TALLIS6000";
    EXPECT_EQ(AgentCommon::TLConfig::getProperty(key, L"Install Path", L"."), L"/var/lib/fim");
    EXPECT_EQ(AgentCommon::TLConfig::getProperty(
                  L"software\\WOW6432NODE\\brannock\\varolen\\application plugins\\tallis6000", L"version", L"0"),
              L"6.1");
    EXPECT_EQ(AgentCommon::TLConfig::getProperty(key, L"Missing", L"dflt"), L"dflt");
    EXPECT_EQ(AgentCommon::TLConfig::getProperty(L"Other", L"Version", L"0"), L"9");
  }
  // Once the double is gone, so are its values.
  EXPECT_EQ(AgentCommon::TLConfig::getProperty(L"Other", L"Version", L"0"), L"0");
}

TEST(TLConfig, RejectsAMalformedFileWithItsLineNumber) {
  fimtest::TempDir dir;
  const std::string file = dir.path() + "/registry.ini";
  std::ofstream(file) << "[Key]\nName=Value\nno equals sign here\n";
  base::Registry registry;
  std::string error;
  EXPECT_FALSE(registry.load(file, error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_EQ(registry.value(L"Key", L"Name", L"default"), L"default");
  error.clear();
  EXPECT_FALSE(registry.load(dir.path() + "/missing.ini", error));
  EXPECT_NE(error.find("missing.ini"), std::string::npos) << error;
}
