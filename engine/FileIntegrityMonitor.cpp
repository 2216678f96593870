/*
 * Gives a monitor its starting state and takes in the policy: rules and file resets are appended
 * in call order, while the GUID, the frequency and the event flag are replaced. These setters only
 * store; the steps of a run read the values later, so the policy has to be complete before a run
 * begins. The file size limit is static, so changing it also affects monitors that already exist.
 */
#include "FileIntegrityMonitor.h"

#include "agent/OVALEnum.h"

namespace FileIntegrity {
namespace {

// A policy without a "General" object scans once a day, the usual interval of such monitors.
const Frequency kFrequencyBeforePolicy = {FREQUENCY_DAYS, 1};

}  // namespace

// 2 MiB until a policy says otherwise; shared by every monitor in the process.
unsigned long long FileIntegrityMonitor::c_maxFileSize = 2097152;

const OVAL::OVALEnum::OperationType FileIntegrityMonitor::PATTERNMATCHOP =
    OVAL::OVALEnum::OPERATION_PATTERN_MATCH;

// Both rule lists start empty, so a scan selects nothing until addInclude is called.
FileIntegrityMonitor::FileIntegrityMonitor()
    : m_frequency(kFrequencyBeforePolicy),
      m_systemBaselineWasReset(false),
      m_database(new FileIntegrityDatabase()),
      m_sendScanCompleteEvent(false),
      m_resetRecordInDocument(false),
      m_lastRunFailed(false) {}

FileIntegrityMonitor::FileIntegrityMonitor(const std::vector<PathDefinition>& includes,
                                           const std::vector<PathDefinition>& excludes)
    : m_includes(includes),
      m_excludes(excludes),
      m_frequency(kFrequencyBeforePolicy),
      m_systemBaselineWasReset(false),
      m_database(new FileIntegrityDatabase()),
      m_sendScanCompleteEvent(false),
      m_resetRecordInDocument(false),
      m_lastRunFailed(false) {}

FileIntegrityMonitor::~FileIntegrityMonitor() = default;

void FileIntegrityMonitor::addInclude(const PathDefinition& include) { m_includes.push_back(include); }

void FileIntegrityMonitor::addExclude(const PathDefinition& exclude) { m_excludes.push_back(exclude); }

// Resets are not merged or checked for duplicates: fileBaselineReset applies them in this order,
// and each gets its own acknowledgement.
void FileIntegrityMonitor::addFileReset(const FileInfo& reset) { m_fileResets.push_back(reset); }

void FileIntegrityMonitor::setBaselineGuid(const std::wstring& guid) { m_baselineGuid = guid; }

void FileIntegrityMonitor::setFrequency(const Frequency& frequency) { m_frequency = frequency; }

void FileIntegrityMonitor::setSendScanCompleteEvent(bool send) { m_sendScanCompleteEvent = send; }

unsigned long long FileIntegrityMonitor::maxFileSize() { return c_maxFileSize; }

void FileIntegrityMonitor::maxFileSize(unsigned long long value) { c_maxFileSize = value; }

}  // namespace FileIntegrity
