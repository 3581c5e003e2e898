# Runs the game headless on one level scene with the bot and checks its report:
# a result panel showing and no error logged.
#   cmake -DGAME=... -DSCENE=2 -DWORK=dir -P autoplay_run.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND "${GAME}" --headless --scene ${SCENE} --autoplay --seconds 240 --seed ${SCENE}
          --data-dir "${WORK}/data" --report "${WORK}/report.json"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the game exited with ${rc}")
endif()
file(READ "${WORK}/report.json" report)
string(JSON result GET "${report}" result)
string(JSON errors GET "${report}" errors)
message(STATUS "scene ${SCENE}: ${report}")
if(result STREQUAL "none")
  message(FATAL_ERROR "no result panel at the end of the run")
endif()
if(NOT errors EQUAL 0)
  message(FATAL_ERROR "${errors} error lines logged")
endif()
