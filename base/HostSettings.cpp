/*
 * Collects the settings as raw texts and turns two of them into values. Reading judges nothing: a
 * set but empty variable stays distinct from an unset one, and whoever uses the text decides what
 * empty means. The parsers write their result only on success, so a caller's earlier value
 * survives a malformed text.
 */
#include "base/HostSettings.h"

#include <cctype>
#include <cstdlib>

namespace base {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

HostSettings HostSettings::fromProcessEnvironment() {
  HostSettings settings;
  settings.registryFile = variable("FIM_REGISTRY");
  settings.drives = variable("FIM_DRIVES");
  settings.logLevel = variable("FIM_LOG_LEVEL");
  settings.logFile = variable("FIM_LOG_FILE");
  settings.outbox = variable("FIM_OUTBOX");
  settings.policyDirectory = variable("FIM_POLICY_DIR");
  settings.lockWait = variable("FIM_LOCK_WAIT");
  return settings;
}

bool parseLockWait(const std::string& text, std::uint32_t& seconds) {
  const std::uint32_t kDay = 24 * 60 * 60;
  // The five-digit limit keeps the number within 99999, so std::stoul cannot throw; 86400 passes,
  // while 86401 falls to the check against kDay.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::uint32_t value = static_cast<std::uint32_t>(std::stoul(text));
  if (value > kDay) return false;
  seconds = value;
  return true;
}

std::string withoutTrailingSlashes(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

bool parseDrives(const std::string& text, DriveMap& result, std::string& error) {
  DriveMap parsed;
  size_t start = 0;
  // An empty text gives one empty entry and so an empty map with success, unlike an unset one.
  // Stray semicolons are skipped the same way.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const bool wellFormed = entry.size() > 3 && std::isalpha(static_cast<unsigned char>(entry[0])) &&
                            entry.compare(1, 2, ":=") == 0 && entry[3] == '/';
    if (!wellFormed) {
      error = "malformed entry '" + entry + "' (expected a letter, ':=' and an absolute directory, as C:=/srv/root)";
      return false;
    }
    // Upper case is the map's key, so "c:=/a;C:=/b" counts as one drive mapped twice and is
    // refused.
    const wchar_t letter = static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(entry[0])));
    if (parsed.count(letter)) {
      error = std::string("drive ") + entry[0] + ": is mapped twice";
      return false;
    }
    parsed[letter] = withoutTrailingSlashes(entry.substr(3));
  }
  result = parsed;
  return true;
}

}  // namespace base
