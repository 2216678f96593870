# Fails when the shared library LIBRARY exports a symbol of the layer beneath the module.
execute_process(COMMAND nm -D -C --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
# A member of the module may take a layer type, as the policy readers take the agent's
# setting objects: the parameters of the module's own functions are not looked at.
string(REGEX REPLACE "( FileIntegrity::[^\n(]*)\\([^\n]*" "\\1" names "${symbols}")
string(REGEX MATCHALL "[^\n]*[ <(,](AgentCommon|OVAL|Orvane|win32|base|fimtest)::[^\n]*" leaked "${names}")
if(leaked)
  string(REPLACE ";" "\n" leaked "${leaked}")
  message(FATAL_ERROR "symbols of the layer are exported:\n${leaked}")
endif()
string(FIND "${symbols}" "FileIntegrity::FileIntegrityDatabase::open()" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the module's classes are not exported")
endif()
