// The baseline resets that the policy carries, their acknowledgements, and the two marker
// records of a run.
#include "FileIntegrityMonitor.h"

#include "MethodTrace.h"
#include "agent/CLog.h"

namespace FileIntegrity {

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

void FileIntegrityMonitor::handleBaselineResets() {
  m_systemBaselineWasReset = systemBaselineReset();
  if (!m_systemBaselineWasReset) fileBaselineReset();
  acknowledgeFileResets();
}

bool FileIntegrityMonitor::systemBaselineReset() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::systemBaselineReset");
  // Exact comparison: a GUID that differs only in letter case is another baseline.
  if (m_database->getBaselineGuid() == m_baselineGuid) return false;
  *CLog::Instance(Logger::LOGCAT_FIM) << L"Resetting System Baseline." << CLog::LOGTYPE_DEBUG;
  // Before the GUID is stored: a run killed after it would find no reset to report.
  m_database->setBaselineResetPending(true);
  m_database->clearBaseline(m_baselineGuid);
  return true;
}

void FileIntegrityMonitor::fileBaselineReset() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::fileBaselineReset");
  if (m_fileResets.empty()) {
    *CLog::Instance(Logger::LOGCAT_FIM) << L"No file baseline resets were sent." << CLog::LOGTYPE_DEBUG;
    return;
  }
  for (const FileInfo& reset : m_fileResets) {
    switch (reset.getStatus()) {
      case FileInfo::STATUS_ADDED:
      case FileInfo::STATUS_MODIFIED:
        m_database->updateFile(reset);
        break;
      case FileInfo::STATUS_DELETED:
        m_database->removeFile(reset);
        break;
      default:
        break;
    }
  }
}

void FileIntegrityMonitor::acknowledgeFileResets() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::acknowledgeFileResets");
  if (m_fileResets.empty()) {
    *CLog::Instance(Logger::LOGCAT_FIM) << L"No file baseline resets to acknowledge." << CLog::LOGTYPE_DEBUG;
    return;
  }
  // Copies, so that the resets keep their own status for the next run.
  for (FileInfo acknowledgement : m_fileResets) {
    acknowledgement.setStatus(FileInfo::STATUS_ACKNOWLEDGE);
    m_result.reportFileInfo(acknowledgement);
  }
}

void FileIntegrityMonitor::sendBaselineResetEvent() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::sendBaselineResetEvent");
  m_result.reportFileInfo(FileInfo::createBaselineReset());
}

void FileIntegrityMonitor::sendScanCompletedEvent() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::sendScanCompletedEvent");
  CLog& log = *CLog::Instance(Logger::LOGCAT_FIM);
  if (!m_sendScanCompleteEvent) {
    log << L"Scan completed... NOT sending event (per policy)..." << CLog::LOGTYPE_INFO;
    return;
  }
  log << L"Scan completed... Sending event..." << CLog::LOGTYPE_INFO;
  m_result.reportFileInfo(FileInfo::createScanCompleted());
}

}  // namespace FileIntegrity
