// Keeping the stored rules and the baseline in step with the policy's rules, and the rows'
// collection modes and baseline records right before and after a scan.
#include "FileIntegrityMonitor.h"

#include "MethodTrace.h"
#include "agent/CLog.h"
#include "base/HostText.h"
#include "model/CollectionScope.h"

#include <malloc.h>

#include <algorithm>
#include <map>

namespace FileIntegrity {
namespace {

using AgentCommon::CLog;
using Rules = std::vector<PathDefinition>;
using StoredRows = std::map<std::wstring, boost::shared_ptr<FileInfo>>;

CLog& log() { return *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM); }

unsigned long long count(size_t size) { return size; }

constexpr size_t kRowsBetweenReturns = 4096;

// Each policy rule consumes the first equal stored rule (kept in matched, when given) or
// counts as new; what stays in stored are the removed rules.
void matchRules(const Rules& policy, Rules& stored, Rules& fresh, Rules* matched) {
  for (const PathDefinition& rule : policy) {
    const auto found = std::find(stored.begin(), stored.end(), rule);
    if (found == stored.end()) {
      fresh.push_back(rule);
    } else {
      if (matched) matched->push_back(*found);
      stored.erase(found);
    }
  }
}

void logRuleCounts(size_t fresh, size_t removed, const wchar_t* kind) {
  log() << L"Found " << count(fresh) << L" new " << kind << L"." << CLog::LOGTYPE_DEBUG;
  log() << count(removed) << L" " << kind << L" were removed." << CLog::LOGTYPE_DEBUG;
}

// The rule rows of one kind, rewritten in one transaction (opened also when nothing changed).
// A reset record that the change makes due is marked in the same transaction, so that it stays
// due in the store, whatever happens to the run, until an event carries it.
void storeRuleChanges(FileIntegrityDatabase& store, const Rules& fresh, const Rules& removed, bool resetDue,
                      void (FileIntegrityDatabase::*add)(const PathDefinition&),
                      void (FileIntegrityDatabase::*remove)(const PathDefinition&)) {
  store.beginTransaction();
  if (resetDue) store.setBaselineResetPending(true);
  for (const PathDefinition& rule : fresh) (store.*add)(rule);
  for (const PathDefinition& rule : removed) (store.*remove)(rule);
  store.commitTransaction();
}

}  // namespace

void FileIntegrityMonitor::handleUpdatesToIncludesAndExcludes() {
  Rules storedIncludes, newIncludes, existingIncludes;
  m_database->getIncludes(storedIncludes);
  log() << L"Found " << count(storedIncludes.size()) << L" existing includes." << CLog::LOGTYPE_DEBUG;
  matchRules(m_includes, storedIncludes, newIncludes, &existingIncludes);
  logRuleCounts(newIncludes.size(), storedIncludes.size(), L"includes");

  Rules storedExcludes, newExcludes;
  m_database->getExcludes(storedExcludes);
  log() << L"Found " << count(storedExcludes.size()) << L" existing excludes." << CLog::LOGTYPE_DEBUG;
  matchRules(m_excludes, storedExcludes, newExcludes, nullptr);
  logRuleCounts(newExcludes.size(), storedExcludes.size(), L"excludes");

  // Removed rules alone rebuild nothing that the server has to hear of. A record that an
  // earlier run made and no event carried is still due.
  const bool resetDue = m_systemBaselineWasReset || !newExcludes.empty() || !newIncludes.empty();
  if (!m_resetRecordInDocument && (resetDue || m_database->isBaselineResetPending())) {
    sendBaselineResetEvent();
    m_resetRecordInDocument = true;
  }

  removeBaselineForFilesNoLongerIncluded();
  createBaselineForNewIncludes(newIncludes, existingIncludes);
  // The includes' transaction comes first: it marks the record for the excludes' change too.
  storeRuleChanges(*m_database, newIncludes, storedIncludes, resetDue, &FileIntegrityDatabase::addInclude,
                   &FileIntegrityDatabase::removeInclude);
  createBaselineForPreviouslyExcludedFiles(storedExcludes);
  storeRuleChanges(*m_database, newExcludes, storedExcludes, false, &FileIntegrityDatabase::addExclude,
                   &FileIntegrityDatabase::removeExclude);
}

void FileIntegrityMonitor::removeBaselineForFilesNoLongerIncluded() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::removeBaselineForFilesNoLongerIncluded");
  StoredRows rows;
  m_database->getFilesFromDb(rows);
  m_database->beginTransaction();
  for (const auto& row : rows) {
    if (isMatch(*row.second, m_includes) && !isMatch(*row.second, m_excludes)) continue;
    m_database->removeFile(row.second);
  }
  m_database->commitTransaction();
}

void FileIntegrityMonitor::createBaselineForNewIncludes(const std::vector<PathDefinition>& newIncludes,
                                                        const std::vector<PathDefinition>& existingIncludes) {
  if (newIncludes.empty()) return;
  std::set<FileInfo> selected;
  getMonitoredFiles(selected, newIncludes);
  // Files that an existing include covers are already in the baseline, or reported as new.
  std::set<FileInfo> covered;
  getExcludes(existingIncludes, selected, covered);
  for (const FileInfo& file : covered) selected.erase(file);
  initializeFiles(selected, true);
  addFilesToDatabase(selected);
}

void FileIntegrityMonitor::createBaselineForPreviouslyExcludedFiles(
    const std::vector<PathDefinition>& removedExcludes) {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::createBaselineForPreviouslyExcludedFiles");
  if (removedExcludes.empty()) return;
  std::set<FileInfo> monitored;
  getMonitoredFiles(monitored, m_includes);
  std::set<FileInfo> previouslyExcluded;
  getExcludes(removedExcludes, monitored, previouslyExcluded);
  initializeFiles(previouslyExcluded, true);
  addFilesToDatabase(previouslyExcluded);
}

FileIntegrityMonitor::HeldBaseline::HeldBaseline(const FileInfo& row)
    : m_md5Size(static_cast<std::uint32_t>(row.getMD5Hash().size())),
      m_sha1Size(static_cast<std::uint32_t>(row.getSHA1Hash().size())),
      m_attributes(row.getAttributes()),
      m_createTime(row.getCreateTime()),
      m_modifiedTime(row.getModifiedTime()) {
  for (const std::vector<char>* digest : {&row.getMD5Hash(), &row.getSHA1Hash(), &row.getPermissionHash()}) {
    m_digests.append(digest->begin(), digest->end());
  }
}

FileInfo FileIntegrityMonitor::HeldBaseline::row(const std::wstring& path) const {
  const auto md5 = m_digests.begin();
  const auto sha1 = md5 + m_md5Size;
  const auto permissions = sha1 + m_sha1Size;
  return FileInfo(path, std::vector<char>(md5, sha1), std::vector<char>(sha1, permissions), L"", L"", m_createTime,
                  m_modifiedTime, 0, m_attributes, PathDefinition::COLLECTION_METADATA_ONLY,
                  std::vector<char>(permissions, m_digests.end()), {});
}

std::vector<char> FileIntegrityMonitor::HeldBaseline::sha1Hash() const {
  const auto sha1 = m_digests.begin() + m_md5Size;
  return std::vector<char>(sha1, sha1 + m_sha1Size);
}

PathDefinition::FimCollectionMode FileIntegrityMonitor::getMaxMode(const FileInfo& file) {
  PathDefinition::FimCollectionMode mode = PathDefinition::COLLECTION_METADATA_ONLY;
  for (const PathDefinition& include : m_includes) {
    if (!(file == include)) continue;
    if (PathDefinition::getModeWeight(include.getCollectionMode()) > PathDefinition::getModeWeight(mode)) {
      mode = include.getCollectionMode();
    }
  }
  return mode;
}

void FileIntegrityMonitor::ensureModesAreCorrect() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::ensureModesAreCorrect");
  StoredRows rows;
  m_database->getFilesFromDb(rows);
  m_database->beginTransaction();
  for (const auto& row : rows) {
    const PathDefinition::FimCollectionMode mode = getMaxMode(*row.second);
    if (mode == row.second->getCollectionMode()) continue;
    m_database->setCollectionMode(row.first, mode);
    log() << L"File " << row.first << L" mode has changed. mode: " << static_cast<int>(mode) << CLog::LOGTYPE_DEBUG;
  }
  m_database->commitTransaction();
}

void FileIntegrityMonitor::reportFileBaselinesForVersionTrackedFiles() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::reportFileBaselinesForVersionTrackedFiles");
  StoredRows rows;
  // What the scan freed goes back to the system before these rows come.
  ::malloc_trim(0);
  m_database->getFilesFromDbThatNeedBaselineEvent(rows);
  std::vector<const HeldBaselines::value_type*> reported;
  reported.reserve(rows.size());
  CollectionScope* const scope = CollectionScope::current();
  // Each row leaves the map as it is taken, and the document's record of it is held small.
  // Freed in the order they were read, the rows leave whole pages behind: they go back to the
  // system now and then, so that the document's stream does not come on top of them.
  size_t taken = 0;
  while (!rows.empty()) {
    if (++taken % kRowsBetweenReturns == 0) ::malloc_trim(0);
    auto row = rows.extract(rows.begin());
    FileInfo fresh(row.key(), row.mapped()->getCollectionMode());
    const boost::shared_ptr<FileInfo> stored = row.mapped();
    if (!(scope && scope->fillFromRow(fresh, *stored))) fresh.initialize();
    // A file gone has no state to send, even where its collection compares equal to the row.
    if (!fresh.found() || !(fresh == *stored)) {
      // The row stays unsent until a scan finds its file as it was stored.
      log() << L"Attempting to send baseline event, but the file has changed! " << row.key()
            << CLog::LOGTYPE_DEBUG;
      continue;
    }
    // After a failed send the document still holds the record; it goes out once.
    std::string key = base::toPackedBytes(row.key());
    auto held = m_baselinesInDocument.find(key);
    if (held == m_baselinesInDocument.end()) {
      m_result.reportFileInfo(fresh);
      held = m_baselinesInDocument.emplace(std::move(key), HeldBaseline(*stored)).first;
    } else if (!(held->second.row(row.key()) == *stored)) {
      m_result.reportFileInfo(fresh);
      held->second = HeldBaseline(*stored);
    }
    reported.push_back(&*held);
  }
  // Marked sent by the run once the event is written.
  m_baselinesReported.swap(reported);
}

}  // namespace FileIntegrity
