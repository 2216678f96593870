/*
 * Sends events through WindowsEventInterface and checks the files that appear in the outbox
 * directory: their JSON text, names, permissions and order. Most tests work in a temporary outbox;
 * those about the directory itself point a TestEnvironment at a path they have prepared. A send
 * that cannot deliver must throw a runtime_error whose text names the path and the reason, so
 * these tests compare the message as well.
 */
#include "agent/WindowsEventInterface.h"

#include "ResultSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <stdexcept>

using AgentCommon::WindowsEventInterface;
using namespace fimtest;

namespace {

// The eight strings become the sender array in this order; the empty seventh one keeps its place
// there.
WindowsEventInterface sender() {
  return WindowsEventInterface(L"s1", L"s2", L"s3", L"s4", L"s5", L"s6", L"", L"s8");
}

// The number travels as the event's one string, so a reader can tell which send an event came
// from.
void sendNumbered(WindowsEventInterface& events, int number) {
  events.sendMessageEvent(L"1", 18901, 4, 0, {std::to_wstring(number)});
}

TEST(EventOutbox, WritesOneOwnerOnlyAsciiJsonFilePerEvent) {
  ScopedOutbox outbox;
  // The string holds a quote, a backslash, a Latin-1 letter, a newline, a character beyond 16 bits
  // and a lone surrogate. The surrogate is added by a cast because C++ does not allow it as an
  // escape in a literal.
  const std::wstring odd = std::wstring(L"a\"b\\c\u00E9\n\U0001F600") + wchar_t(0xDC80);
  WindowsEventInterface events(L"s1", L"s2", L"s3", L"s4", L"s5", L"s6", L"", odd);
  events.sendMessageEvent(L"6.2.7", 18901, 4, 0, {L"payload", odd});
  const std::vector<std::string> names = eventFiles(outbox.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{8}T\d{6}\.\d{6}Z-\d{10}-\d{10}\.event)"))) << names[0];
  // In a raw string these escapes are plain characters, as they must stand in the file. U+1F600
  // becomes the pair d83d de00, and the lone dc80 is written as it is.
  const std::string oddJson = R"("a\"b\\c\u00e9\u000a\ud83d\ude00\udc80")";
  EXPECT_EQ(readFile(outbox.path() + "/" + names[0]),
            R"({"format":1,"kind":"message","sender":["s1","s2","s3","s4","s5","s6","",)" + oddJson +
                R"(],"version":"6.2.7","numbers":[18901,4,0],"strings":["payload",)" + oddJson + "]}\n");
  struct stat status;
  ASSERT_EQ(::stat((outbox.path() + "/" + names[0]).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(EventOutbox, LongStringsKeepEveryCharacter) {
  ScopedOutbox outbox;
  std::wstring text;
  // Each round takes 21 characters of JSON: 1 for the letter, 2 for the quote, 6 for the accented
  // letter and 12 for the pair. As 21 is odd, the pairs shift against blocks of even size over the
  // 3000 rounds.
  for (int i = 0; i < 3000; ++i) text += std::wstring(L"a\"\u00E9") + wchar_t(0x1F600);  // pairs across blocks
  WindowsEventInterface events = sender();
  events.sendMessageEvent(L"1", 18901, 4, 0, {L"short", text});
  const std::vector<OutboxEvent> sent = readEvents(outbox.path());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].strings, (std::vector<std::wstring>{L"short", text}));
}

// Two ways of sending must write identical bytes: a function that hands out one string in pieces,
// and a vector of wide strings.
TEST(EventOutbox, AsciiStringsGiveTheEventOfTheirWideForm) {
  ScopedOutbox outbox;
  std::string ascii = "a\"b\\c\x01\x7F ";
  // Runs through the 95 printable ASCII characters, from the space to the tilde, again and again.
  for (int i = 0; i < 5000; ++i) ascii += static_cast<char>(' ' + i % 95);
  WindowsEventInterface events = sender();
  // Pieces that need escapes, an empty one and one that is its own JSON make one string.
  const std::vector<std::string> pieces{ascii, "", "eAHLSM3JyVcozy/KSQEAGgQEXQ=="};
  size_t next = 0;
  // Returning false ends the string; an empty piece with true does not, so the third piece still
  // follows the second.
  events.sendMessageEvent(L"1", 18901, 4, 0, [&](std::string& piece) {
    if (next == pieces.size()) return false;
    piece = pieces[next++];
    return true;
  });
  const std::string whole = ascii + "eAHLSM3JyVcozy/KSQEAGgQEXQ==";
  // Widening character by character is exact here because every character is below 0x80.
  events.sendMessageEvent(L"1", 18901, 4, 0, std::vector<std::wstring>{std::wstring(whole.begin(), whole.end())});
  const std::vector<std::string> names = eventFiles(outbox.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(readFile(outbox.path() + "/" + names[0]), readFile(outbox.path() + "/" + names[1]));
}

TEST(EventOutbox, ErrorEventsAreMarkedAsSuch) {
  ScopedOutbox outbox;
  WindowsEventInterface events = sender();
  events.sendErrorEvent(L"1", 7, 8, 9, {});
  const std::vector<OutboxEvent> sent = readEvents(outbox.path());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, "error");
  EXPECT_EQ(sent[0].numbers, (std::vector<long>{7, 8, 9}));
  EXPECT_TRUE(sent[0].strings.empty());
}

TEST(EventOutbox, FileNamesSortInSendingOrder) {
  ScopedOutbox outbox;
  for (int number = 0; number < 40; ++number) {
    // With a new object each time, the order cannot depend on a counter kept inside the sender.
    WindowsEventInterface events = sender();  // one sender per event, as the module makes them
    sendNumbered(events, number);
  }
  const std::vector<OutboxEvent> sent = readEvents(outbox.path());
  ASSERT_EQ(sent.size(), 40u);
  for (int number = 0; number < 40; ++number) EXPECT_EQ(sent[number].strings.at(0), std::to_wstring(number));
}

TEST(EventOutbox, CreatesAMissingOutboxForItsOwnerOnlyWhateverTheUmask) {
  TempDir root;
  const std::string directory = root.path() + "/spool/fim/events";
  TestEnvironment environment;
  environment.setOutboxDirectory(directory);
  // A mask of 0 lets every requested permission bit through, so the 0700 below must come from the
  // code that creates the directory. The old mask is kept to be put back after the send.
  const mode_t umask = ::umask(0);
  WindowsEventInterface events = sender();
  sendNumbered(events, 1);
  ::umask(umask);
  EXPECT_EQ(eventFiles(directory).size(), 1u);
  struct stat status;
  ASSERT_EQ(::stat(directory.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(EventOutbox, TheOutboxIsOwnerOnlyInEverySpellingOfItsPath) {
  // Trailing slashes, dots and doubled slashes all lead to spool/events, and that directory must
  // get mode 0700 however its name is written.
  for (const char* spelling : {"events/", "events/.", "events//", "events/./", "events//.//", "./events", ".//events"}) {
    SCOPED_TRACE(spelling);
    TempDir root;
    TestEnvironment environment;
    environment.setOutboxDirectory(root.path() + "/spool//" + spelling);
    const mode_t umask = ::umask(0);
    WindowsEventInterface events = sender();
    sendNumbered(events, 1);
    ::umask(umask);
    const std::string directory = root.path() + "/spool/events";
    EXPECT_EQ(eventFiles(directory).size(), 1u);
    struct stat status;
    ASSERT_EQ(::stat(directory.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
  }
}

TEST(EventOutbox, AnOutboxThatAnotherUserCouldHavePlantedIsRefused) {
  TempDir root;
  const std::string target = root.path() + "/target";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  const std::string link = root.path() + "/link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string open = root.path() + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // A separate chmod is needed because mkdir's mode is cut by the umask. The sticky bit, as on a
  // shared temporary directory, does not make the directory acceptable.
  ASSERT_EQ(::chmod(open.c_str(), 01777), 0);
  struct Case {
    std::string configured;
    std::string directory;
    std::string reason;
  };
  // With a slash at the end, the system would follow the link to its target. The link must still
  // be recognised, and the message names it without the slash.
  std::vector<Case> cases = {
      {link, link, "it is a symbolic link"},
      {link + "/", link, "it is a symbolic link"},
      {open, open, "it is writable by others"},
  };
  // Giving a directory to another user takes root, so this case is added just for that user.
  if (::geteuid() == 0) {
    const std::string foreign = root.path() + "/foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    cases.push_back({foreign, foreign, "it belongs to another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    TestEnvironment environment;
    environment.setOutboxDirectory(c.configured);
    WindowsEventInterface events = sender();
    try {
      sendNumbered(events, 1);
      ADD_FAILURE() << "the send did not fail";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "cannot use the outbox directory '" + c.directory + "': " + c.reason);
    }
    EXPECT_TRUE(eventFiles(c.directory).empty());
  }
}

// A plain file stands where a parent directory is needed, so creating the outbox fails with
// ENOTDIR.
TEST(EventOutbox, UnwritableOutboxRaisesRuntimeErrorWithTheReason) {
  TempDir root;
  writeFile(root.path() + "/file", "in the way");
  const std::string directory = root.path() + "/file/events";
  TestEnvironment environment;
  environment.setOutboxDirectory(directory);
  WindowsEventInterface events = sender();
  try {
    sendNumbered(events, 1);
    ADD_FAILURE() << "the send did not fail";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot create the outbox directory '" + directory + "': Not a directory");
  }
  EXPECT_EQ(eventFiles(root.path()), std::vector<std::string>{"file"});
}

TEST(EventOutbox, AFailedWriteRaisesRuntimeErrorAndLeavesNoFile) {
  ScopedOutbox outbox;
  TestEnvironment environment;
  environment.failOutboxWrites(ENOSPC);
  WindowsEventInterface events = sender();
  try {
    sendNumbered(events, 1);
    ADD_FAILURE() << "the send did not fail";
  } catch (const std::runtime_error& error) {
    const std::string text = error.what();
    // The middle of the name varies from run to run, so the message is checked at both ends. A
    // result of 0 from rfind with position 0 means the text starts this way; the leading dot and
    // .event.tmp belong to the temporary file written first.
    EXPECT_EQ(text.rfind("cannot write the event file '" + outbox.path() + "/.", 0), 0u) << text;
    EXPECT_NE(text.find(".event.tmp': No space left on device"), std::string::npos) << text;
  }
  EXPECT_TRUE(eventFiles(outbox.path()).empty());
}

TEST(EventOutbox, DefaultOutboxIsEventsInTheCurrentDirectory) {
  // A value set in the environment would take the place of the default under test.
  if (std::getenv("FIM_OUTBOX")) GTEST_SKIP() << "FIM_OUTBOX is set";
  TempDir work;
  // With a null buffer, getcwd allocates the result with malloc, which is why it is released with
  // free.
  char* saved = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(work.path().c_str()), 0);
  EXPECT_EQ(base::environment().outboxDirectory(), "events");
  WindowsEventInterface events = sender();
  sendNumbered(events, 1);
  // Goes back before the temporary directory is removed, so that later tests do not run in a
  // directory that no longer exists.
  EXPECT_EQ(::chdir(saved), 0);
  std::free(saved);
  EXPECT_EQ(eventFiles(work.path() + "/events").size(), 1u);
}

}  // namespace
