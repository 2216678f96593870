#pragma once
// The "discrepancies" document: one record per reported file state, sent as one
// compressed agent event. Records are only ever added, so every send carries all of them.
#include "FileInfo.h"
#include "FimExport.h"

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/shared_ptr.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

namespace AgentCommon {
class XMLTextWriter;
}

namespace FileIntegrity {

inline const std::wstring FIM_RESULT_NAMESPACE = L"urn:kestrel:fim:discrepancies:1.1";
inline const std::wstring FIM_RESULT_ROOT = L"discrepancies";
inline const std::wstring FIM_RESULT_EVENT_ARGUMENT = L"FIMResultInfoCompressed";

class FIM_EXPORT FIMResult {
 public:
  // A document stamped with the current UTC time, in whole seconds.
  FIMResult();
  explicit FIMResult(const boost::posix_time::ptime& time);

  // One "modifiedFile" element holding the record of current, then that of baseline.
  void reportFileInfo(const FileInfo& current, const FileInfo& baseline);
  void reportFileInfo(const FileInfo& file);
  // Sends the document when it holds any record; a failed send is logged, not raised.
  void sendResult();
  // Whether the last sendResult had records to send and could not send them.
  bool lastSendFailed() const;

 private:
  boost::shared_ptr<xercesc::DOMDocument> buildDoc(const boost::posix_time::ptime& time);
  void fileInfoToXML(const FileInfo& file, AgentCommon::XMLTextWriter& writer);
  void sendZEMResult(const std::wstring& version);

  boost::shared_ptr<xercesc::DOMDocument> m_document;
  bool m_hasResults;
  bool m_lastSendFailed;
};

}  // namespace FileIntegrity
