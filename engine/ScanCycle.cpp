// One whole cycle of the monitor: resets, rule upkeep, and a scan when one is forced or due.
#include "FileIntegrityMonitor.h"

#include "agent/CLog.h"
#include "agent/FileFinder.h"
#include "agent/WindowsEventInterface.h"
#include "base/HostText.h"
#include "model/CollectionScope.h"
#include "win32/Clock.h"

#include <malloc.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace FileIntegrity {
namespace {

using AgentCommon::CLog;

CLog& log() { return *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM); }

using StoredRows = std::map<std::wstring, boost::shared_ptr<FileInfo>>;

// The rows below a directory that could not be listed were neither found nor seen gone: they
// leave the map unreported, and the directory's line says how many they are.
void setAsideUnchecked(const OVAL::UnlistedDirectories& unlisted, StoredRows& stored) {
  const auto below = [&stored](const std::wstring& directory) {
    const auto first = stored.lower_bound(directory);
    auto last = first;
    while (last != stored.end() && last->first.compare(0, directory.size(), directory) == 0) ++last;
    return std::make_pair(first, last);
  };
  for (const auto& directory : unlisted.directories()) {
    const auto rows = below(directory.first);
    log() << L"Cannot list directory " << directory.first << L": " << directory.second << L"; "
          << static_cast<unsigned long long>(std::distance(rows.first, rows.second))
          << L" baselined files below it went unchecked" << CLog::LOGTYPE_WARNING;
  }
  // Only now: a row below two such directories counts for both.
  for (const auto& directory : unlisted.directories()) {
    const auto rows = below(directory.first);
    stored.erase(rows.first, rows.second);
  }
}

}  // namespace

void FileIntegrityMonitor::run(bool force) {
  // One collection per file and one lookup per account in this run, and none carried into the next.
  CollectionScope collections;
  log() << L"Performing FIM" << CLog::LOGTYPE_INFO;
  m_lastRunFailed = false;
  try {
    if (!m_database->open()) {
      // Its line said why; without the store there is nothing this run can do.
      m_lastRunFailed = true;
      return;
    }
    // Holding the install directory's lock: no other run of it writes events now.
    AgentCommon::removeStaleTemporaryEvents();
    m_database->createTables();

    handleBaselineResets();
    handleUpdatesToIncludesAndExcludes();

    if (!(force || shouldRunCheck()) || (m_includes.empty() && m_excludes.empty())) {
      log() << L"No FIM scan required at this time, exiting" << CLog::LOGTYPE_INFO;
      HeldBaselines delivered;
      if (sendDocument(delivered) && m_resetRecordInDocument) {
        m_database->setBaselineResetPending(false);
        m_resetRecordInDocument = false;
      }
      m_database->close();
      return;
    }

    // What the baselining of new rules freed goes back to the system, so that the scan's rows
    // do not come on top of the gaps it left.
    ::malloc_trim(0);
    ensureModesAreCorrect();
    StoredFiles modifiedVersionTracked;
    compareWithBaseline(modifiedVersionTracked);
    reportFileBaselinesForVersionTrackedFiles();
    // The run collects nothing more; the event to come may need the memory.
    collections.forgetCollections();
    sendScanCompletedEvent();
    HeldBaselines delivered;
    if (sendDocument(delivered)) {
      recordSentRecords(modifiedVersionTracked);
      m_database->setLastCheckTime(win32::currentLocalTime());
    } else {
      // Without a new last check time the next run scans again, and delivers.
      logUnsentRecords();
    }
    m_baselinesReported.clear();
    m_database->close();
  } catch (...) {
    // An abandoned run must not leave a transaction or a lock on the file behind, nor marks
    // that point into records delivered or dropped.
    m_baselinesReported.clear();
    m_database->close();
    throw;
  }
}

// What the run kept of an earlier collection of the file goes with it: nothing kept waits in
// the scope while the rows are read.
struct FileIntegrityMonitor::PendingFile {
  std::string m_packedPath;
  KeptCollection m_kept;
  PathDefinition::FimCollectionMode m_mode = PathDefinition::COLLECTION_METADATA_ONLY;
  bool m_hasKept = false;
};

std::vector<FileIntegrityMonitor::PendingFile> FileIntegrityMonitor::takePending(std::set<FileInfo>& selected) {
  CollectionScope* const scope = CollectionScope::current();
  std::vector<PendingFile> pending(selected.size());
  for (auto file = pending.begin(); !selected.empty(); ++file) {
    const auto node = selected.extract(selected.begin());
    const std::wstring path = node.value().getFullPathToFile();
    file->m_packedPath = base::toPackedBytes(path);
    file->m_mode = node.value().getCollectionMode();
    file->m_hasKept = scope && scope->take(path, file->m_kept);
  }
  return pending;
}

void FileIntegrityMonitor::compareWithBaseline(StoredFiles& modifiedVersionTracked) {
  std::set<FileInfo> selected;
  OVAL::UnlistedDirectories unlisted;
  getMonitoredFiles(selected, m_includes);
  std::vector<PendingFile> pending = takePending(selected);
  // What the selection freed goes back to the system before the rows come.
  ::malloc_trim(0);
  StoredRows stored;
  m_database->getFilesFromDb(stored);
  std::set<std::wstring> unchanged;
  collectAgainstBaseline(pending, stored, unchanged, selected);

  // The lines of the unchanged files, in path order among the others', up to path (all of
  // them when it is null).
  auto nextUnchanged = unchanged.cbegin();
  const auto logUnchangedUpTo = [&](const std::wstring* path) {
    for (; nextUnchanged != unchanged.cend() && (path == nullptr || *nextUnchanged < *path); ++nextUnchanged) {
      log() << L"Checking file: " << *nextUnchanged << CLog::LOGTYPE_DEBUG;
      log() << L"The file, " << *nextUnchanged << L", has not changed." << CLog::LOGTYPE_DEBUG;
    }
  };
  for (const FileInfo& state : selected) {
    const std::wstring path = state.getFullPathToFile();
    logUnchangedUpTo(&path);
    if (!state.initialized()) log() << L"File should have been initialized by now!" << CLog::LOGTYPE_ERROR;
    boost::shared_ptr<FileInfo> current(new FileInfo(state));
    log() << L"Checking file: " << path << CLog::LOGTYPE_DEBUG;
    const auto found = stored.find(path);
    if (found == stored.end()) {
      log() << L"New file, " << path << L", found!" << CLog::LOGTYPE_DEBUG;
      current->setStatus(FileInfo::STATUS_ADDED);
      m_result.reportFileInfo(*current);
      continue;
    }
    // What is left in the map after the loop are the deleted files; a row found here differs.
    const boost::shared_ptr<FileInfo> baseline = found->second;
    stored.erase(found);
    log() << L"The file, " << path << L", has changed!" << CLog::LOGTYPE_DEBUG;
    current->setStatus(FileInfo::STATUS_MODIFIED);
    m_result.reportFileInfo(*current, *baseline);
    if (current->getCollectionMode() == PathDefinition::COLLECTION_VERSION_TRACKED) {
      modifiedVersionTracked.push_back(current);
    }
    log() << L"MD5 - " << baseline->getMD5HashStr() << L" - " << current->getMD5HashStr() << CLog::LOGTYPE_DEBUG;
    log() << L"SHA-1 - " << baseline->getSHA1HashStr() << L" - " << current->getSHA1HashStr()
          << CLog::LOGTYPE_DEBUG;
  }

  logUnchangedUpTo(nullptr);
  setAsideUnchecked(unlisted, stored);
  for (const auto& entry : stored) {
    log() << L"File " << entry.first << L" removed!" << CLog::LOGTYPE_DEBUG;
    entry.second->setStatus(FileInfo::STATUS_DELETED);
    m_result.reportFileInfo(*entry.second);
  }
}

void FileIntegrityMonitor::collectAgainstBaseline(std::vector<PendingFile>& pending, StoredRows& stored,
                                                  std::set<std::wstring>& unchanged, std::set<FileInfo>& collected) {
  CollectionScope* const scope = CollectionScope::current();
  for (PendingFile& file : pending) {
    std::wstring path = base::fromPackedBytes(file.m_packedPath);
    std::string().swap(file.m_packedPath);
    const auto row = stored.find(path);
    const bool keptStands =
        row != stored.end() && file.m_hasKept && scope->standsFor(file.m_kept, *row->second, file.m_mode);
    FileInfo state(path, file.m_mode);
    if (keptStands) {
      scope->keepAgain(path, file.m_kept);  // for the baseline record to come
    } else {
      state.initialize();
      if (!state.found()) continue;  // gone since it was selected
    }
    if (keptStands || (row != stored.end() && *row->second == state)) {
      stored.erase(row);
      unchanged.insert(unchanged.end(), std::move(path));
    } else {
      collected.insert(collected.end(), std::move(state));
    }
  }
  std::vector<PendingFile>().swap(pending);
}

void FileIntegrityMonitor::recordSentRecords(const StoredFiles& modifiedVersionTracked) {
  // Marked before the event is written, a baseline would be lost with a run killed in between.
  m_database->beginTransaction();
  if (m_resetRecordInDocument) m_database->setBaselineResetPending(false);
  for (const HeldBaselines::value_type* record : m_baselinesReported) {
    m_database->updateLastSentHash(base::fromPackedBytes(record->first), record->second.sha1Hash());
  }
  for (const boost::shared_ptr<FileInfo>& file : modifiedVersionTracked) {
    m_database->updateLastSentHash(file->getFullPathToFile(), file->getSHA1Hash());
  }
  m_database->commitTransaction();
  m_resetRecordInDocument = false;
}

bool FileIntegrityMonitor::sendDocument(HeldBaselines& delivered) {
  m_result.sendResult();
  if (m_result.lastSendFailed()) {
    m_lastRunFailed = true;
    return false;
  }
  // Every record the document held has reached the outbox; the run's marks point into them.
  delivered.swap(m_baselinesInDocument);
  return true;
}

void FileIntegrityMonitor::logUnsentRecords() const {
  // The server has neither the texts nor the baseline records: the next scan sends them.
  log() << L"The event was not sent: no last-sent copy digest and no last check time was recorded, and "
        << static_cast<unsigned long long>(m_baselinesInDocument.size())
        << L" baseline records will be sent with the next event." << CLog::LOGTYPE_ERROR;
}

bool FileIntegrityMonitor::lastRunFailed() const { return m_lastRunFailed; }

}  // namespace FileIntegrity
