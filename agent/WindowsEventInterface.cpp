#include "agent/WindowsEventInterface.h"

#include "agent/OpenDirectory.h"
#include "base/HostEnvironment.h"
#include "base/HostText.h"
#include "base/SettingsFiles.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <utility>

namespace AgentCommon {
namespace {

// A unit that a JSON string holds as it is.
bool isPlainJsonUnit(unsigned unit) { return unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\'; }

// A JSON string is written in ASCII: everything outside printable ASCII is escaped as UTF-16
// units, so lone surrogates standing for host bytes survive as well.
void appendJsonUnit(std::string& json, unsigned unit) {
  if (isPlainJsonUnit(unit)) {
    json += static_cast<char>(unit);
  } else if (unit == '"' || unit == '\\') {
    json += '\\';
    json += static_cast<char>(unit);
  } else {
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04x", unit);
    json += escape;
  }
}

// The text is converted a block at a time, as an event string can be large.
void appendJsonString(std::string& json, const std::wstring& text) {
  const size_t kBlock = 4096;
  json += '"';
  for (size_t start = 0; start < text.size(); start += kBlock) {
    const std::string units = base::toUtf16LE(text.substr(start, kBlock));
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
      appendJsonUnit(json, static_cast<unsigned char>(units[i]) | static_cast<unsigned char>(units[i + 1]) << 8);
    }
  }
  json += '"';
}

// Each byte of an ASCII text is its own unit; a text that needs no escape is its own JSON.
void appendJsonUnits(std::string& json, const std::string& text) {
  for (char c : text) appendJsonUnit(json, static_cast<unsigned char>(c));
}

bool isOwnJson(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return isPlainJsonUnit(static_cast<unsigned char>(c)); });
}

void appendJsonArray(std::string& json, const std::vector<std::wstring>& texts) {
  json += '[';
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) json += ',';
    appendJsonString(json, texts[i]);
  }
  json += ']';
}

// Non-decreasing within the process, and unique through the sequence number, so that the
// names sort in sending order even when the clock steps back.
std::string eventName(unsigned long sequence) {
  static boost::posix_time::ptime last(boost::posix_time::min_date_time);
  const boost::posix_time::ptime now = boost::posix_time::microsec_clock::universal_time();
  if (now > last) last = now;
  const boost::gregorian::date day = last.date();
  const boost::posix_time::time_duration time = last.time_of_day();
  char name[80];
  std::snprintf(name, sizeof name, "%04d%02d%02dT%02d%02d%02d.%06ldZ-%010ld-%010lu.event",
                static_cast<int>(day.year()), static_cast<int>(day.month()), static_cast<int>(day.day()),
                static_cast<int>(time.hours()), static_cast<int>(time.minutes()), static_cast<int>(time.seconds()),
                static_cast<long>(time.total_microseconds() % 1000000), static_cast<long>(::getpid()),
                sequence);
  return name;
}

std::string nextEventName() {
  static unsigned long sequence = 0;
  return eventName(++sequence);
}

std::runtime_error failure(const std::string& what, const std::string& path, int error) {
  return std::runtime_error(what + " '" + path + "': " + std::strerror(error));
}

// A file's contents a piece at a time: the next piece, valid until the next call, or null
// after the last.
using NextPiece = std::function<const std::string*()>;

NextPiece onePiece(const std::string& contents) {
  return [&contents, given = false]() mutable -> const std::string* {
    return std::exchange(given, true) ? nullptr : &contents;
  };
}

// Owner-only: an event can carry copies of monitored files that others may not read.
void writeSyncedFile(int directory, const std::string& name, const std::string& path, const NextPiece& contents) {
  const int descriptor = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) throw failure("cannot create the event file", path, errno);
  int error = 0;
  for (const std::string* piece = nullptr; error == 0 && (piece = contents()) != nullptr;) {
    error = base::environment().writeOutboxFile(descriptor, *piece);
  }
  if (error == 0 && ::fsync(descriptor) != 0) error = errno;
  if (::close(descriptor) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlinkat(directory, name.c_str(), 0);
    throw failure("cannot write the event file", path, error);
  }
}

// The directory without empty and "." elements, so that its last element is the one that
// gets created: "out/", "out/." and "out//" all name "out". ".." is kept, as it follows
// links on the host.
std::string withoutEmptyElements(const std::string& directory) {
  std::string result = directory.compare(0, 1, "/") == 0 ? "/" : "";
  size_t start = 0;
  while (start < directory.size()) {
    size_t end = directory.find('/', start);
    if (end == std::string::npos) end = directory.size();
    const std::string element = directory.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (!result.empty() && result.back() != '/') result += '/';
    result += element;
  }
  return result.empty() ? "." : result;
}

// The outbox itself is made owner-only whatever the umask, so that nobody else can read
// events or plant one; its parents are made as usual.
void makeOutbox(const std::string& directory) {
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::path(directory).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  if (error) throw std::runtime_error("cannot create the outbox directory '" + directory + "': " + error.message());
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    throw failure("cannot create the outbox directory", directory, errno);
  }
}

// A descriptor of the outbox, made when missing and checked once opened, so that a link or
// another user's directory swapped in for it never receives an event.
int openedOutbox(const std::string& directory) {
  makeOutbox(directory);
  std::string reason;
  const int outbox = base::openOutboxDirectory(directory, reason);
  if (outbox < 0) throw std::runtime_error("cannot use the outbox directory '" + directory + "': " + reason);
  return outbox;
}

std::string temporaryNameOf(const std::string& name) { return "." + name + ".tmp"; }

// Everything happens through one descriptor of the outbox.
void writeDurably(const std::string& configuredDirectory, const NextPiece& contents) {
  const std::string directory = withoutEmptyElements(configuredDirectory);
  const base::Descriptor outbox(openedOutbox(directory));
  const std::string name = nextEventName();
  const std::string temporaryName = temporaryNameOf(name);
  const std::string temporaryPath = directory + "/" + temporaryName;
  writeSyncedFile(outbox.get(), temporaryName, temporaryPath, contents);
  if (::renameat(outbox.get(), temporaryName.c_str(), outbox.get(), name.c_str()) != 0) {
    const int renameError = errno;
    ::unlinkat(outbox.get(), temporaryName.c_str(), 0);
    throw failure("cannot rename the event file", temporaryPath, renameError);
  }
  // Makes the rename itself survive a crash.
  if (::fsync(outbox.get()) != 0) throw failure("cannot flush the outbox directory", directory, errno);
}

std::mutex failureMutex;
std::string lastFailure;

void recordFailure(const std::string& reason) {
  std::lock_guard<std::mutex> lock(failureMutex);
  lastFailure = reason;
}

void writeEventFile(const NextPiece& contents) {
  try {
    writeDurably(base::environment().outboxDirectory(), contents);
  } catch (const std::runtime_error& error) {
    recordFailure(error.what());
    throw;
  }
  recordFailure("");
}

// The process id in a temporary name of this writer, or 0 for any other name.
pid_t writerOfTemporaryName(const std::string& name) {
  static const std::regex form(R"(\.\d{8}T\d{6}\.\d{6}Z-(\d{10})-\d{10}\.event\.tmp)");
  std::smatch match;
  return std::regex_match(name, match, form) ? static_cast<pid_t>(std::stol(match[1])) : 0;
}

bool processIsGone(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

}  // namespace

bool checkOutbox(std::string& reason) {
  try {
    const std::string directory = withoutEmptyElements(base::environment().outboxDirectory());
    const base::Descriptor outbox(openedOutbox(directory));
    // Sequence 0 is no event's, so the probe takes no event's number.
    const std::string probe = temporaryNameOf(eventName(0));
    const std::string contents = "{}\n";
    writeSyncedFile(outbox.get(), probe, directory + "/" + probe, onePiece(contents));
    ::unlinkat(outbox.get(), probe.c_str(), 0);
    return true;
  } catch (const std::runtime_error& error) {
    reason = error.what();
    return false;
  }
}

std::string lastEventFailure() {
  std::lock_guard<std::mutex> lock(failureMutex);
  return lastFailure;
}

void removeStaleTemporaryEvents() {
  const std::string directory = withoutEmptyElements(base::environment().outboxDirectory());
  std::string reason;
  const base::Descriptor outbox(base::openOutboxDirectory(directory, reason));
  if (outbox.get() < 0) return;  // a missing outbox holds nothing; a refused one is not ours to clean
  const OpenDirectory listing(::dup(outbox.get()));
  if (!listing.stream()) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing.stream())) {
    const pid_t writer = writerOfTemporaryName(entry->d_name);
    // A live process may still be writing its file, even one that sends to this outbox for
    // another install directory.
    if (writer > 0 && writer != ::getpid() && processIsGone(writer)) stale.push_back(entry->d_name);
  }
  for (const std::string& name : stale) ::unlinkat(outbox.get(), name.c_str(), 0);
}

WindowsEventInterface::WindowsEventInterface(const std::wstring& source, const std::wstring& eventType,
                                             const std::wstring& category, const std::wstring& application,
                                             const std::wstring& applicationVersion,
                                             const std::wstring& argumentName,
                                             const std::wstring& argumentQualifier, const std::wstring& eventName)
    : m_senderStrings{source,       eventType,         category, application, applicationVersion,
                      argumentName, argumentQualifier, eventName} {}

void WindowsEventInterface::sendMessageEvent(const std::wstring& version, const long& messageNumber,
                                             const long& secondNumber, const int& thirdNumber,
                                             const std::vector<std::wstring>& strings) {
  writeEvent("message", version, messageNumber, secondNumber, thirdNumber, strings);
}

void WindowsEventInterface::sendErrorEvent(const std::wstring& version, const long& messageNumber,
                                           const long& secondNumber, const int& thirdNumber,
                                           const std::vector<std::wstring>& strings) {
  writeEvent("error", version, messageNumber, secondNumber, thirdNumber, strings);
}

void WindowsEventInterface::sendMessageEvent(const std::wstring& version, const long& messageNumber,
                                             const long& secondNumber, const int& thirdNumber,
                                             const StringPieces& asciiString) {
  const std::string head = eventHead("message", version, messageNumber, secondNumber, thirdNumber) + "[\"";
  const std::string tail = "\"]}\n";
  std::string piece;
  std::string escaped;
  bool headGiven = false;
  bool tailGiven = false;
  // A piece that is its own JSON, as Base64 is, goes to the file as it is.
  writeEventFile([&]() -> const std::string* {
    if (!std::exchange(headGiven, true)) return &head;
    if (tailGiven) return nullptr;
    if (!asciiString(piece)) {
      tailGiven = true;
      return &tail;
    }
    if (isOwnJson(piece)) return &piece;
    escaped.clear();
    appendJsonUnits(escaped, piece);
    return &escaped;
  });
}

std::string WindowsEventInterface::eventHead(const char* kind, const std::wstring& version, long messageNumber,
                                             long secondNumber, int thirdNumber) const {
  std::string head = "{\"format\":1,\"kind\":\"";
  head += kind;
  head += "\",\"sender\":";
  appendJsonArray(head, m_senderStrings);
  head += ",\"version\":";
  appendJsonString(head, version);
  head += ",\"numbers\":[" + std::to_string(messageNumber) + "," + std::to_string(secondNumber) + "," +
          std::to_string(thirdNumber) + "],\"strings\":";
  return head;
}

void WindowsEventInterface::writeEvent(const char* kind, const std::wstring& version, long messageNumber,
                                       long secondNumber, int thirdNumber,
                                       const std::vector<std::wstring>& strings) const {
  std::string contents = eventHead(kind, version, messageNumber, secondNumber, thirdNumber);
  appendJsonArray(contents, strings);
  contents += "}\n";
  writeEventFile(onePiece(contents));
}

}  // namespace AgentCommon
