/*
 * Turns the text settings of policy objects into calls on the monitor: its schedule and size
 * limit, the paths it includes and excludes, and the baselines to reset. General settings and path
 * rules come from an object the caller hands in, while the two reset steps fetch their own objects
 * by name. A number that does not convert throws, but a word or flag that is not recognised
 * quietly takes a default. Nothing here is rolled back on a throw, so whatever the monitor was
 * given before it stays.
 */
#include "FimEnforcer.h"

#include "agent/CLog.h"
#include "agent/PolicySettingObject.h"
#include "policy/FimEnforcerImpl.h"

#include <boost/lexical_cast.hpp>

#include <typeinfo>

namespace FileIntegrity {
namespace {

using AgentCommon::CLog;
using AgentCommon::PolicySettingObject;

// The section that settings are looked up in; kFileIntegrity only names the object in error lines.
const wchar_t kGeneral[] = L"General";
const wchar_t kFileIntegrity[] = L"FileIntegrity";

// The MiB count whose shift into bytes still fits in 64 bits.
const unsigned long long kLargestMaxFileSize = ~0ull >> 20;

// A policy number that does not convert ends the enforcement; the line says which one it was.
void logBadNumber(const wchar_t* object, const wchar_t* setting, const std::wstring& what, const std::wstring& text) {
  *CLog::Instance(AgentCommon::Logger::LOGCAT_ENFORCER) << L"Policy object '" << object << L"': setting '"
                                                        << setting << L"' is not " << what << L": '" << text << L"'"
                                                        << CLog::LOGTYPE_ERROR;
}

// The whole text must convert: an empty one, as a missing setting leaves, or "10 MB" throws. The
// exception goes on to the caller, so no default number takes its place.
template <typename Number>
Number policyNumber(const wchar_t* object, const wchar_t* setting, const std::wstring& text) {
  try {
    return boost::lexical_cast<Number>(text);
  } catch (const boost::bad_lexical_cast&) {
    logBadNumber(object, setting, L"a number", text);
    throw;
  }
}

// A negative text would wrap round to a huge count, and a larger count shift out of 64 bits
// (2^44 MiB gives 0): neither is a size, so both end the enforcement as a text that does not convert.
unsigned long long maxFileSizeBytes(const std::wstring& text) {
  const unsigned long long mebibytes = policyNumber<unsigned long long>(kFileIntegrity, L"MaxFileSize", text);
  // The sign needs its own test because lexical_cast negates modulo 2^64: "-1" becomes 2^64 - 1
  // and fails the limit anyway, but "-18446744073709551615" becomes 1 and would pass as 1 MiB.
  if (text.find(L'-') != std::wstring::npos || mebibytes > kLargestMaxFileSize) {
    logBadNumber(kFileIntegrity, L"MaxFileSize",
                 L"a number of MiB from 0 to " + std::to_wstring(kLargestMaxFileSize), text);
    throw boost::bad_lexical_cast(typeid(std::wstring), typeid(unsigned long long));
  }
  return mebibytes << 20;
}

// Policies rely on every setting these readers do not test being there; a missing one
// leaves the empty text (see PolicySettingObject::getSetting).
std::wstring generalText(const PolicySettingObject& object, const wchar_t* name, std::wstring& value) {
  object.getSetting(kGeneral, name, value);
  return value;
}

// MonitoringSetting decides alone when present, and any text but "2" or "3" then means metadata
// only. VersioningEnabled counts only without it, and there the fallback is hashing.
PathDefinition::FimCollectionMode includeMode(const PolicySettingObject& object, const wchar_t* section,
                                              std::wstring& value) {
  if (object.getSetting(section, L"MonitoringSetting", value)) {
    if (value == L"2") return PathDefinition::COLLECTION_HASHED;
    if (value == L"3") return PathDefinition::COLLECTION_VERSION_TRACKED;
    return PathDefinition::COLLECTION_METADATA_ONLY;
  }
  if (object.getSetting(section, L"VersioningEnabled", value) && value == L"True") {
    return PathDefinition::COLLECTION_VERSION_TRACKED;
  }
  return PathDefinition::COLLECTION_HASHED;
}

unsigned int attributeBit(const PolicySettingObject& object, const wchar_t* name, unsigned int bit,
                          std::wstring& value) {
  return generalText(object, name, value) == L"1" ? bit : 0;
}

FileInfo fileReset(const PolicySettingObject& object) {
  std::wstring value;
  const std::wstring path = generalText(object, L"Path", value);
  const std::wstring sha1 = generalText(object, L"SHA1", value);
  const std::wstring md5 = generalText(object, L"MD5", value);
  const std::wstring owner = generalText(object, L"Owner", value);
  const std::wstring group = generalText(object, L"Group", value);
  const std::wstring created = generalText(object, L"Created", value);
  const std::wstring modified = generalText(object, L"Modified", value);
  const std::wstring size = generalText(object, L"Size", value);
  const std::wstring type = generalText(object, L"Type", value);
  // The four bits are distinct, so adding them equals or-ing: archive and read-only give 0x20 +
  // 0x01 = 0x21.
  unsigned int attributes = attributeBit(object, L"isArchive", 0x20, value);
  attributes += attributeBit(object, L"isHidden", 0x02, value);
  attributes += attributeBit(object, L"isReadOnly", 0x01, value);
  attributes += attributeBit(object, L"isSystem", 0x04, value);
  const std::wstring permissionHash = generalText(object, L"userSHA1Hash", value);
  // MD5 goes before SHA1 here, the reverse of the reading order above; both are plain text, so a
  // swap would still compile. A Size that does not convert throws before there is a FileInfo.
  return FileInfo(path, md5, sha1, owner, group, created, modified,
                  policyNumber<unsigned long long>(L"FileBaselineReset", L"Size", size), type, attributes,
                  PathDefinition::COLLECTION_METADATA_ONLY, permissionHash, sha1);
}

}  // namespace

// The match is exact, so anything else, "days" or an empty text included, means hours.
FrequencyUnit parseFrequencyUnit(const std::wstring& text) {
  if (text == L"Days") return FREQUENCY_DAYS;
  if (text == L"Weeks") return FREQUENCY_WEEKS;
  if (text == L"Months") return FREQUENCY_MONTHS;
  return FREQUENCY_HOURS;
}

void FimEnforcer::loadGeneralSettings(boost::shared_ptr<PolicySettingObject> object) {
  std::wstring value;
  // Converted before the monitor is given anything, so a bad Frequency changes nothing.
  const int count = policyNumber<int>(kFileIntegrity, L"Frequency", generalText(*object, L"Frequency", value));
  const FrequencyUnit unit = parseFrequencyUnit(generalText(*object, L"FrequencyUnit", value));
  m_impl->m_monitor.setFrequency(Frequency{unit, count});
  // Without the setting the limit stays as it was. It is a static of the monitor class, and the
  // result writer compares file sizes with it.
  if (object->getSetting(kGeneral, L"MaxFileSize", value)) {
    FileIntegrityMonitor::maxFileSize(maxFileSizeBytes(value));
  }
  // Set on every load, unlike the limit: a policy without the setting turns the event off.
  const bool notify = object->getSetting(kGeneral, L"ScanCompleteNotification", value) && value == L"enabled";
  m_impl->m_monitor.setSendScanCompleteEvent(notify);
}

void FimEnforcer::processInclude(boost::shared_ptr<PolicySettingObject> object, const wchar_t* section) {
  std::wstring value;
  PathDefinition include;
  object->getSetting(section, L"Filename", value);
  include.setFilename(value);
  object->getSetting(section, L"Path", value);
  include.setPath(value);
  // An absent flag keeps the value PathDefinition was constructed with; a present one is true only
  // for the exact text "True".
  if (object->getSetting(section, L"Recurse", value)) include.m_recurse = value == L"True";
  if (object->getSetting(section, L"FollowSymlinks", value)) include.m_followSymlinks = value == L"True";
  include.setCollectionMode(includeMode(*object, section, value));
  m_impl->m_monitor.addInclude(include);
}

void FimEnforcer::processExclude(boost::shared_ptr<PolicySettingObject> object) {
  std::wstring value;
  PathDefinition exclude;
  object->getSetting(L"Exclude", L"File", value);
  exclude.setFilename(value);
  object->getSetting(L"Exclude", L"Path", value);
  exclude.setPath(value);
  // From here on the values are fixed for every exclude, whatever the policy object holds.
  exclude.m_recurse = true;
  exclude.m_followSymlinks = false;
  exclude.setCollectionMode(PathDefinition::COLLECTION_METADATA_ONLY);
  m_impl->m_monitor.addExclude(exclude);
}

void FimEnforcer::processSystemBaselineReset() {
  *CLog::Instance(AgentCommon::Logger::LOGCAT_ENFORCER) << "Processing SystemBaselineReset Category"
                                                        << CLog::LOGTYPE_DEBUG;
  // The list is a copy that lives as long as the loop; when it is empty, the monitor's GUID is
  // left alone.
  for (const auto& entry : m_impl->settingObjects(L"SystemBaselineReset")) {
    std::wstring value;
    m_impl->m_monitor.setBaselineGuid(generalText(*entry.second, L"GUID", value));
  }
}

void FimEnforcer::processFileBaselineReset() {
  *CLog::Instance(AgentCommon::Logger::LOGCAT_ENFORCER) << "Processing FileBaselineReset Category"
                                                        << CLog::LOGTYPE_DEBUG;
  for (const auto& entry : m_impl->settingObjects(L"FileBaselineReset")) {
    // A bad Size throws out of the loop: earlier resets are already with the monitor, later ones
    // are not read.
    m_impl->m_monitor.addFileReset(fileReset(*entry.second));
  }
}

}  // namespace FileIntegrity
