// Delivery of the result document as one agent event.
#include "FIMResult.h"

#include "MethodTrace.h"
#include "agent/CLog.h"
#include "agent/TLConfig.h"
#include "agent/WindowsEventInterface.h"
#include "model/PluginRegistryKey.h"
#include "results/RecordStream.h"

#include <boost/shared_ptr.hpp>

#include <malloc.h>

#include <stdexcept>
#include <string>

namespace FileIntegrity {
namespace {

using AgentCommon::CLog;

const long kMessageNumber = 18901;
const long kSecondNumber = 4;
const int kThirdNumber = 0;

CLog& log() { return *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM); }

}  // namespace

void FIMResult::sendResult() {
  MethodTrace trace("FileIntegrity::FIMResult::sendResult");
  m_lastSendFailed = false;
  if (!m_hasResults) {
    log() << L"No discrepancies found.  Not sending an event." << CLog::LOGTYPE_DEBUG;
    return;
  }
  log() << L"Discrepancies found.  Sending event." << CLog::LOGTYPE_DEBUG;
  const std::wstring version = AgentCommon::TLConfig::getProperty(PLUGIN_REGISTRY_KEY, L"Version", L"0");
  sendZEMResult(version);
  log() << L"Sending event completed." << CLog::LOGTYPE_DEBUG;
}

// Only std::runtime_error is the sender's way of failing; anything else goes to the caller.
void FIMResult::sendZEMResult(const std::wstring& version) {
  MethodTrace trace("FileIntegrity::FIMResult::sendZEMResult");
  try {
    // Compressed as the records came: the document is never whole in memory, and its
    // payload only a piece at a time, in ASCII. What the run's collections freed goes back to
    // the system first, so that the payload's pieces do not come on top of it.
    ::malloc_trim(0);
    EncodedDocument payload(m_document);
    boost::shared_ptr<AgentCommon::WindowsEventInterface> sender(new AgentCommon::WindowsEventInterface(
        L"TALLIS6000", L"TallisEvent", L"ComplianceSoftware", L"Tallis", L"6.2.0", FIM_RESULT_EVENT_ARGUMENT, L"",
        L"Discrepancy"));
    sender->sendMessageEvent(version, kMessageNumber, kSecondNumber, kThirdNumber,
                             [&payload](std::string& piece) { return payload.next(piece); });
  } catch (const std::runtime_error& error) {
    m_lastSendFailed = true;
    log() << L"An error occurred sending an event: " << error.what() << CLog::LOGTYPE_ERROR;
  }
}

bool FIMResult::lastSendFailed() const { return m_lastSendFailed; }

}  // namespace FileIntegrity
