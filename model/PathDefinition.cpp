/*
 * Keeps one path rule (folder, filename, two flags and a collection mode) and turns its folder and
 * filename into expressions for matching. The folder is stored with its environment variables
 * unexpanded; each call to getExpandedPath or getPathGlob resolves them anew, so results follow
 * the current environment. Modes are ranked by a numeric weight.
 */
#include "PathDefinition.h"

#include "agent/CLog.h"
#include "agent/RegExUtil.h"
#include "win32/Environment.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <vector>

namespace FileIntegrity {

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

PathDefinition::PathDefinition()
    : m_recurse(false), m_followSymlinks(false), m_collectionMode(COLLECTION_HASHED) {}

PathDefinition::~PathDefinition() = default;

// Compares the stored text exactly: case counts, and two folders that differ only until expansion
// are unequal.
bool PathDefinition::operator==(const PathDefinition& other) const {
  return m_filename == other.m_filename && m_path == other.m_path && m_recurse == other.m_recurse &&
         m_followSymlinks == other.m_followSymlinks && m_collectionMode == other.m_collectionMode;
}

bool PathDefinition::operator!=(const PathDefinition& other) const { return !(*this == other); }

void PathDefinition::setFilename(const std::wstring& name) { m_filename = name; }

const std::wstring& PathDefinition::getFilename() const { return m_filename; }

void PathDefinition::setPath(const std::wstring& path) {
  m_path = path;
  // "C:\Logs" and "C:\Logs\" are both stored as "C:\Logs\"; an empty path becomes "\".
  if (!boost::algorithm::ends_with(m_path, L"\\")) m_path += L'\\';
}

const std::wstring& PathDefinition::getPath() const { return m_path; }

std::wstring PathDefinition::getExpandedPath() const {
  // With no buffer, the call returns the needed length in characters, terminating NUL included: 12
  // for "C:\Windows\".
  const DWORD size = ExpandEnvironmentStringsW(m_path.c_str(), nullptr, 0);
  if (size == 0) {
    *CLog::Instance(Logger::LOGCAT_ENVIRONMENT)
        << L"Failed to get size of environment expansion for the string " << m_path << CLog::LOGTYPE_FATAL;
  }
  std::vector<wchar_t> buffer(size, L'\0');
  if (ExpandEnvironmentStringsW(m_path.c_str(), buffer.data(), size) == 0) {
    *CLog::Instance(Logger::LOGCAT_ENVIRONMENT)
        << L"Failed environment expansion for the string " << m_path << CLog::LOGTYPE_FATAL;
  }
  // Up to the first NUL, never beyond the buffer.
  return std::wstring(buffer.data(), std::find(buffer.begin(), buffer.end(), L'\0') - buffer.begin());
}

std::wstring PathDefinition::getPathGlob() const {
  // Expansion comes first so that text brought in by variables is escaped too.
  return Orvane::RegExUtil::escapeRegExGlob(getExpandedPath());
}

std::wstring PathDefinition::getFilenameGlob() const {
  // Unlike the folder, the filename is not expanded, so "%" stays literal input to the escaping.
  return Orvane::RegExUtil::escapeRegExGlob(m_filename);
}

PathDefinition::FimCollectionMode PathDefinition::getCollectionMode() const { return m_collectionMode; }

void PathDefinition::setCollectionMode(FimCollectionMode mode) { m_collectionMode = mode; }

int PathDefinition::getModeWeight() const { return getModeWeight(m_collectionMode); }

int PathDefinition::getModeWeight(FimCollectionMode mode) {
  switch (mode) {
    case COLLECTION_HASHED: return 1;
    case COLLECTION_VERSION_TRACKED: return 2;
    case COLLECTION_METADATA_ONLY: return 0;
  }
  *CLog::Instance(Logger::LOGCAT_FIM) << L"Unknow fim collection mode: " << static_cast<int>(mode)
                                      << CLog::LOGTYPE_FATAL;
  // An unknown mode ranks with metadata only, the lowest weight.
  return 0;
}

}  // namespace FileIntegrity
